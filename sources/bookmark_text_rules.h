#pragma once
// Small text rules shared by the line-based bookmark readers.

#include <string_view>

namespace zarvel {

// The blanks trimmed from bookmark file lines: space, form feed, line feed, tab, carriage
// return, vertical tab and backspace.
inline constexpr std::string_view kBookmarkBlanks = " \f\n\t\r\v\b";

}  // namespace zarvel
