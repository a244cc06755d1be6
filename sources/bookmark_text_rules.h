#pragma once
// Small text rules shared by the line-based bookmark readers.

#include <string>
#include <string_view>

namespace zarvel {

// The blanks trimmed from bookmark file lines: space, form feed, line feed, tab, carriage
// return, vertical tab and backspace.
inline constexpr std::string_view kBookmarkBlanks = " \f\n\t\r\v\b";

// Removes every character of `characters` from the start of `text`, in place.
void TrimLeadingCharacters(std::string& text, std::string_view characters);
// Removes every character of `characters` from the end of `text`, in place.
void TrimTrailingCharacters(std::string& text, std::string_view characters);

}  // namespace zarvel
