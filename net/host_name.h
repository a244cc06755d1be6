#pragma once
// The host a link names, as every probe takes it: the status probe's HTTP client and the host
// probe's whois query, name-server question and resolver call all start from the same split
// of the same text, so they can never disagree about which host a link names.

#include <optional>
#include <string>
#include <string_view>

namespace zarvel {

// The URL a probe requests for a link: the link without the space characters (0x20 only) at
// its ends. A text of spaces alone gives the empty text.
[[nodiscard]] std::string_view TrimUrlSpaces(std::string_view url) noexcept;

// A host name in the ASCII form that DNS, whois and HTTP carry. A host that is ASCII already
// is returned as written; any other is converted by IDNA 2008 with UTS #46 mapping
// ("Bücher.example" gives "xn--bcher-kva.example"). Nothing when it cannot be converted (not
// UTF-8, or not a name IDNA allows). The conversion does not depend on the process locale.
[[nodiscard]] std::optional<std::string> HostToAscii(std::string_view host);

// The host of a link for the host probe: CrackUrl's host of the space-trimmed link, in ASCII
// form. User name, password, port, path, query and fragment never belong to it. Empty when
// the link names no host or the host cannot be converted.
[[nodiscard]] std::string ProbeHostName(std::string_view url);

}  // namespace zarvel
