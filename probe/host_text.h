#pragma once
// Small byte-text helpers of the host probe: cutting a URL down to its host. The trims it
// uses (TrimLeftChars, TrimRightChars) live with the other text helpers.

#include <string>
#include <string_view>

#include "platform/text.h"

namespace zarvel {

// Cuts the URL at the first "?" and then at the first "/" found behind its "://" (or from the
// start when it has none). Scheme and a port after the host stay.
void StripPathAndQuery(std::string& url);

// The form of a probe host that the system resolver takes: brackets around an IPv6 literal
// removed ("[::1]" gives "::1").
[[nodiscard]] std::string ResolverNameOfHost(std::string_view host);

}  // namespace zarvel
