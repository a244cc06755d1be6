/*
 * Checks a user's header line and cuts out its name, working on views of the caller's text without
 * copying it.
 */
#include "http/request_options.h"

#include <algorithm>

namespace zarvel {

namespace {

// The characters of an HTTP token, which a header name is made of.
bool IsTokenCharacter(char c) noexcept
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

}  // namespace

bool IsHeaderLine(std::string_view line) noexcept
{
    // Only the first colon splits, so "X-Time: 10:30" has the name "X-Time" and keeps its second
    // colon in the value.
    const size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos)
        return false;
    const std::string_view name = line.substr(0, colon);
    if (!std::all_of(name.begin(), name.end(), IsTokenCharacter))
        return false;
    const std::string_view value = line.substr(colon + 1);
    return std::none_of(value.begin(), value.end(), [](char c) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and be
        // refused as controls.
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t') || byte == 0x7f;
    });
}

std::string_view HeaderLineName(std::string_view line) noexcept
{
    // Without a colon the whole line comes back, as substr cuts npos down to the length.
    return line.substr(0, line.find(':'));
}

}  // namespace zarvel
