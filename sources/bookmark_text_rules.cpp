/*
 * Trims any of the given characters from one end of a text, in place; a text made only of them
 * becomes empty.
 */
#include "sources/bookmark_text_rules.h"

namespace zarvel {

void TrimLeadingCharacters(std::string& text, std::string_view characters)
{
    const size_t first = text.find_first_not_of(characters);
    text.erase(0, first == std::string::npos ? text.size() : first);
}

void TrimTrailingCharacters(std::string& text, std::string_view characters)
{
    const size_t last = text.find_last_not_of(characters);
    text.erase(last == std::string::npos ? 0 : last + 1);
}

}  // namespace zarvel
