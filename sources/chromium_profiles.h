#pragma once
// The browsers built on Chromium, where each keeps its user-data folder on Linux, and the
// profiles found there. A profile is named as the browser names it: `Local State` →
// profile.info_cache → <profile folder> → name.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zarvel {

// One place where a Chromium-family browser may keep its user data.
struct ChromiumInstall {
    std::string key;          // "chrome", "chromium", "brave", ...: the browser, whatever the packaging
    std::string packaging;    // "" for the browser's own package, "snap" or "flatpak"
    std::string browserName;  // "Google Chrome", "Brave", ...
    std::filesystem::path userDataFolder;

    // "brave", "chromium-snap": what picks this install on the command line.
    [[nodiscard]] std::string Selector() const;
    // "Brave", "Chromium (Snap)": the browser as the menu shows it.
    [[nodiscard]] std::string DisplayName() const;
};

// Every place searched, in order (whether it exists or not).
[[nodiscard]] std::vector<ChromiumInstall> ChromiumInstalls();

// A profile that holds a Bookmarks file.
struct ChromiumProfile {
    ChromiumInstall install;
    std::string folderName;   // "Default", "Profile 2"; "" when the store sits in the user-data folder itself (Opera)
    std::string displayName;  // the profile's name in the browser, else its folder name
    std::filesystem::path bookmarksFile;

    // "Google Chrome — Work": one line of the menu and of `--bookmarks list`.
    [[nodiscard]] std::string MenuText() const;
    // brave:Default, chrome:"Profile 2": what picks this profile with --bookmarks.
    [[nodiscard]] std::string Selector() const;
};

// `Local State` is a few kilobytes; anything past this is not a browser's file.
inline constexpr std::size_t kLocalStateByteLimit = std::size_t{16} << 20;

// The profile folder the browser last used (`Local State` → profile.last_used), or "Default"
// when there is no such text. A text that is not a plain folder name counts as none.
[[nodiscard]] std::string LastUsedChromiumProfile(const std::filesystem::path& userDataFolder);

// The profiles of one install that hold a Bookmarks file: those of `Local State` in its
// order, then profile folders on disk that it does not name.
[[nodiscard]] std::vector<ChromiumProfile> FindChromiumProfiles(const ChromiumInstall& install);

// Every profile of every install, in the order of ChromiumInstalls().
[[nodiscard]] std::vector<ChromiumProfile> FindAllChromiumProfiles();

// The profile a command-line selector names: "brave" (the profile the browser last used, else
// its first), "chrome:Profile 2" or "chrome:Work" (folder or profile name, ASCII case ignored),
// "chromium-snap". `known` is set when the browser part names a browser of the table.
[[nodiscard]] std::optional<ChromiumProfile> FindChromiumProfileBySelector(const std::string& selector, bool& known);

}  // namespace zarvel
