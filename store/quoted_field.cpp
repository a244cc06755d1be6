/*
 * Appends one CSV field to a text: a"b becomes "a""b", and an empty field becomes two quotes.
 */
#include "store/quoted_field.h"

namespace zarvel {

void AppendQuotedField(std::string& text, std::string_view field, DropCommas dropCommas)
{
    text += '"';
    for (const char c : field) {
        if (c == ',' && dropCommas == DropCommas::Yes)
            continue;
        if (c == '"')
            text += '"';
        text += c;
    }
    text += '"';
}

}  // namespace zarvel
