#pragma once
// The URL that libcurl is given for a request: built from the connection's parts, never by
// pasting texts together, so that a host or path cannot change what the other parts mean.

#include <cstdint>
#include <string>
#include <string_view>

#include "http/curl_handles.h"

namespace zarvel {

// True when libcurl accepts the text as a host name or address (an IPv6 address with or
// without its brackets).
[[nodiscard]] bool IsUsableHost(std::string_view host);

// The path and query as they go on the wire: a missing leading "/" is added, the fragment is
// dropped, and bytes that may not stand in a request line (controls, space, DEL, non-ASCII)
// are percent-encoded. Everything else, "%" escapes and dot segments included, stays as written.
[[nodiscard]] std::string RequestTarget(std::string_view path);

enum class Secure { No, Yes };

// The URL http(s)://host:port/target, or null when the parts do not form one.
[[nodiscard]] CurlUrlHandle MakeRequestUrl(Secure secure, std::string_view host, std::uint16_t port,
                                           std::string_view path);

}  // namespace zarvel
