#pragma once
// What a user adds to the requests of a run, handed down unchanged from the front end to every
// exchange (status probes, page downloads, a crawl's fetches). Without any of it a request is
// exactly what it is without options.
//
// Two parts:
// - public: another User-Agent and a proxy, for every request;
// - private: extra header lines, cookies and credentials, which may open pages that are not
//   public. They go only to URLs inside `privateScope`, checked for each request and each
//   redirect hop on its own, so a redirect out of the scope carries none of them. An empty
//   scope sends them to no one.
// Nothing here is ever written to an output, a session file, a report or a log.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/cookie_jar.h"
#include "net/link_scope.h"

namespace zarvel {

struct RequestOptions {
    std::optional<std::string> userAgent;  // in place of the caller's agent text
    std::optional<std::string> proxy;      // none: libcurl's own choice (http_proxy, https_proxy, no_proxy)

    LinkScope privateScope;
    std::vector<std::string> headers;      // "Name: value" lines, checked by IsHeaderLine
    std::vector<NetscapeCookie> cookies;
    std::optional<std::string> user;       // HTTP Basic credentials
    std::optional<std::string> password;

    [[nodiscard]] bool HasPrivatePart() const noexcept
    {
        return !headers.empty() || !cookies.empty() || user.has_value();
    }
    // True when the private part may go to this absolute URL.
    [[nodiscard]] bool SendsPrivatePartTo(std::string_view url) const
    {
        return HasPrivatePart() && !privateScope.IsEmpty() && privateScope.Contains(url);
    }
};

// True for "Name: value": a name of token characters, a colon, and a value without line
// breaks or other control bytes (tabs allowed).
[[nodiscard]] bool IsHeaderLine(std::string_view line) noexcept;

// The name of a header line ("Accept" of "Accept: text/html").
[[nodiscard]] std::string_view HeaderLineName(std::string_view line) noexcept;

}  // namespace zarvel
