#include "net/url_text.h"

#include <climits>

#include "platform/text.h"

namespace zarvel {

namespace {

constexpr std::string_view kSchemeSeparator = "://";

// Reads a decimal port the way atoi does: leading blanks, one sign, digits up to the first
// other character; no digits give 0. Values beyond the int range saturate.
int ReadPortNumber(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX)
            return negative ? INT_MIN : INT_MAX;
    }
    return static_cast<int>(negative ? -value : value);
}

int DefaultPort(std::string_view scheme)
{
    if (EqualsIgnoreAsciiCase(scheme, "https"))
        return 443;
    if (EqualsIgnoreAsciiCase(scheme, "ftp"))
        return 21;
    return 80;
}

// Position just behind the first "://", or 0 when the text has none.
size_t AuthorityStart(std::string_view url)
{
    const size_t separator = url.find(kSchemeSeparator);
    return separator == std::string_view::npos ? 0 : separator + kSchemeSeparator.size();
}

// The base up to its path, user information and port as written: what MakeAbsoluteUrl puts
// before a root-relative link. (The site of a URL is OriginOf, in net/url_resolver.h.)
std::string_view TextBeforePath(std::string_view base)
{
    const size_t end = base.find_first_of("/?", AuthorityStart(base));
    return base.substr(0, end);
}

std::string Directory(std::string_view base)
{
    const size_t authority = AuthorityStart(base);
    std::string_view directory = base.substr(0, base.find('?', authority));
    const size_t lastSlash = directory.rfind('/');
    if (lastSlash != std::string_view::npos && lastSlash >= authority)
        directory = directory.substr(0, lastSlash);
    return std::string(directory);
}

bool IsAbsoluteLink(std::string_view link)
{
    const size_t separator = link.find(kSchemeSeparator);
    return separator != std::string_view::npos && separator > 0 && link.find('/') > separator;
}

}  // namespace

UrlParts CrackUrl(std::string_view url)
{
    UrlParts parts;
    size_t authority = 0;
    const size_t colon = url.find(':');
    if (colon != std::string_view::npos && colon + 1 < url.size() && url[colon + 1] == '/') {
        parts.scheme = url.substr(0, colon);
        authority = std::min(colon + 3, url.size());
    } else {
        parts.scheme = "http";
    }

    // The authority ends at the first "/", "?" or "#"; an "@" or ":" behind it belongs to
    // the path or query, not to the user information or port.
    size_t hostEnd = url.find_first_of("/?#", authority);
    if (hostEnd == std::string_view::npos)
        hostEnd = url.size();

    const std::string_view authorityText = url.substr(authority, hostEnd - authority);
    const size_t at = authorityText.find('@');
    if (at != std::string_view::npos) {
        const size_t userColon = authorityText.find(':');
        if (userColon < at) {
            parts.user = authorityText.substr(0, userColon);
            parts.password = authorityText.substr(userColon + 1, at - userColon - 1);
        }
        authority += at + 1;
    }

    std::string_view hostAndPort = url.substr(authority, hostEnd - authority);
    // A bracketed IPv6 address keeps its colons; the port colon comes after the "]".
    size_t searchFrom = 0;
    if (!hostAndPort.empty() && hostAndPort.front() == '[') {
        const size_t close = hostAndPort.find(']');
        if (close != std::string_view::npos)
            searchFrom = close + 1;
    }
    const size_t portColon = hostAndPort.find(':', searchFrom);
    if (portColon != std::string_view::npos) {
        parts.host = hostAndPort.substr(0, portColon);
        parts.port = ReadPortNumber(hostAndPort.substr(portColon + 1));
    } else {
        parts.host = hostAndPort;
        parts.port = DefaultPort(parts.scheme);
    }

    if (hostEnd == url.size())
        parts.path = "/";
    else if (url[hostEnd] == '/')
        parts.path = url.substr(hostEnd);
    else
        parts.path = "/" + std::string(url.substr(hostEnd));  // "host?x=1" asks for "/?x=1"
    return parts;
}

void MakeAbsoluteUrl(const std::string* base, std::string& link, KeepMailto keepMailto)
{
    if (IsAbsoluteLink(link) || base == nullptr)
        return;
    if (keepMailto == KeepMailto::Yes && StartsWithIgnoreAsciiCase(link, "mailto:"))
        return;

    const std::string_view origin = TextBeforePath(*base);
    if (!link.empty() && link.front() == '/') {
        link.insert(0, origin);
        return;
    }

    std::string directory = Directory(*base);
    std::string_view rest = link;
    // "./" means the directory itself, like a plain relative link.
    while (rest.starts_with("./"))
        rest.remove_prefix(2);
    // Each "../" climbs one folder; once the directory is down to the origin, further "../"
    // are dropped, as there is nothing above the origin to climb to.
    while (rest.starts_with("../")) {
        rest.remove_prefix(3);
        const size_t lastSlash = directory.rfind('/');
        if (lastSlash != std::string::npos && lastSlash + 1 > origin.size())
            directory.resize(lastSlash);
    }
    if (directory.empty() || directory.back() != '/')
        directory += '/';
    directory += rest;
    link = std::move(directory);
}

std::string ExtractHostKey(std::string_view url)
{
    const size_t separator = url.find(kSchemeSeparator);
    if (separator != std::string_view::npos && url.find('/') > separator)
        url.remove_prefix(separator + kSchemeSeparator.size());
    url = url.substr(0, url.find('/'));
    url = url.substr(0, url.find('?'));
    return std::string(url);
}

std::string SameHostKey(std::string_view url)
{
    return AsciiLowerCopy(ExtractHostKey(url));
}

bool IsSameHost(std::string_view a, std::string_view b)
{
    const std::string keyA = SameHostKey(a);
    return !keyA.empty() && keyA == SameHostKey(b);
}

}  // namespace zarvel
