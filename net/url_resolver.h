#pragma once
// Links as browsers resolve them, and the site a URL belongs to: RFC 3986 reference resolution
// (with the tolerances browsers add), dot-segment removal, host case and the origin. The crawl,
// the HTTP client, the connection pool and the link scope all take these rules from here, so
// they never disagree about which page or which site a link names. Plain text work; safe on
// any thread.
//
// MakeAbsoluteUrl (net/url_text.h) is another, older rule for relative links; the table's
// imports and its Redirection cell keep it, and nothing else should use it.

#include <optional>
#include <string>
#include <string_view>

namespace zarvel {

// The absolute http(s) URL the reference (href, src, Location, ...) names from `base`: dot
// segments removed, scheme and host in lower case, bytes a URL may not hold percent-encoded.
// Nothing when it names none (another scheme, an unusable base, no host).
[[nodiscard]] std::optional<std::string> ResolveReference(std::string_view base, std::string_view reference);

// A scheme-relative reference ("//host/path") made absolute as RFC 3986 does it: `scheme` in
// lower case, then the reference with the dot segments of its path removed; authority, query
// and fragment stay as written. Nothing when the reference does not start with "//".
[[nodiscard]] std::optional<std::string> ResolveSchemeRelative(std::string_view scheme,
                                                               std::string_view reference);

// The path with its "." and ".." segments resolved (RFC 3986, 5.2.4; "%2e" counts as a dot, as
// browsers count it). A ".." above the root stays at the root; a path that ends in a dot
// segment ends in "/".
[[nodiscard]] std::string RemoveDotSegments(std::string_view path);

// A host (or an authority) as hosts compare: ASCII letters in lower case, every other byte as
// it is. A name outside ASCII compares in its IDNA form (HostToAscii), never folded here.
[[nodiscard]] std::string FoldHostCase(std::string_view host);

// The site of a URL: "https://example.com:8443" with scheme and host in lower case, without
// user information and without the scheme's own port (written or not, one site). Empty when
// the URL is no http(s) URL with a host.
[[nodiscard]] std::string OriginOf(std::string_view url);

// The URL without its "#fragment".
[[nodiscard]] std::string_view WithoutFragment(std::string_view url);
// The fragment (after the first '#'), or nothing when the URL has no '#'.
[[nodiscard]] std::optional<std::string_view> FragmentOf(std::string_view url);
// The lower-case scheme of a reference ("mailto", "javascript", ...), or empty when it has none.
[[nodiscard]] std::string SchemeOf(std::string_view reference);
// Undoes %XX escapes (a malformed escape stays as written).
[[nodiscard]] std::string PercentDecoded(std::string_view text);

}  // namespace zarvel
