/*
 * Writes a text as a quoted JSON literal in one pass over its bytes. The spelling picks a row of
 * kRules, which decides whether the text is first made valid UTF-8 and how control bytes, DEL and
 * "<" are written.
 */
#include "platform/json_string.h"

#include "platform/text.h"

namespace zarvel {

namespace {

struct SpellingRules {
    bool makeValidUtf8;
    bool shortBackspaceAndFormFeed;  // \b and \f rather than \u0008 and \u000c
    bool escapeLessThan;
    bool escapeDelete;
    const char* hexDigits;
};

// The JsonSpelling value is the index, so the rows must keep the order of its enumerators.
constexpr SpellingRules kRules[] = {
    /* Plain */ {true, false, false, true, "0123456789abcdef"},
    /* Chromium */ {false, true, true, false, "0123456789ABCDEF"},
};

void AppendUnicodeEscape(unsigned char byte, const char* hexDigits, std::string& out)
{
    out += "\\u00";
    out += hexDigits[byte >> 4];
    out += hexDigits[byte & 0xF];
}

}  // namespace

std::string JsonString(std::string_view text, JsonSpelling spelling)
{
    const SpellingRules& rules = kRules[static_cast<int>(spelling)];
    // Declared out here because text may become a view into it and is read until the end.
    std::string valid;
    if (rules.makeValidUtf8 && !IsValidUtf8(text)) {
        valid = ToValidUtf8(text);
        text = valid;
    }
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        default: break;
        }
        if (rules.shortBackspaceAndFormFeed && (c == '\b' || c == '\f'))
            out += c == '\b' ? "\\b" : "\\f";
        else if (byte < 0x20 || (rules.escapeDelete && byte == 0x7F) || (rules.escapeLessThan && c == '<'))
            AppendUnicodeEscape(byte, rules.hexDigits, out);
        else
            out += c;
    }
    out += '"';
    return out;
}

}  // namespace zarvel
