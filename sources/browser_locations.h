#pragma once
// Where the browsers keep the current user's bookmark stores on this system.
//
// Everything is found below the user's home folder. Tests point the readers at fixture folders
// with SetHomeFolderOverride; the program itself never sets it.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zarvel {

// The user's home folder: the override when one is set, else $HOME, else the password
// database's entry for the user. Empty when none can be found.
[[nodiscard]] std::filesystem::path HomeFolder();

// The login name: $USER, else the password database's entry. Empty when none can be found.
[[nodiscard]] std::string CurrentUserName();

// For tests only: makes every location below come from `home` (no override with nullopt).
// With an override, $XDG_CONFIG_HOME is ignored too, so nothing outside `home` is looked at.
void SetHomeFolderOverride(std::optional<std::filesystem::path> home);

// ~/.mozilla/firefox, the folder that holds profiles.ini.
[[nodiscard]] std::filesystem::path FirefoxFolder();

// The Bookmarks files of Google Chrome and of Chromium, in the order they are tried.
[[nodiscard]] std::vector<std::filesystem::path> ChromeBookmarkFiles();

// Opera's (classic) bookmark files, in the order they are tried.
[[nodiscard]] std::vector<std::filesystem::path> OperaBookmarkFiles();

// The Internet Explorer favorites folder of the Wine prefix ~/.wine.
[[nodiscard]] std::filesystem::path WineFavoritesFolder();

}  // namespace zarvel
