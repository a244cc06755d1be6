#include "net/host_name.h"

#include <idn2.h>

#include <algorithm>
#include <memory>

#include "net/url_text.h"

namespace zarvel {

namespace {

struct Idn2Free {
    void operator()(char* text) const noexcept { idn2_free(text); }
};

bool IsAscii(std::string_view text) noexcept
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string_view TrimUrlSpaces(std::string_view url) noexcept
{
    const size_t first = url.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return url.substr(first, url.find_last_not_of(' ') - first + 1);
}

std::optional<std::string> HostToAscii(std::string_view host)
{
    // ASCII names go out exactly as before; only the others need the conversion.
    if (IsAscii(host))
        return std::string(host);
    // The library reads a zero-terminated text; a zero byte inside would cut the name short.
    if (host.find('\0') != std::string_view::npos)
        return std::nullopt;
    const std::string input(host);
    char* converted = nullptr;
    // The UTF-8 entry point: libcurl's own conversion reads the locale's encoding instead, which
    // fails under the "C" locale of a program that never calls setlocale.
    const int result = idn2_to_ascii_8z(input.c_str(), &converted, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
    const std::unique_ptr<char, Idn2Free> owned(converted);
    if (result != IDN2_OK || owned == nullptr)
        return std::nullopt;
    return std::string(owned.get());
}

std::string ProbeHostName(std::string_view url)
{
    return HostToAscii(CrackUrl(TrimUrlSpaces(url)).host).value_or(std::string());
}

}  // namespace zarvel
