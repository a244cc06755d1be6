#pragma once
// Read-only access to a small INI file (an Internet shortcut, Firefox's profiles.ini), with
// the lookup rules of the Windows profile functions: section and key names are compared
// without regard to ASCII case, the first section of a name and the first key in it win,
// blanks around names and values are dropped and a value in matching quotes loses them.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarvel {

class IniText {
public:
    // Only this much of a file is read: real shortcut and profile files are a few hundred
    // bytes, and a huge file in their place must not fill the memory.
    static constexpr std::size_t kDefaultByteLimit = std::size_t{1} << 20;

    // Reads the regular file at `path` (at most `byteLimit` bytes). Empty when it cannot be read.
    [[nodiscard]] static IniText Load(const std::filesystem::path& path, std::size_t byteLimit = kDefaultByteLimit);
    [[nodiscard]] static IniText Parse(std::string_view text);

    [[nodiscard]] std::optional<std::string> GetString(std::string_view section, std::string_view key) const;
    // The leading decimal number of the value (0 when it has none), or `fallback` without the key.
    [[nodiscard]] int GetInt(std::string_view section, std::string_view key, int fallback) const;
    // Section names in the order they first appear.
    [[nodiscard]] std::vector<std::string> SectionNames() const;

private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> keys;
    };
    [[nodiscard]] const Section* FindSection(std::string_view name) const;

    std::vector<Section> m_sections;
};

}  // namespace zarvel
