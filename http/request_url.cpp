#include "http/request_url.h"

#include "platform/hex_text.h"
#include "platform/text.h"

namespace zarvel {

namespace {

std::string HostForUrl(std::string_view host)
{
    // A bare IPv6 address needs its brackets inside a URL.
    if (host.find(':') != std::string_view::npos && !host.starts_with('['))
        return "[" + std::string(host) + "]";
    return std::string(host);
}

bool NeedsEscape(unsigned char byte) noexcept
{
    return byte <= 0x20 || byte >= 0x7F;
}

}  // namespace

bool IsUsableHost(std::string_view host)
{
    if (host.empty())
        return false;
    const CurlUrlHandle url(curl_url());
    return url && curl_url_set(url.get(), CURLUPART_HOST, HostForUrl(host).c_str(), 0) == CURLUE_OK;
}

std::string RequestTarget(std::string_view path)
{
    path = path.substr(0, path.find('#'));
    std::string target;
    target.reserve(path.size() + 1);
    if (!path.starts_with('/'))
        target.push_back('/');
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (NeedsEscape(byte)) {
            AppendPercentEncodedByte(target, byte);
        } else {
            target.push_back(c);
        }
    }
    return target;
}

CurlUrlHandle MakeRequestUrl(Secure secure, std::string_view host, std::uint16_t port,
                             std::string_view path)
{
    if (!IsUsableHost(host))
        return nullptr;
    CurlUrlHandle url(curl_url());
    if (!url)
        return nullptr;
    // The whole text is parsed at once: libcurl then keeps escapes as written, while setting
    // the path alone would rewrite them in lower case.
    const std::string hostText = HostForUrl(host);
    const std::string portText = std::to_string(port);
    const std::string text = std::string(secure == Secure::Yes ? "https://" : "http://") + hostText + ":" +
                             portText + RequestTarget(path);
    if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK)
        return nullptr;
    // The host was checked on its own, so it cannot have changed how the text splits; make sure.
    char* parsedHost = nullptr;
    char* parsedPort = nullptr;
    const bool hostRead = curl_url_get(url.get(), CURLUPART_HOST, &parsedHost, 0) == CURLUE_OK;
    const CurlText ownedHost(parsedHost);
    const bool portRead = curl_url_get(url.get(), CURLUPART_PORT, &parsedPort, 0) == CURLUE_OK;
    const CurlText ownedPort(parsedPort);
    if (!hostRead || !portRead || !EqualsIgnoreAsciiCase(ownedHost.get(), hostText) || portText != ownedPort.get())
        return nullptr;
    return url;
}

}  // namespace zarvel
