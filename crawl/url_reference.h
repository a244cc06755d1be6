#pragma once
// Links as browsers resolve them: a reference (href, src, ...) made absolute against the URL
// of the page it is on, dot segments removed, scheme and host in lower case, bytes a URL may
// not hold percent-encoded. Plain text work; safe on any thread.

#include <optional>
#include <string>
#include <string_view>

namespace zarvel {

// The absolute http(s) URL the reference names from `base`, or nothing when it names none
// (another scheme, an unusable base, no host).
[[nodiscard]] std::optional<std::string> ResolveReference(std::string_view base, std::string_view reference);

// The URL without its "#fragment".
[[nodiscard]] std::string_view WithoutFragment(std::string_view url);
// The fragment (after the first '#'), or nothing when the URL has no '#'.
[[nodiscard]] std::optional<std::string_view> FragmentOf(std::string_view url);
// The lower-case scheme of a reference ("mailto", "javascript", ...), or empty when it has none.
[[nodiscard]] std::string SchemeOf(std::string_view reference);
// Undoes %XX escapes (a malformed escape stays as written).
[[nodiscard]] std::string PercentDecoded(std::string_view text);

}  // namespace zarvel
