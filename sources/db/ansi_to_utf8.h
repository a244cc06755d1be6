#pragma once
// Brings a path from the program's code page into the UTF-8 that SQLite expects.

#include <cstddef>
#include <string>
#include <string_view>

namespace zarvel {

// The capacity the database manager converts paths with: at most 4096 bytes plus the end mark.
inline constexpr std::size_t kDbPathCapacity = 4097;

// The program's code page is UTF-8, so the text is copied as it is, up to its first zero byte
// and at most `capacity` - 1 bytes; a UTF-8 character that does not fit whole is left out.
// Bytes that are not UTF-8 are copied unchanged: a file name on this system is a byte string,
// and changing one would name a different file.
[[nodiscard]] std::string AnsiToUtf8(std::string_view source, std::size_t capacity);

}  // namespace zarvel
