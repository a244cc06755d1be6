/*
 * Builds the paths under which browser bookmarks are looked for, starting from the home folder.
 * That folder comes from the override, the environment or the password database, and the list
 * functions derive their paths from it on every call, so a changed override takes effect at once.
 * Except for Chrome's last-used profile, which is read from a file, paths are put together without
 * looking at the disk, so callers must test whether they exist.
 */
#include "sources/browser_locations.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "sources/chromium_profiles.h"

namespace zarvel {

namespace {

// Guards g_homeOverride; readers take a copy under the lock and use it after the lock is released.
std::mutex g_overrideMutex;
std::optional<std::filesystem::path> g_homeOverride;

std::optional<std::filesystem::path> HomeOverride()
{
    std::lock_guard lock(g_overrideMutex);
    return g_homeOverride;
}

// An unset variable and an empty one both give an empty string.
std::string EnvironmentText(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// The password database's entry of the current user, or nothing.
struct PasswordEntry {
    std::string home;
    std::string name;
};

std::optional<PasswordEntry> LookUpPasswordEntry()
{
    // sysconf returns -1 when the system sets no limit; 16384 bytes are used then.
    long sizeHint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(sizeHint > 0 ? static_cast<size_t>(sizeHint) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return std::nullopt;
    // The entry's pointers point into `buffer`, which dies with this function, so the texts are
    // copied into strings.
    return PasswordEntry{found->pw_dir != nullptr ? found->pw_dir : "",
                         found->pw_name != nullptr ? found->pw_name : ""};
}

}  // namespace

std::filesystem::path ConfigFolder()
{
    if (!HomeOverride()) {
        // Chrome and Chromium follow the XDG base-directory rule for their profile folder.
        const std::filesystem::path xdg = EnvironmentText("XDG_CONFIG_HOME");
        // A relative value is ignored, as the XDG rule demands; an empty one counts as relative
        // too.
        if (xdg.is_absolute())
            return xdg;
    }
    const std::filesystem::path home = HomeFolder();
    return home.empty() ? home : home / ".config";
}

void SetHomeFolderOverride(std::optional<std::filesystem::path> home)
{
    std::lock_guard lock(g_overrideMutex);
    g_homeOverride = std::move(home);
}

std::filesystem::path HomeFolder()
{
    if (auto home = HomeOverride())
        return *home;
    const std::filesystem::path fromEnvironment = EnvironmentText("HOME");
    if (fromEnvironment.is_absolute())
        return fromEnvironment;
    if (auto entry = LookUpPasswordEntry())
        return entry->home;
    return {};
}

std::string CurrentUserName()
{
    std::string name = EnvironmentText("USER");
    // The name becomes a single folder name in the Wine path, so a value that would climb up or
    // add levels is passed over for the password database's entry.
    if (!name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos)
        return name;
    if (auto entry = LookUpPasswordEntry())
        return entry->name;
    return {};
}

// Without a home folder the list is empty, even when $XDG_CONFIG_HOME is set.
std::vector<std::filesystem::path> FirefoxFolders()
{
    const std::filesystem::path home = HomeFolder();
    if (home.empty())
        return {};
    std::vector<std::filesystem::path> folders = {
        home / ".mozilla" / "firefox",
        ConfigFolder() / "mozilla" / "firefox",
        home / "snap" / "firefox" / "common" / ".mozilla" / "firefox",
        home / ".var" / "app" / "org.mozilla.firefox" / ".mozilla" / "firefox",
    };
    // $XDG_CONFIG_HOME may point at ~ itself; a folder is searched once.
    std::vector<std::filesystem::path> unique;
    for (std::filesystem::path& folder : folders)
        if (std::find(unique.begin(), unique.end(), folder) == unique.end())
            unique.push_back(std::move(folder));
    return unique;
}

std::vector<std::filesystem::path> ChromeUserDataFolders()
{
    std::vector<std::filesystem::path> folders;
    // The comparison is on the key alone, so Snap and Flatpak installs are included and the beta
    // and unstable channels are not.
    for (const ChromiumInstall& install : ChromiumInstalls())
        if (install.key == "chrome" || install.key == "chromium")
            folders.push_back(install.userDataFolder);
    return folders;
}

std::vector<std::filesystem::path> ChromeBookmarkFiles()
{
    std::vector<std::filesystem::path> files;
    for (const std::filesystem::path& folder : ChromeUserDataFolders()) {
        const std::string lastUsed = LastUsedChromiumProfile(folder);
        // A last-used "Profile 2" gives Profile 2/Bookmarks and then Default/Bookmarks; a
        // last-used "Default" is listed just once.
        if (lastUsed != "Default")
            files.push_back(folder / lastUsed / "Bookmarks");
        files.push_back(folder / "Default" / "Bookmarks");
    }
    return files;
}

std::vector<std::filesystem::path> OperaBookmarkFiles()
{
    const std::filesystem::path home = HomeFolder();
    if (home.empty())
        return {};
    return {home / ".opera" / "opera6.adr", home / ".opera" / "bookmarks.adr"};
}

// Empty when either part is unknown, so that no path with a missing user level is returned.
std::filesystem::path WineFavoritesFolder()
{
    const std::filesystem::path home = HomeFolder();
    const std::string user = CurrentUserName();
    if (home.empty() || user.empty())
        return {};
    return home / ".wine" / "drive_c" / "users" / user / "Favorites";
}

}  // namespace zarvel
