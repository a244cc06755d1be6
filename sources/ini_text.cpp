/*
 * Splits INI text into sections of key and value pairs and answers lookups from them. Load reads
 * the front of a file and passes it to Parse, which keeps repeated sections and keys as they come.
 * GetString takes the first match, using FindSection, and GetInt reads a number out of that
 * string.
 */
#include "sources/ini_text.h"

#include <climits>

#include "platform/text.h"
#include "platform/whole_file.h"

namespace zarvel {

namespace {

std::string_view TrimSpaces(std::string_view text)
{
    // The carriage return is in the set, so lines ending in CR LF lose it here.
    constexpr std::string_view kSpaces = " \t\r\v\f";
    const size_t first = text.find_first_not_of(kSpaces);
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(kSpaces);
    return text.substr(first, last - first + 1);
}

std::string_view StripQuotes(std::string_view value)
{
    // Two characters at least, so that a lone quote does not count as its own partner.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

}  // namespace

IniText IniText::Load(const std::filesystem::path& path, size_t byteLimit)
{
    const std::optional<std::string> text = ReadFileFront(path, byteLimit);
    return text ? Parse(*text) : IniText();
}

IniText IniText::Parse(std::string_view text)
{
    IniText ini;
    Section* current = nullptr;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = TrimSpaces(text.substr(0, end));
        // A last line without a newline uses up the text; npos + 1 would wrap to 0 and the loop
        // would never end.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            line.remove_prefix(1);
            const std::string_view name = TrimSpaces(line.substr(0, line.find(']')));
            ini.m_sections.push_back(Section{std::string(name), {}});
            // push_back may move the sections, so the pointer is taken anew after each one.
            current = &ini.m_sections.back();
            continue;
        }
        // Only the first equals sign splits: "a=b=c" gives the key "a" and the value "b=c".
        const size_t equals = line.find('=');
        if (current == nullptr || equals == std::string_view::npos)
            continue;
        current->keys.emplace_back(std::string(TrimSpaces(line.substr(0, equals))),
                                   std::string(StripQuotes(TrimSpaces(line.substr(equals + 1)))));
    }
    return ini;
}

const IniText::Section* IniText::FindSection(std::string_view name) const
{
    for (const Section& section : m_sections)
        if (EqualsIgnoreAsciiCase(section.name, name))
            return &section;
    return nullptr;
}

std::optional<std::string> IniText::GetString(std::string_view section, std::string_view key) const
{
    // A key missing from the first section of that name is not looked for in a later one.
    if (const Section* found = FindSection(section))
        for (const auto& [name, value] : found->keys)
            if (EqualsIgnoreAsciiCase(name, key))
                return value;
    return std::nullopt;
}

int IniText::GetInt(std::string_view section, std::string_view key, int fallback) const
{
    const std::optional<std::string> value = GetString(section, key);
    if (!value)
        return fallback;
    std::string_view digits = *value;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    long long number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            break;
        number = number * 10 + (c - '0');
        // Checked at each digit, so the number cannot outgrow long long; "-2147483648" stops here
        // with INT_MIN, which is its exact value.
        if (number > INT_MAX)
            return negative ? INT_MIN : INT_MAX;
    }
    return static_cast<int>(negative ? -number : number);
}

std::vector<std::string> IniText::SectionNames() const
{
    std::vector<std::string> names;
    for (const Section& section : m_sections)
        names.push_back(section.name);
    return names;
}

}  // namespace zarvel
