#pragma once
// Tells a file that is not text from its first bytes, so that a picture, an archive or a
// program handed over as a link list is refused instead of read as hundreds of garbage links.

#include <cstddef>
#include <optional>
#include <string_view>

namespace zarvel {

// How much of a file's start is looked at.
inline constexpr std::size_t kBinaryCheckBytes = 8192;

// What `head` (a file's first bytes; only the first kBinaryCheckBytes are looked at) shows the
// file to be when it is not text: the name of a known format ("PNG image"), or "binary data"
// for any zero byte. Nothing for text, UTF-8 or any other 8-bit code page. UTF-16 and UTF-32
// text is named too: the link lists are read as 8-bit text only.
[[nodiscard]] std::optional<std::string_view> BinaryFileKind(std::string_view head);

}  // namespace zarvel
