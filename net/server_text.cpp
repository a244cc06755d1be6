/*
 * Copies server text byte by byte with its control bytes escaped or blanked, both functions
 * sharing one test for them.
 */
#include "net/server_text.h"

#include "platform/hex_text.h"

namespace zarvel {

namespace {

bool IsControlByte(char c) noexcept
{
    // Where char is signed, bytes from 0x80 up are negative and would pass as control bytes
    // without the cast.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

}  // namespace

std::string EscapeControlBytesInUrl(std::string_view url)
{
    std::string escaped;
    escaped.reserve(url.size());
    for (const char c : url) {
        if (IsControlByte(c)) {
            const auto byte = static_cast<unsigned char>(c);
            AppendPercentEncodedByte(escaped, byte);
        } else {
            escaped.push_back(c);
        }
    }
    return escaped;
}

std::string BlankControlBytes(std::string_view text)
{
    std::string blanked(text);
    for (char& c : blanked)
        if (IsControlByte(c))
            c = ' ';
    return blanked;
}

}  // namespace zarvel
