#include "app/verdict_colors.h"

namespace zarvel {

std::optional<QColor> VerdictBackground(VerdictClass verdictClass)
{
    switch (verdictClass) {
    case VerdictClass::Ok:
        return QColor(0xdf, 0xf3, 0xe2);  // green
    case VerdictClass::Redirect:
        return QColor(0xdc, 0xea, 0xf8);  // blue
    case VerdictClass::Broken:
        return QColor(0xf8, 0xd7, 0xda);  // red
    case VerdictClass::Blocked:
    case VerdictClass::Transient:
        return QColor(0xfc, 0xef, 0xc7);  // amber: may well work in a browser or later
    case VerdictClass::Unknown:
    case VerdictClass::None:
        break;
    }
    return std::nullopt;
}

}  // namespace zarvel
