/*
 * Escapes arbitrary text for the markup the reports are written in, one function per context. Each
 * function first makes the input valid UTF-8, then walks it byte by byte and builds a new string.
 * That order matters: the loops test single ASCII bytes and let the bytes of longer characters
 * pass, which keeps those characters whole. The functions are not interchangeable, and applying
 * two of them to one text would escape it twice.
 */
#include "report/markup_text.h"

#include <algorithm>

#include "platform/hex_text.h"
#include "platform/text.h"

namespace zarvel::report {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Returns a string of its own in both cases, so callers may loop over the result directly.
std::string ValidUtf8(std::string_view text)
{
    return IsValidUtf8(text) ? std::string(text) : ToValidUtf8(text);
}

// Takes an unsigned byte because a plain char may be signed, and UTF-8 bytes from 0x80 up would
// then compare as less than 0x20.
bool IsControl(unsigned char byte) noexcept
{
    return byte < 0x20 || byte == 0x7f;
}

}  // namespace

std::string MarkupEscaped(std::string_view text)
{
    const std::string valid = ValidUtf8(text);
    std::string out;
    out.reserve(valid.size() + valid.size() / 8);
    for (size_t i = 0; i < valid.size(); ++i) {
        const char c = valid[i];
        const auto byte = static_cast<unsigned char>(c);
        // In this switch "continue" moves on to the next byte of the loop, while "break" falls
        // through to the checks below it.
        switch (c) {
        case '&': out += "&amp;"; continue;
        case '<': out += "&lt;"; continue;
        case '>': out += "&gt;"; continue;
        case '"': out += "&quot;"; continue;
        case '\'': out += "&#39;"; continue;
        // These three must be caught before the test for bytes under 0x20, which would replace
        // them.
        case '\t':
        case '\n':
        case '\r': out += c; continue;
        default: break;
        }
        if (byte < 0x20) {
            out += kReplacement;
            continue;
        }
        // U+FFFE and U+FFFF: EF BF BE and EF BF BF.
        if (byte == 0xEF && i + 2 < valid.size() && static_cast<unsigned char>(valid[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(valid[i + 2]) == 0xBE || static_cast<unsigned char>(valid[i + 2]) == 0xBF)) {
            out += kReplacement;
            // Together with the loop's own step this passes all three bytes of the character, so
            // one replacement stands for it.
            i += 2;
            continue;
        }
        out += c;
    }
    return out;
}

std::string MarkdownCode(std::string_view text)
{
    std::string body;
    for (const char c : ValidUtf8(text)) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsControl(byte))
            body += ' ';
        else if (c == '|')
            body += "\\|";
        else
            body += c;
    }
    // An empty body must leave here, since front() and back() below need at least one character.
    if (body.empty())
        return {};
    // The fence is one backtick longer than the longest run of them inside.
    size_t longestRun = 0;
    // For "a``b`c" the runs are 2 and 1, so the fence is three backticks.
    size_t run = 0;
    for (const char c : body) {
        run = c == '`' ? run + 1 : 0;
        longestRun = std::max(longestRun, run);
    }
    const std::string fence(longestRun + 1, '`');
    // A space inside the fence keeps a backtick at either end apart from it; Markdown drops
    // one such space on each side.
    const bool padded = body.front() == '`' || body.back() == '`' || body.front() == ' ';
    return fence + (padded ? " " : "") + body + (padded ? " " : "") + fence;
}

std::string MarkdownText(std::string_view text)
{
    std::string out;
    for (const char c : ValidUtf8(text)) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsControl(byte)) {
            out += ' ';
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '&') {
            out += "&amp;";
        } else if (byte < 0x80 && std::string_view("\\`*_{}[]()#+.!|~@:").find(c) != std::string_view::npos) {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

std::string MarkdownAutolink(std::string_view url)
{
    std::string out = "<";
    for (const char c : ValidUtf8(url)) {
        const auto byte = static_cast<unsigned char>(c);
        // A "|" turns into %7C, so the address cannot split a table cell. "%" is left alone, which
        // keeps escapes already in the address as they are.
        if (IsControl(byte) || c == ' ' || c == '<' || c == '>' || c == '|' || c == '`' || c == '\\')
            AppendPercentEncodedByte(out, byte);
        else
            out += c;
    }
    out += '>';
    return out;
}

}  // namespace zarvel::report
