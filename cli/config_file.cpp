/*
 * Locates the TOML config file and turns it into a flat list of option settings, each with the
 * place it came from. ReadConfigFile adds only the loading and the size limit; ReadConfigText
 * parses, looks each key up in the option table, checks the value's type and rewrites it as
 * command-line text. The first mistake ends the reading, with no partial list. Parsing loses the
 * order of the file, so settings are gathered with their line numbers and sorted at the end.
 */
#include "cli/config_file.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cstdlib>

#include "platform/whole_file.h"

namespace zarvel::cli {

namespace {

// A config file is a few lines; anything far larger is not one.
constexpr std::uintmax_t kMostConfigBytes = 1024 * 1024;

struct Placed {
    ConfigSetting setting;
    // The line of the key, even for array elements on later lines, so the elements of one array
    // tie and the stable sort leaves them in order.
    std::uint32_t line = 0;
};

std::string Place(const std::string& fileName, const toml::source_region& source)
{
    return fileName + ":" + std::to_string(source.begin.line);
}

// Completes the sentence "key '...' takes ..." in a type error.
std::string_view TypeWanted(OptionValue value) noexcept
{
    switch (value) {
    case OptionValue::None:
        return "true or false";
    case OptionValue::Number:
        return "a whole number";
    case OptionValue::Text:
        return "a string";
    case OptionValue::TextList:
        return "a string or an array of strings";
    }
    return "";
}

// The node's value in the option's command-line form; nothing for a node of the wrong type.
std::optional<std::string> TextOf(const toml::node& node, OptionValue value)
{
    switch (value) {
    case OptionValue::None:
        return std::nullopt;  // switches are read by the caller
    case OptionValue::Number:
        // No conversion between types: 8.0 or "8" in quotes is not an integer node and ends as a
        // type error. The range is not checked here, so -5 passes as "-5".
        if (const auto* number = node.as_integer())
            return std::to_string(number->get());
        return std::nullopt;
    case OptionValue::Text:
    case OptionValue::TextList:
        if (const auto* text = node.as_string())
            return text->get();
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

// A named file is returned without a look at whether it exists, so a mistyped name ends in a read
// error and not in a silent fall back to another file.
std::optional<std::filesystem::path> FindConfigFile(const std::optional<std::string>& named)
{
    if (named)
        return std::filesystem::path(*named);
    // With an error code, exists() does not throw; a path that cannot be examined counts as absent
    // and the search goes on.
    std::error_code ignored;
    const std::filesystem::path here = "zarvel-check.toml";
    if (std::filesystem::exists(here, ignored))
        return here;
    std::filesystem::path folder;
    // An empty HOME counts as unset; otherwise the folder would become a ".config" relative to the
    // working directory.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/')
        folder = xdg;
    else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
        folder = std::filesystem::path(home) / ".config";
    else
        return std::nullopt;
    const std::filesystem::path user = folder / "zarvel" / "zarvel-check.toml";
    if (std::filesystem::exists(user, ignored))
        return user;
    return std::nullopt;
}

std::optional<std::vector<ConfigSetting>> ReadConfigFile(const std::filesystem::path& file, std::string& error)
{
    const std::string name = file.string();
    WholeFileFailure failure = WholeFileFailure::None;
    const std::optional<std::string> text = ReadWholeFile(file, kMostConfigBytes, &failure);
    if (!text) {
        error = name + ": " +
                (failure == WholeFileFailure::TooLarge ? "too large for a config file" : "cannot read the config file");
        return std::nullopt;
    }
    return ReadConfigText(*text, name, error);
}

std::optional<std::vector<ConfigSetting>> ReadConfigText(std::string_view text, const std::string& fileName,
                                                         std::string& error)
{
    toml::table table;
    try {
        table = toml::parse(text, fileName);
    } catch (const toml::parse_error& parseError) {
        // Only a parse_error carries a line and column, so it has its own handler ahead of the
        // general one.
        const toml::source_region& source = parseError.source();
        error = fileName + ":" + std::to_string(source.begin.line) + ":" + std::to_string(source.begin.column) +
                ": " + std::string(parseError.description());
        return std::nullopt;
    } catch (...) {
        error = fileName + ": cannot read the config file";
        return std::nullopt;
    }

    std::vector<Placed> placed;
    // The table iterates by key name, so of several mistakes the one reported is the first by
    // name, not the first in the file.
    for (const auto& [key, node] : table) {
        const std::string name(key.str());
        const std::string place = Place(fileName, key.source());
        const OptionSpec* option = FindOption(name);
        if (option == nullptr) {
            error = place + ": unknown key '" + name + "'";
            return std::nullopt;
        }
        if (option->place == OptionPlace::CommandLineOnly) {
            error = place + ": key '" + name + "' is for the command line only";
            return std::nullopt;
        }
        // Takes the node to blame, so a wrong element in a long array is reported at its own line
        // and not at the key's.
        const auto wrongType = [&](const toml::node& where) {
            error = Place(fileName, where.source()) + ": key '" + name + "' takes " +
                    std::string(TypeWanted(option->value));
            return std::nullopt;
        };
        const std::uint32_t line = key.source().begin.line;
        // A switch set to false adds no setting, just as if the key were left out; one set to true
        // is passed on with an empty value.
        if (option->value == OptionValue::None) {
            const auto* on = node.as_boolean();
            if (on == nullptr)
                return wrongType(node);
            if (on->get())
                placed.push_back({{name, "", place}, line});
            continue;
        }
        // Each element becomes a setting of its own: exclude = ["a", "b"] gives two settings named
        // exclude, and an empty array gives none. An array for any other option falls through to
        // TextOf, which finds no fitting value and so yields a type error.
        if (const auto* array = node.as_array(); array != nullptr && option->value == OptionValue::TextList) {
            for (const toml::node& element : *array) {
                const std::optional<std::string> value = TextOf(element, option->value);
                if (!value)
                    return wrongType(element);
                placed.push_back({{name, *value, Place(fileName, element.source())}, line});
            }
            continue;
        }
        const std::optional<std::string> value = TextOf(node, option->value);
        if (!value)
            return wrongType(node);
        placed.push_back({{name, *value, place}, line});
    }
    // The table is ordered by key; the settings keep the order of the file, so that its link
    // sources are read in the order written.
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.line < b.line; });
    std::vector<ConfigSetting> settings;
    settings.reserve(placed.size());
    for (Placed& entry : placed)
        settings.push_back(std::move(entry.setting));
    return settings;
}

}  // namespace zarvel::cli
