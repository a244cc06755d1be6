/*
 * Parses INI text once, on construction, into two flat lists of views: entries in file order, and
 * sections that each name a range of those entries. Lookups then only walk these lists, and
 * nothing changes them afterwards. IniWriter is independent of the reader and appends to a string
 * that the caller reads or takes at the end.
 */
#include "store/ini_file.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "platform/text.h"

namespace zarvel {

namespace {

bool IsBlank(char c) noexcept
{
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view text) noexcept
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Needs two characters at least, so a lone quote stays. Just the outer pair goes, and blanks
// inside it are kept.
std::string_view StripEnclosingQuotes(std::string_view value) noexcept
{
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return value.substr(1, value.size() - 2);
    return value;
}

}  // namespace

// "12abc" gives 12, while "- 5" gives 0 because the blank after the sign already ends the digits.
int ParseProfileInt(std::string_view text) noexcept
{
    text = TrimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        // One above INT_MAX is enough to remember an overflow for either sign, and ten times that
        // still fits in 64 bits.
        if (value > static_cast<std::int64_t>(INT_MAX) + 1)
            value = static_cast<std::int64_t>(INT_MAX) + 1;  // clamp; keeps the product small
    }
    // "-2147483648" and anything below it end up at the clamp and give INT_MIN.
    if (negative)
        return value > static_cast<std::int64_t>(INT_MAX) ? INT_MIN : static_cast<int>(-value);
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

IniDocument::IniDocument(std::string text) : m_text(std::move(text))
{
    Parse();
}

void IniDocument::Parse()
{
    std::string_view rest = m_text;
    // One entry per line at most; reserving saves the copies of a growing vector.
    m_entries.reserve(static_cast<size_t>(std::count(m_text.begin(), m_text.end(), '\n')) + 1);
    if (rest.starts_with("\xEF\xBB\xBF"))
        rest.remove_prefix(3);  // a UTF-8 byte order mark
    bool inSection = false;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // The final line may lack an LF; then the whole rest is consumed, which ends the loop.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        line = TrimBlanks(line);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            // A heading without "]" is skipped and opens nothing, so the keys after it still go to
            // the section before.
            if (close == std::string_view::npos)
                continue;
            const std::string_view name = TrimBlanks(line.substr(1, close - 1));
            // The range starts at the next entry to be added. Entries only ever join the latest
            // section, so each range is contiguous.
            m_sections.push_back({name, static_cast<std::uint32_t>(m_entries.size()), 0});
            inSection = true;
            continue;
        }
        if (!inSection)
            continue;
        // The first "=" splits the line: "a=b=c" has the key "a" and the value "b=c".
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        m_entries.push_back({TrimBlanks(line.substr(0, equals)),
                             StripEnclosingQuotes(TrimBlanks(line.substr(equals + 1)))});
        ++m_sections.back().entryCount;
    }
}

// The pointer leads into m_sections and is valid as long as the document lives.
const IniDocument::Section* IniDocument::FindSection(std::string_view name) const
{
    name = TrimBlanks(name);
    for (const Section& section : m_sections)
        if (EqualsIgnoreAsciiCase(section.name, name))
            return &section;
    return nullptr;
}

// Unlike a section name, the key asked for is not trimmed, so it must come without blanks around
// it.
std::optional<std::string_view> IniDocument::Value(const Section& section, std::string_view key) const
{
    for (std::uint32_t i = 0; i < section.entryCount; ++i) {
        const Entry& entry = m_entries[section.firstEntry + i];
        if (EqualsIgnoreAsciiCase(entry.key, key))
            return entry.value;
    }
    return std::nullopt;
}

std::optional<std::string_view> IniDocument::Value(std::string_view section, std::string_view key) const
{
    const Section* found = FindSection(section);
    if (found == nullptr)
        return std::nullopt;
    return Value(*found, key);
}

int IniDocument::IntValue(std::string_view section, std::string_view key, int missing) const
{
    const std::optional<std::string_view> value = Value(section, key);
    // A key that is present but has no digits gives 0, not `missing`.
    return value ? ParseProfileInt(*value) : missing;
}

void IniWriter::Section(std::string_view name)
{
    m_text += '[';
    m_text += name;
    m_text += "]\r\n";
}

void IniWriter::Key(std::string_view key, std::string_view value)
{
    m_text += key;
    m_text += '=';
    AppendValue(value);
    m_text += "\r\n";
}

// Use this where outer blanks or quotes matter: the reader strips only the added pair, so " a "
// comes back whole, whereas Key would lose its blanks.
void IniWriter::QuotedKey(std::string_view key, std::string_view value)
{
    m_text += key;
    m_text += "=\"";
    AppendValue(value);
    m_text += "\"\r\n";
}

void IniWriter::AppendValue(std::string_view value)
{
    while (!value.empty()) {
        const size_t lineBreak = value.find_first_of("\r\n");
        m_text.append(value.substr(0, lineBreak));
        if (lineBreak == std::string_view::npos)
            return;
        m_text += ' ';
        // Looks one character ahead so that CR LF yields one space; two LFs in a row yield two.
        const bool crLf = value[lineBreak] == '\r' && lineBreak + 1 < value.size() && value[lineBreak + 1] == '\n';
        value.remove_prefix(lineBreak + (crLf ? 2 : 1));  // CR LF is one line break
    }
}

}  // namespace zarvel
