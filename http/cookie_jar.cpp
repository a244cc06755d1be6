/*
 * Turns the text of a cookie file into a list of cookies, and picks from such a list those that go
 * with one request. Reading is all or nothing: the first bad line ends it and drops the cookies
 * gathered so far. It also brings each cookie into the form that matching relies on, with a folded
 * domain and a path starting with "/", so matching checks none of this again. Nothing is kept
 * between calls.
 */
#include "http/cookie_jar.h"

#include <algorithm>
#include <charconv>

#include "net/url_resolver.h"
#include "platform/text.h"

namespace zarvel {

namespace {

constexpr std::string_view kHttpOnlyPrefix = "#HttpOnly_";

// Empty fields are kept, so "a\t\tb" gives three fields and a line without a tab gives one. The
// views point into the caller's text and must not outlive it.
std::vector<std::string_view> SplitTabs(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos)
            return fields;
        start = tab + 1;
    }
}

std::optional<bool> ReadFlag(std::string_view field)
{
    if (EqualsIgnoreAsciiCase(field, "TRUE"))
        return true;
    if (EqualsIgnoreAsciiCase(field, "FALSE"))
        return false;
    return std::nullopt;
}

// Bytes that would end or split the Cookie header line, or are not allowed in a cookie.
bool HasUnsafeByte(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f || c == ';';
    });
}

bool DomainMatches(const NetscapeCookie& cookie, std::string_view host)
{
    if (host == cookie.domain)
        return true;
    return cookie.includeSubdomains && host.size() > cookie.domain.size() && host.ends_with(cookie.domain) &&
           host[host.size() - cookie.domain.size() - 1] == '.';
}

bool PathMatches(std::string_view cookiePath, std::string_view path)
{
    if (!path.starts_with(cookiePath))
        return false;
    // A prefix counts only up to a path border: "/docs" covers "/docs" and "/docs/a", but not
    // "/docsx". The size is compared first, so the index is in range when it is reached.
    return path.size() == cookiePath.size() || cookiePath.ends_with('/') || path[cookiePath.size()] == '/';
}

}  // namespace

std::optional<std::vector<NetscapeCookie>> ReadNetscapeCookies(std::string_view text, std::string& error)
{
    std::vector<NetscapeCookie> cookies;
    int lineNumber = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Cut off before any `continue` below, so that each pass shortens the text and the loop
        // ends.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        // Tested before the plain "#", which would otherwise swallow these lines as comments.
        if (line.starts_with(kHttpOnlyPrefix))
            line.remove_prefix(kHttpOnlyPrefix.size());
        else if (line.starts_with('#'))
            continue;
        if (line.find_first_not_of(" \t") == std::string_view::npos)
            continue;
        const auto fail = [&](std::string_view why) {
            error = "line " + std::to_string(lineNumber) + ": " + std::string(why);
            return std::nullopt;
        };
        std::vector<std::string_view> fields = SplitTabs(line);
        // Some writers leave the tab before an empty value out.
        if (fields.size() == 6)
            fields.emplace_back();
        if (fields.size() != 7)
            return fail("not a cookie line (seven fields separated by tabs)");
        NetscapeCookie cookie;
        std::string_view domain = fields[0];
        // The dot has no say in matching subdomains; the second field alone decides that.
        if (domain.starts_with('.'))
            domain.remove_prefix(1);
        cookie.domain = FoldHostCase(domain);
        const std::optional<bool> subdomains = ReadFlag(fields[1]);
        const std::optional<bool> secure = ReadFlag(fields[3]);
        if (!subdomains || !secure)
            return fail("the second and fourth fields must be TRUE or FALSE");
        cookie.includeSubdomains = *subdomains;
        cookie.secureOnly = *secure;
        cookie.path = fields[2].empty() ? "/" : std::string(fields[2]);
        const std::string_view expires = fields[4];
        const auto [rest, status] = std::from_chars(expires.data(), expires.data() + expires.size(), cookie.expires);
        // from_chars stops at the first byte that is no digit, so "12x" is caught by `rest`
        // falling short of the end. A number too large shows in `status`, and "-5" parses well and
        // needs the sign check.
        if (expires.empty() || status != std::errc() || rest != expires.data() + expires.size() || cookie.expires < 0)
            return fail("the expiry is not a whole number of seconds");
        cookie.name = fields[5];
        cookie.value = fields[6];
        // A "=" is refused in the name only, as it would shift the border between name and value
        // in the header; a value may contain it.
        if (cookie.domain.empty() || cookie.name.empty() || !cookie.path.starts_with('/') ||
            HasUnsafeByte(cookie.domain) || HasUnsafeByte(cookie.path) || HasUnsafeByte(cookie.name) ||
            HasUnsafeByte(cookie.value) || cookie.name.find('=') != std::string::npos)
            return fail("an empty or unusable domain, path, name or value");
        cookies.push_back(std::move(cookie));
    }
    return cookies;
}

std::string CookieHeaderValue(const std::vector<NetscapeCookie>& cookies, std::string_view scheme,
                              std::string_view host, std::string_view path, std::int64_t now)
{
    const std::string lowerHost = FoldHostCase(host);
    const bool secure = EqualsIgnoreAsciiCase(scheme, "https");
    if (path.empty())
        path = "/";
    std::vector<const NetscapeCookie*> matching;
    for (const NetscapeCookie& cookie : cookies) {
        // A cookie is already expired in the second its expiry names.
        if ((cookie.secureOnly && !secure) || (cookie.expires != 0 && cookie.expires <= now))
            continue;
        if (DomainMatches(cookie, lowerHost) && PathMatches(cookie.path, path))
            matching.push_back(&cookie);
    }
    // Stable, so cookies with paths of equal length keep their order from the list.
    std::stable_sort(matching.begin(), matching.end(), [](const NetscapeCookie* a, const NetscapeCookie* b) {
        return a->path.size() > b->path.size();
    });
    std::string value;
    for (const NetscapeCookie* cookie : matching) {
        if (!value.empty())
            value += "; ";
        value += cookie->name + "=" + cookie->value;
    }
    return value;
}

}  // namespace zarvel
