#pragma once
// Cookies from a file in the Netscape cookie format, as curl and the browsers' export tools
// write it: one cookie a line, seven fields separated by tabs (domain, "TRUE"/"FALSE" for
// its subdomains, path, "TRUE"/"FALSE" for https only, expiry in seconds since 1970 with 0
// for a session cookie, name, value). Lines starting with "#" are comments, except that a
// domain written "#HttpOnly_example.com" is a cookie of example.com. Blank lines are skipped.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvel {

struct NetscapeCookie {
    std::string domain;  // lower case, without a leading "."
    bool includeSubdomains = false;
    std::string path;    // starts with "/"
    bool secureOnly = false;
    std::int64_t expires = 0;  // 0: a session cookie, which never expires here
    std::string name;
    std::string value;
};

// The cookies of a file's text; nothing, with `error` naming the first line that is no
// cookie ("line 4: ..."), when a line cannot be read. The error never quotes a value.
[[nodiscard]] std::optional<std::vector<NetscapeCookie>> ReadNetscapeCookies(std::string_view text,
                                                                             std::string& error);

// The value of the Cookie header for a request to this scheme, host and path at `now`
// (seconds since 1970): "a=1; b=2", longer paths first; empty when no cookie matches.
[[nodiscard]] std::string CookieHeaderValue(const std::vector<NetscapeCookie>& cookies, std::string_view scheme,
                                            std::string_view host, std::string_view path, std::int64_t now);

}  // namespace zarvel
