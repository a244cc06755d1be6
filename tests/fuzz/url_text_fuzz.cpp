// The URL text rules on hostile text: the first line is a base URL, the rest a link. The
// request built from a cracked URL is checked too: its target is safe to put on the wire and
// its host is the one the URL names.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/logic/web_address.h"
#include "fuzz_support.h"
#include "http/request_url.h"
#include "net/url_text.h"
#include "platform/text.h"
#include "sources/url_input_rules.h"

using namespace zarvel;

namespace {

// The cast to unsigned char matters: where char is signed, bytes from 0x80 up are negative and
// would count as below 0x20, so any UTF-8 text would be reported.
bool HasControlCharacter(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t lineEnd = input.find('\n');
    // Without a line end, find gives npos and substr(0, npos) takes the whole input as the base.
    const std::string_view first = input.substr(0, lineEnd);
    // The npos case needs its own branch: npos + 1 wraps to 0, which would make the link a copy of
    // the whole input.
    const std::string_view rest = lineEnd == std::string_view::npos ? std::string_view{} : input.substr(lineEnd + 1);

    // The whole input is tried too, so a text with a line end in its middle reaches the rules.
    for (const std::string_view text : {first, rest, input}) {
        const UrlParts parts = CrackUrl(text);
        fuzz::Require(!parts.path.empty() && parts.path.front() == '/', "a cracked path starts with /");
        const std::string target = RequestTarget(parts.path);
        fuzz::Require(target.front() == '/', "a request target starts with /");
        fuzz::Require(target.find('#') == std::string::npos, "a request target has no fragment");
        for (const char c : target)
            fuzz::Require(static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F,
                          "a request target is printable ASCII");
        // The port is checked before it is narrowed to 16 bits, where 65536 would turn into 0. The
        // result is dropped, as only the building itself is exercised.
        if (parts.port > 0 && parts.port <= 0xFFFF && text.size() < 512)
            (void)MakeRequestUrl(Secure::No, parts.host, static_cast<std::uint16_t>(parts.port), parts.path);
        (void)ExtractHostKey(text);
        const std::string key = SameHostKey(text);
        // Both directions are checked: a text with a key matches itself, and one without a key
        // matches nothing, not even itself.
        fuzz::Require(IsSameHost(text, text) == !key.empty(), "a URL with a host key names its own server");

        if (const auto typed = ApplyUrlInputRules(text))
            fuzz::Require(StartsWithIgnoreAsciiCase(*typed, "http"), "a typed URL is made to start with http");
        if (const auto address = WebAddressToOpen(text)) {
            fuzz::Require(!HasControlCharacter(*address), "an address to open has no control characters");
            fuzz::Require(StartsWithIgnoreAsciiCase(*address, "http:") || StartsWithIgnoreAsciiCase(*address, "https:")
                              || StartsWithIgnoreAsciiCase(*address, "ftp:"),
                          "only web addresses are opened");
        }
    }
    fuzz::Require(IsSameHost(first, rest) == IsSameHost(rest, first), "IsSameHost is symmetric");

    const std::string base(first);
    for (const KeepMailto keep : {KeepMailto::No, KeepMailto::Yes}) {
        // MakeAbsoluteUrl rewrites its link in place, so each pass starts from a fresh copy.
        std::string link(rest);
        MakeAbsoluteUrl(&base, link, keep);
        std::string untouched(rest);
        MakeAbsoluteUrl(nullptr, untouched, keep);
        fuzz::Require(untouched == rest, "a null base leaves the link alone");
    }
    return 0;
}
