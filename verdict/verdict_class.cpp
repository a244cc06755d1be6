/*
 * Turns verdict classes into their names and back; the way back tries the forward switch on each
 * class in kVerdictClasses, so the spellings stand in one place.
 */
#include "verdict/verdict_class.h"

namespace zarvel {

std::string_view VerdictClassName(VerdictClass verdictClass) noexcept
{
    switch (verdictClass) {
    case VerdictClass::Ok:
        return "ok";
    case VerdictClass::Redirect:
        return "redirect";
    case VerdictClass::Broken:
        return "broken";
    case VerdictClass::Blocked:
        return "blocked";
    case VerdictClass::Transient:
        return "transient";
    case VerdictClass::Unknown:
        return "unknown";
    case VerdictClass::None:
        break;
    }
    return {};
}

VerdictClass VerdictClassOfName(std::string_view name) noexcept
{
    for (const VerdictClass verdictClass : kVerdictClasses)
        if (VerdictClassName(verdictClass) == name)
            return verdictClass;
    // An empty name ends here too: None, the class without a name, is not in kVerdictClasses.
    return VerdictClass::None;
}

}  // namespace zarvel
