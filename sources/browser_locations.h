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

// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config. Empty without a home folder.
[[nodiscard]] std::filesystem::path ConfigFolder();

// Every folder that may hold Firefox's profiles.ini, in the order searched: the classic
// ~/.mozilla/firefox, $XDG_CONFIG_HOME/mozilla/firefox of current versions, the Snap and the
// Flatpak homes. Firefox ESR uses the same folders.
[[nodiscard]] std::vector<std::filesystem::path> FirefoxFolders();

// The user-data folders of Google Chrome and of Chromium (deb, Snap, Flatpak), in the order
// they are tried.
[[nodiscard]] std::vector<std::filesystem::path> ChromeUserDataFolders();

// The Bookmarks files of Google Chrome and of Chromium, in the order they are tried: for each
// user-data folder the profile the browser last used (`Local State`), then "Default".
[[nodiscard]] std::vector<std::filesystem::path> ChromeBookmarkFiles();

// Opera's (classic) bookmark files, in the order they are tried.
[[nodiscard]] std::vector<std::filesystem::path> OperaBookmarkFiles();

// The Internet Explorer favorites folder of the Wine prefix ~/.wine.
[[nodiscard]] std::filesystem::path WineFavoritesFolder();

}  // namespace zarvel
