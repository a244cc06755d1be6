#pragma once
// A small INI reader and writer with the reading rules of the Windows profile functions that
// the session file relies on:
//   - section and key names match without regard to ASCII letter case, blanks around them
//     do not count;
//   - the first section of a name is the one that counts; within it the first key of a name;
//   - a value loses the blanks around it, then one pair of enclosing double quotes;
//   - lines end with LF or CR LF; lines before the first section, lines without "=" and
//     lines starting with ";" are ignored;
//   - values are returned whole, however long.
// The reader keeps its own copy of the text; every view it returns points into that copy.
// Finding a section by name walks the sections; readers of many sections walk Sections().

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvel {

class IniDocument {
public:
    struct Entry {
        std::string_view key;
        std::string_view value;  // blanks and one pair of enclosing quotes removed
    };
    struct Section {
        std::string_view name;
        std::uint32_t firstEntry = 0;  // range in Entries()
        std::uint32_t entryCount = 0;
    };

    IniDocument() = default;
    explicit IniDocument(std::string text);
    IniDocument(const IniDocument&) = delete;
    IniDocument& operator=(const IniDocument&) = delete;
    // Not movable: the views point into m_text, which a move of a short text would not keep.
    IniDocument(IniDocument&&) = delete;
    IniDocument& operator=(IniDocument&&) = delete;

    // Every section in file order, repeated names included.
    [[nodiscard]] const std::vector<Section>& Sections() const noexcept { return m_sections; }
    // The first section of that name, or nothing.
    [[nodiscard]] const Section* FindSection(std::string_view name) const;
    // The value of the first key of that name in the section, or nothing.
    [[nodiscard]] std::optional<std::string_view> Value(const Section& section, std::string_view key) const;
    [[nodiscard]] std::optional<std::string_view> Value(std::string_view section, std::string_view key) const;
    // The value read as a decimal integer: blanks, one sign and digits up to the first other
    // character; no digits give 0, a value beyond the int range is clamped. `missing` when the
    // key or section is missing.
    [[nodiscard]] int IntValue(std::string_view section, std::string_view key, int missing) const;

private:
    void Parse();

    std::string m_text;
    std::vector<Entry> m_entries;
    std::vector<Section> m_sections;
};

// Writes INI text with CR LF line ends. Values are written as given; a CR or LF inside one
// would end the line early, so each line break (CR LF, CR or LF) becomes one space.
class IniWriter {
public:
    void Section(std::string_view name);
    void Key(std::string_view key, std::string_view value);
    // key="value": the value between double quotes, nothing inside escaped.
    void QuotedKey(std::string_view key, std::string_view value);
    [[nodiscard]] const std::string& Text() const noexcept { return m_text; }
    [[nodiscard]] std::string TakeText() noexcept { return std::move(m_text); }
    void Reserve(size_t bytes) { m_text.reserve(bytes); }

private:
    void AppendValue(std::string_view value);

    std::string m_text;
};

// Parses a decimal integer the way the profile reader does (see IntValue).
[[nodiscard]] int ParseProfileInt(std::string_view text) noexcept;

}  // namespace zarvel
