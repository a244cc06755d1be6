/*
 * Resolves links by splitting text into URL parts, choosing each part from the reference or its
 * base, and joining the result again. ResolveReference cleans its input, resolves the path through
 * RemoveDotSegments where the reference brings one, and escapes bytes on output. OriginOf builds
 * on it and cuts the result down to scheme, host and port. ResolveSchemeRelative shares the split
 * and the path rule but neither trims nor escapes. No state is kept between calls.
 */
#include "net/url_resolver.h"

#include <vector>

#include "platform/hex_text.h"
#include "platform/text.h"

namespace zarvel {

namespace {

bool IsAsciiAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A missing part differs from an empty one: "page?" has an empty query and keeps its '?', "page"
// has none. Likewise "///path" has an empty authority, while "/path" has none and takes the
// base's.
struct SplitUrl {
    std::string scheme;
    std::optional<std::string> authority;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

// Browsers drop tabs and line breaks anywhere in a link, and blanks around it.
std::string Cleaned(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
        if (c != '\t' && c != '\n' && c != '\r')
            out += c;
    size_t start = 0;
    // The cast keeps bytes from 0x80 up out of the trim, since a signed char would make them
    // negative.
    while (start < out.size() && static_cast<unsigned char>(out[start]) <= 0x20)
        ++start;
    size_t end = out.size();
    while (end > start && static_cast<unsigned char>(out[end - 1]) <= 0x20)
        --end;
    return out.substr(start, end - start);
}

// Length of the scheme with its ':' when the text starts with one, else 0.
size_t SchemeLength(std::string_view text)
{
    if (text.empty() || !IsAsciiAlpha(text[0]))
        return 0;
    // A colon counts only if all bytes before it may stand in a scheme: "a/b:c" has no scheme,
    // while "localhost:8080" gives 10, the length of "localhost:".
    for (size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ':')
            return i + 1;
        if (!IsAsciiAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return 0;
    }
    return 0;
}

SplitUrl Split(std::string_view text, bool withScheme)
{
    SplitUrl url;
    if (withScheme) {
        const size_t length = SchemeLength(text);
        // The bound leaves out the ':' and also holds for a length of 0, where length - 1 would
        // wrap around.
        for (size_t i = 0; i + 1 < length; ++i)
            url.scheme += AsciiLower(text[i]);
        text.remove_prefix(length);
    }
    // The fragment is cut first, then the query, so a '?' after '#' stays in the fragment and a
    // '/' inside either one is not taken for the end of the authority.
    if (const size_t hash = text.find('#'); hash != std::string_view::npos) {
        url.fragment = std::string(text.substr(hash + 1));
        text = text.substr(0, hash);
    }
    if (const size_t question = text.find('?'); question != std::string_view::npos) {
        url.query = std::string(text.substr(question + 1));
        text = text.substr(0, question);
    }
    if (text.starts_with("//")) {
        text.remove_prefix(2);
        const size_t slash = text.find('/');
        url.authority = std::string(text.substr(0, slash));
        text = slash == std::string_view::npos ? std::string_view{} : text.substr(slash);
    }
    url.path = std::string(text);
    return url;
}

// Bytes a browser percent-encodes before it sends a link: controls, blanks, quotes, angle
// brackets, backticks and every byte outside ASCII.
void AppendEncoded(std::string& out, std::string_view text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // '%' is not in this set, so an escape already in the link stays as it is: "%20" does not
        // become "%2520".
        if (byte <= 0x20 || byte >= 0x7f || c == '"' || c == '<' || c == '>' || c == '`') {
            AppendPercentEncodedByte(out, byte);
        } else {
            out += c;
        }
    }
}

// "." as browsers read a segment: "%2e" is a dot too, its hex digit in either case.
bool IsOneDot(std::string_view segment)
{
    return segment == "." || EqualsIgnoreAsciiCase(segment, "%2e");
}

bool IsTwoDots(std::string_view segment)
{
    // A dot takes one byte (".") or three ("%2e"), so only 1 and 3 are tried as split points:
    // ".%2e" splits at 1, "%2e." at 3.
    for (size_t first = 1; first <= 3 && first < segment.size(); first += 2)
        if (IsOneDot(segment.substr(0, first)) && IsOneDot(segment.substr(first)))
            return true;
    return false;
}

// The host in lower case, a userinfo kept as written, an empty port (":") dropped.
std::string NormalAuthority(std::string_view authority)
{
    std::string out;
    // The last '@' ends the userinfo: "a@b@Host" keeps "a@b@" and folds only "Host".
    const size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        out = std::string(authority.substr(0, at + 1));
        authority.remove_prefix(at + 1);
    }
    if (authority.ends_with(':'))
        authority.remove_suffix(1);
    out += FoldHostCase(authority);
    return out;
}

}  // namespace

std::string RemoveDotSegments(std::string_view path)
{
    // For "/a/b/../c/." the list takes "a" and "b", loses "b" to "..", takes "c", and the final
    // "." sets endsInFolder, which gives "/a/c/".
    std::vector<std::string_view> segments;
    const bool absolute = path.starts_with('/');
    size_t start = absolute ? 1 : 0;
    bool endsInFolder = false;
    // Running up to path.size() itself lets a trailing slash yield a last empty segment: "/docs/"
    // gives "docs" and "", which join to "/docs/" again.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view segment = path.substr(start, end - start);
        const bool last = end == path.size();
        if (IsOneDot(segment)) {
            endsInFolder = last;
        } else if (IsTwoDots(segment)) {
            if (!segments.empty())
                segments.pop_back();
            endsInFolder = last;
        } else {
            segments.push_back(segment);
            endsInFolder = false;
        }
        start = end + 1;
    }
    std::string out;
    if (absolute)
        out += '/';
    for (size_t i = 0; i < segments.size(); ++i) {
        if (i != 0)
            out += '/';
        out += segments[i];
    }
    // The second test keeps "/a/.." at "/" instead of "//".
    if (endsInFolder && !out.ends_with('/'))
        out += '/';
    return out;
}

std::string FoldHostCase(std::string_view host)
{
    return AsciiLowerCopy(host);
}

std::optional<std::string> ResolveReference(std::string_view base, std::string_view reference)
{
    std::string ref = Cleaned(reference);
    const SplitUrl baseUrl = Split(Cleaned(base), true);
    if ((baseUrl.scheme != "http" && baseUrl.scheme != "https") || !baseUrl.authority ||
        baseUrl.authority->empty())
        return std::nullopt;
    const size_t schemeLength = SchemeLength(ref);
    std::string scheme = baseUrl.scheme;
    if (schemeLength != 0) {
        scheme.clear();
        for (size_t i = 0; i + 1 < schemeLength; ++i)
            scheme += AsciiLower(ref[i]);
        if (scheme != "http" && scheme != "https")
            return std::nullopt;
    }
    // In http(s) links, browsers read a backslash as a slash.
    for (char& c : ref)
        if (c == '\\')
            c = '/';
    SplitUrl refUrl = Split(ref, schemeLength != 0);
    // "http:page.html" with the base's own scheme is a relative link to browsers.
    if (schemeLength != 0 && !refUrl.authority && scheme == baseUrl.scheme)
        refUrl.scheme.clear();

    SplitUrl target;
    target.scheme = scheme;
    if (refUrl.authority) {
        target.authority = refUrl.authority;
        target.path = RemoveDotSegments(refUrl.path);
        target.query = refUrl.query;
    } else if (schemeLength != 0 && !refUrl.scheme.empty()) {
        return std::nullopt;  // "https:page" from an http page names no host
    } else {
        target.authority = baseUrl.authority;
        // References such as "", "#top" and "?p=2" have no path: the base's path stays, and so
        // does its query unless the reference brings its own.
        if (refUrl.path.empty()) {
            target.path = baseUrl.path;
            target.query = refUrl.query ? refUrl.query : baseUrl.query;
        } else {
            if (refUrl.path.starts_with('/')) {
                target.path = RemoveDotSegments(refUrl.path);
            } else {
                // Beside an authority, Split leaves a path that is empty or starts with '/', so
                // with "/" standing in for the empty one, rfind finds a slash. From
                // "/docs/guide.html", "../img/a.png" merges to "/docs/../img/a.png" and resolves
                // to "/img/a.png".
                const std::string& basePath = baseUrl.path.empty() ? std::string("/") : baseUrl.path;
                const size_t slash = basePath.rfind('/');
                std::string merged(basePath, 0, slash + 1);
                merged += refUrl.path;
                target.path = RemoveDotSegments(merged);
            }
            target.query = refUrl.query;
        }
    }
    // The base's fragment is never carried over, even for an empty reference.
    target.fragment = refUrl.fragment;
    if (!target.authority || target.authority->empty())
        return std::nullopt;
    if (target.path.empty())
        target.path.push_back('/');

    std::string out = target.scheme;
    out += "://";
    AppendEncoded(out, NormalAuthority(*target.authority));
    AppendEncoded(out, target.path);
    if (target.query) {
        out += '?';
        AppendEncoded(out, *target.query);
    }
    if (target.fragment) {
        out += '#';
        AppendEncoded(out, *target.fragment);
    }
    return out;
}

std::optional<std::string> ResolveSchemeRelative(std::string_view scheme, std::string_view reference)
{
    if (!reference.starts_with("//"))
        return std::nullopt;
    // The "//" checked above lies before any '#' or '?', so Split sets an authority here, though
    // it may be empty, as in "///path".
    const SplitUrl url = Split(reference, false);
    std::string out = AsciiLowerCopy(scheme);
    out += "://";
    out += url.authority.value_or("");
    out += RemoveDotSegments(url.path);
    if (url.query) {
        out += '?';
        out += *url.query;
    }
    if (url.fragment) {
        out += '#';
        out += *url.fragment;
    }
    return out;
}

std::string OriginOf(std::string_view url)
{
    // An empty reference gives back the base itself, normalised and without its fragment, after
    // the scheme and authority checks.
    const std::optional<std::string> resolved = ResolveReference(url, "");
    if (!resolved)
        return {};
    const size_t scheme = resolved->find("://");
    const size_t end = resolved->find_first_of("/?#", scheme + 3);
    std::string origin = resolved->substr(0, end);
    // User information is no part of a site. (Scheme and host are in lower case already.)
    if (const size_t at = origin.rfind('@'); at != std::string::npos)
        origin.erase(scheme + 3, at - scheme - 2);
    // Nor is the scheme's own port, written or not: one site, one robots.txt, one set of credentials.
    const std::string_view defaultPort = origin.starts_with("https://") ? ":443" : ":80";
    // The colon is part of the match, so ":8443" is not mistaken for ":443".
    if (origin.ends_with(defaultPort))
        origin.resize(origin.size() - defaultPort.size());
    while (origin.ends_with(':'))
        origin.pop_back();  // an empty port is no port
    if (origin.size() <= scheme + 3 || origin[scheme + 3] == ':')
        return {};  // "http://user@/" names no host
    return origin;
}

// The view points into the caller's text, which must outlive it.
std::string_view WithoutFragment(std::string_view url)
{
    return url.substr(0, url.find('#'));
}

std::optional<std::string_view> FragmentOf(std::string_view url)
{
    // "page#" gives an empty fragment, not nothing.
    const size_t hash = url.find('#');
    if (hash == std::string_view::npos)
        return std::nullopt;
    return url.substr(hash + 1);
}

std::string SchemeOf(std::string_view reference)
{
    const std::string cleaned = Cleaned(reference);
    const size_t length = SchemeLength(cleaned);
    std::string scheme;
    for (size_t i = 0; i + 1 < length; ++i)
        scheme += AsciiLower(cleaned[i]);
    return scheme;
}

std::string PercentDecoded(std::string_view text)
{
    auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    // Decoded bytes are not read again, so "%2541" gives "%41". A malformed escape copies just its
    // '%' and reading goes on at the next byte, so "%%41" gives "%A".
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace zarvel
