#include "sources/link_reader.h"

#include <algorithm>

namespace zarvel {

TextPlace PlaceOfOffset(std::string_view text, std::size_t offset)
{
    return TextPlaceFinder(text).At(offset);
}

TextPlace TextPlaceFinder::At(std::size_t offset)
{
    offset = std::min(offset, m_text.size());
    for (; m_at < offset; ++m_at) {
        const char c = m_text[m_at];
        // The LF of a CR LF pair starts no second line.
        if (c == '\r' || (c == '\n' && (m_at == 0 || m_text[m_at - 1] != '\r'))) {
            ++m_place.line;
            m_place.column = 1;
        } else if (c != '\n') {
            ++m_place.column;
        }
    }
    return m_place;
}

}  // namespace zarvel
