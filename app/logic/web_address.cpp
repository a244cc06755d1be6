#include "app/logic/web_address.h"

#include "platform/text.h"

namespace zarvel {

namespace {

bool IsAsciiLetter(char c) noexcept
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsAsciiDigit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

bool IsSchemeText(std::string_view text) noexcept
{
    if (text.empty() || !IsAsciiLetter(text.front()))
        return false;
    for (const char c : text)
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '+' && c != '-' && c != '.')
            return false;
    return true;
}

// "host:8080", "host:8080/path": the colon starts a port, not a scheme.
bool StartsWithPort(std::string_view afterColon) noexcept
{
    size_t digits = 0;
    while (digits < afterColon.size() && IsAsciiDigit(afterColon[digits]))
        ++digits;
    // No digit behind the colon means no port, so "mailto:" and "C:\dir" go on to be judged as
    // schemes and are refused there.
    if (digits == 0)
        return false;
    return digits == afterColon.size() || afterColon[digits] == '/' || afterColon[digits] == '?'
        || afterColon[digits] == '#';
}

std::string_view TrimAsciiSpace(std::string_view text) noexcept
{
    constexpr std::string_view kSpace = " \t\r\n\f\v";
    const size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

}  // namespace

std::optional<std::string> WebAddressToOpen(std::string_view text)
{
    text = TrimAsciiSpace(text);
    if (text.empty())
        return std::nullopt;
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return std::nullopt;

    const size_t colon = text.find(':');
    // "localhost:8080" also passes IsSchemeText, so the port test has to take part in the
    // decision.
    if (colon != std::string_view::npos && IsSchemeText(text.substr(0, colon))
        && !StartsWithPort(text.substr(colon + 1))) {
        const std::string_view scheme = text.substr(0, colon);
        const bool web = EqualsIgnoreAsciiCase(scheme, "http") || EqualsIgnoreAsciiCase(scheme, "https")
            || EqualsIgnoreAsciiCase(scheme, "ftp");
        if (!web || !text.substr(colon + 1).starts_with("//") || text.size() == colon + 3)
            return std::nullopt;
        return std::string(text);
    }
    // No scheme: a host name, unless the text looks like a local path.
    const char first = text.front();
    if (first == '/' || first == '\\' || first == '.' || first == '~')
        return std::nullopt;
    return "http://" + std::string(text);
}

}  // namespace zarvel
