#pragma once
// The part of the web a crawl stays in, as URL prefixes. A URL is inside when its scheme, host
// and port are a prefix's and its path starts with the prefix's path. Scheme and host compare
// without ASCII case (an internationalised host in its ASCII form); a port not written is the
// scheme's default; paths compare byte for byte after "." and ".." segments are resolved, so
// "/docs/../admin/" is not inside "/docs/". User information, query and fragment never count.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvel {

class LinkScope {
public:
    LinkScope() = default;

    // The start URL's scheme, host and port and the folder of its path: for
    // "https://example.com/docs/guide.html" everything under "https://example.com/docs/".
    // Empty when the URL names no host or is not http(s).
    [[nodiscard]] static LinkScope FromStartUrl(std::string_view url);
    // Each prefix as given ("https://example.com/blog"). Nothing, with `error` naming the first
    // prefix that is not an absolute http(s) URL with a host.
    [[nodiscard]] static std::optional<LinkScope> FromPrefixes(const std::vector<std::string>& prefixes,
                                                               std::string& error);

    [[nodiscard]] bool Contains(std::string_view url) const;
    [[nodiscard]] bool IsEmpty() const { return m_prefixes.empty(); }
    // The prefixes in their normal form ("https://example.com:443/docs/"), for messages.
    [[nodiscard]] std::vector<std::string> Describe() const;

private:
    struct Prefix {
        std::string scheme;  // lower case
        std::string host;    // ASCII form, lower case
        int port = 0;
        std::string path;    // dot segments resolved; starts with "/"
    };
    [[nodiscard]] static std::optional<Prefix> ReadPrefix(std::string_view url);

    std::vector<Prefix> m_prefixes;
};

}  // namespace zarvel
