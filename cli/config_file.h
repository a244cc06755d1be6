#pragma once
// zarvel-check's config file: TOML, one key per long option (see cli/options.h), read before
// the command line, which wins over it.
//
//     # zarvel-check.toml
//     jobs = 8
//     strict = true
//     exclude = ["^https?://ads\\.", "/logout"]
//     header = "X-Team: web"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"

namespace zarvel::cli {

// The config file to read: `named` (--config) as given; without it ./zarvel-check.toml, then
// $XDG_CONFIG_HOME/zarvel/zarvel-check.toml ($HOME/.config when XDG_CONFIG_HOME is unset or
// not absolute), the first that exists. Nothing when there is none.
[[nodiscard]] std::optional<std::filesystem::path> FindConfigFile(const std::optional<std::string>& named);

// The settings of a config file in the order they stand. Nothing, with `error` naming the file,
// the line and the key, when the file cannot be read, is no TOML, has a key that is no option,
// or a value of the wrong type. A value is never quoted in an error.
[[nodiscard]] std::optional<std::vector<ConfigSetting>> ReadConfigFile(const std::filesystem::path& file,
                                                                       std::string& error);
// The same for a file's text; `fileName` names it in errors and places.
[[nodiscard]] std::optional<std::vector<ConfigSetting>> ReadConfigText(std::string_view text,
                                                                       const std::string& fileName,
                                                                       std::string& error);

}  // namespace zarvel::cli
