#pragma once
// Which texts the Open command hands to the desktop: web addresses only. A row's Url cell may
// hold anything an import brought in (a local path, "file:", "javascript:", "mailto:"), and
// the desktop would open or run such a text; only http, https and ftp addresses go out.

#include <optional>
#include <string>
#include <string_view>

namespace zarvel {

// The address to open for a cell text: an http, https or ftp URL as it stands; a text without
// a scheme (a host name, with a port and path if any) with "http://" in front; nothing for
// any other scheme, a path, an empty text or a text with control characters. Blanks around the
// text do not count.
[[nodiscard]] std::optional<std::string> WebAddressToOpen(std::string_view text);

}  // namespace zarvel
