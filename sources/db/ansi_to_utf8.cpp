#include "sources/db/ansi_to_utf8.h"

namespace zarvel {

namespace {

// The length of the character whose first byte is `lead`: 1 for ASCII and for bytes that
// cannot start a UTF-8 sequence.
size_t CharacterLength(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 1;
}

}  // namespace

std::string AnsiToUtf8(std::string_view source, std::size_t capacity)
{
    std::string result;
    if (capacity == 0)
        return result;
    source = source.substr(0, source.find('\0'));
    const size_t limit = capacity - 1;
    size_t at = 0;
    while (at < source.size()) {
        size_t length = CharacterLength(static_cast<unsigned char>(source[at]));
        // A sequence cut short by the end of the text, or by a byte that cannot continue it,
        // is taken one byte at a time.
        for (size_t i = 1; i < length; ++i) {
            const auto next = at + i < source.size() ? static_cast<unsigned char>(source[at + i]) : 0;
            if ((next & 0xC0) != 0x80) {
                length = 1;
                break;
            }
        }
        if (result.size() + length > limit)
            break;
        result.append(source.substr(at, length));
        at += length;
    }
    return result;
}

}  // namespace zarvel
