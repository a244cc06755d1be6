#pragma once
// Text rules for URLs: splitting, making a link absolute, and the key that says whether two
// URLs name the same server. Plain byte scans; no state, safe on any thread.

#include <string>
#include <string_view>

namespace zarvel {

struct UrlParts {
    std::string scheme;    // as written, or "http" when the URL names none
    std::string user;
    std::string password;
    std::string host;
    int port = 80;         // as written, or the scheme's default
    std::string path;      // from the first "/" after the host (query and fragment included), or "/"
};

[[nodiscard]] UrlParts CrackUrl(std::string_view url);

enum class KeepMailto { No, Yes };

// Replaces `link` with its absolute form against `base`, by the rule the table's imports and
// its Redirection cell have always shown (a "//host/path" link counts as a path on the base's
// server here). Links as browsers resolve them: ResolveReference in net/url_resolver.h.
// A null base leaves the link alone.
void MakeAbsoluteUrl(const std::string* base, std::string& link, KeepMailto keepMailto);

// The text that identifies a URL's server (host, with port and user info when written).
[[nodiscard]] std::string ExtractHostKey(std::string_view url);

// Host key folded for comparison; an empty result never matches anything.
[[nodiscard]] std::string SameHostKey(std::string_view url);

// True when both URLs name the same server (equal non-empty keys, ASCII case ignored).
[[nodiscard]] bool IsSameHost(std::string_view a, std::string_view b);

}  // namespace zarvel
