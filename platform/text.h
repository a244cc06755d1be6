#pragma once
// Byte-text helpers shared by every part of the program. Texts are UTF-8 byte strings;
// case-insensitive work folds ASCII letters only and leaves every other byte as it is.

#include <optional>
#include <string>
#include <string_view>

namespace zarvel {

[[nodiscard]] char AsciiLower(char c) noexcept;
[[nodiscard]] std::string AsciiLowerCopy(std::string_view text);
void AsciiLowerInPlace(std::string& text) noexcept;
[[nodiscard]] bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) noexcept;
[[nodiscard]] bool StartsWithIgnoreAsciiCase(std::string_view text, std::string_view prefix) noexcept;
[[nodiscard]] bool EndsWithIgnoreAsciiCase(std::string_view text, std::string_view suffix) noexcept;

// Remove every character of `set` from the start (Left) or the end (Right) of `text`, in
// place; a text made only of such characters becomes empty.
void TrimLeftChars(std::string& text, std::string_view set);
void TrimRightChars(std::string& text, std::string_view set);

// True when the bytes form valid UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
[[nodiscard]] bool IsValidUtf8(std::string_view bytes) noexcept;

// Replaces every invalid UTF-8 sequence with U+FFFD, as the Windows conversions do.
[[nodiscard]] std::string ToValidUtf8(std::string_view bytes);

// The longest front of `text` of at most `size` bytes that does not cut a UTF-8 sequence.
[[nodiscard]] std::string_view Utf8Front(std::string_view text, size_t size) noexcept;

// A count with a comma every three digits, as every summary writes numbers: "5,000", "-1,204".
[[nodiscard]] std::string GroupedCount(int value);

// Converts text in the named character set (an iconv name) to UTF-8; bytes that are not valid
// in it become U+FFFD. Nothing when the character set is unknown.
[[nodiscard]] std::optional<std::string> CharsetToUtf8(std::string_view bytes, const std::string& charset);

// Converts GB18030 (a superset of GBK, the Chinese Windows code page) to UTF-8.
// Bytes that are not valid GB18030 become U+FFFD.
[[nodiscard]] std::string Gb18030ToUtf8(std::string_view bytes);

// Text that may come from a Chinese Windows system: kept when it is valid UTF-8,
// otherwise read as GB18030. The result is always valid UTF-8.
[[nodiscard]] std::string LocalTextToUtf8(std::string_view bytes);

}  // namespace zarvel
