#pragma once
// Conversions that bring text from bookmark stores into the program's code page. The program's
// code page is UTF-8, so these make sure that what they produce is valid UTF-8.

#include <string>
#include <string_view>

namespace zarvel {

// Makes `text` valid UTF-8 in place: every invalid byte sequence becomes U+FFFD.
// Returns 0 for an empty text (left empty) and 1 otherwise.
int Utf8ToAnsi(std::string& text);

// Writes `wide` (UTF-16) converted to UTF-8 into `out`; an unpaired surrogate becomes U+FFFD.
// Returns 0 with an empty `out` for an empty `wide`, and 1 otherwise.
int WideToAnsi(std::u16string_view wide, std::string& out);

}  // namespace zarvel
