/*
 * Finds the profiles of Chromium-based browsers and turns selectors into profiles. The browser
 * table is expanded into possible installs, one for each packaging, and each install's folder is
 * searched for profiles that have a Bookmarks file, using the browser's `Local State` file first
 * and the folder's contents second. The order of the table, of the packagings and of the profiles
 * matters throughout, because a selector takes the first match. Nothing is cached, so each call
 * sees the disk as it is.
 */
#include "sources/chromium_profiles.h"

#include <algorithm>
#include <system_error>

#include "platform/json_value.h"
#include "platform/text.h"
#include "sources/browser_locations.h"

namespace zarvel {

namespace {

// One browser and the folder names of its user data.
struct ChromiumBrowser {
    // Must be lower case, since selectors are lowered before they are compared with it.
    const char* key;
    const char* name;
    const char* configPath;   // below $XDG_CONFIG_HOME (and below .config of a Snap home)
    const char* snapName;     // the snap, or null when there is none
    const char* flatpakId;    // the Flatpak application id, or null when there is none
};

// Row order is search order and also the order in which profiles are listed.
constexpr ChromiumBrowser kBrowsers[] = {
    {"chrome", "Google Chrome", "google-chrome", nullptr, "com.google.Chrome"},
    {"chrome-beta", "Google Chrome Beta", "google-chrome-beta", nullptr, nullptr},
    {"chrome-unstable", "Google Chrome Unstable", "google-chrome-unstable", nullptr, "com.google.ChromeDev"},
    {"chromium", "Chromium", "chromium", "chromium", "org.chromium.Chromium"},
    {"brave", "Brave", "BraveSoftware/Brave-Browser", "brave", "com.brave.Browser"},
    {"vivaldi", "Vivaldi", "vivaldi", "vivaldi", "com.vivaldi.Vivaldi"},
    {"edge", "Microsoft Edge", "microsoft-edge", nullptr, "com.microsoft.Edge"},
    {"edge-beta", "Microsoft Edge Beta", "microsoft-edge-beta", nullptr, nullptr},
    {"edge-dev", "Microsoft Edge Dev", "microsoft-edge-dev", nullptr, nullptr},
    {"opera", "Opera", "opera", "opera", "com.opera.Opera"},
    {"opera-beta", "Opera Beta", "opera-beta", nullptr, nullptr},
    {"opera-developer", "Opera Developer", "opera-developer", nullptr, nullptr},
    {"yandex", "Yandex Browser", "yandex-browser", nullptr, nullptr},
    {"yandex-beta", "Yandex Browser Beta", "yandex-browser-beta", nullptr, nullptr},
};

// A profile folder name from a browser file must stay one folder below the user-data folder.
bool IsPlainFolderName(const std::string& name)
{
    // A slash or ".." could lead out of the user-data folder, and joining an absolute name to a
    // path would replace the path altogether.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

bool IsRegularFile(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

const JsonValue* ProfileSection(const std::optional<JsonValue>& localState)
{
    return localState ? localState->Find("profile") : nullptr;
}

// Wraps a name with blanks or quotes in double quotes, so that `Profile 2` becomes `"Profile 2"`.
// FindChromiumProfileBySelector removes one outer pair again, so quotes inside the name survive
// the round trip.
std::string Quoted(const std::string& text)
{
    return text.find_first_of(" \t\"'") == std::string::npos ? text : "\"" + text + "\"";
}

}  // namespace

std::string ChromiumInstall::Selector() const
{
    // A plain install gives "brave", its snap "brave-snap". The plain form also matches the
    // packaged installs when it is looked up.
    return packaging.empty() ? key : key + "-" + packaging;
}

std::string ChromiumInstall::DisplayName() const
{
    if (packaging == "snap")
        return browserName + " (Snap)";
    if (packaging == "flatpak")
        return browserName + " (Flatpak)";
    return browserName;
}

std::string ChromiumProfile::MenuText() const
{
    return install.DisplayName() + " — " + displayName;
}

std::string ChromiumProfile::Selector() const
{
    // A profile kept in the user-data folder itself has no folder name, so its display name stands
    // in, as in "opera:Default"; the lookup accepts either name.
    return install.Selector() + ":" + Quoted(folderName.empty() ? displayName : folderName);
}

// Lists every place an install could keep its data, whether or not it exists. The unpackaged
// install comes before the snap and the Flatpak of the same browser, so a selector without a
// packaging tries it first.
std::vector<ChromiumInstall> ChromiumInstalls()
{
    const std::filesystem::path home = HomeFolder();
    const std::filesystem::path config = ConfigFolder();
    if (home.empty())
        return {};
    std::vector<ChromiumInstall> installs;
    for (const ChromiumBrowser& browser : kBrowsers) {
        installs.push_back({browser.key, "", browser.name, config / browser.configPath});
        if (browser.snapName != nullptr) {
            // Chromium's snap keeps its profiles in the snap's common folder; other snaps use
            // the .config folder of the snap's own home.
            const std::filesystem::path snap = home / "snap" / browser.snapName;
            installs.push_back({browser.key, "snap", browser.name,
                                std::string_view(browser.key) == "chromium" ? snap / "common" / "chromium"
                                                                            : snap / "current" / ".config" / browser.configPath});
        }
        if (browser.flatpakId != nullptr)
            installs.push_back({browser.key, "flatpak", browser.name,
                                home / ".var" / "app" / browser.flatpakId / "config" / browser.configPath});
    }
    return installs;
}

// Falls back to "Default" when `Local State` is missing, cannot be parsed, or names something that
// is not a plain folder name. The result is a name only; the folder may not exist.
std::string LastUsedChromiumProfile(const std::filesystem::path& userDataFolder)
{
    const std::optional<JsonValue> state = LoadJsonFile(userDataFolder / "Local State", kLocalStateByteLimit);
    if (const JsonValue* profile = ProfileSection(state)) {
        const std::string lastUsed = profile->StringMember("last_used");
        if (IsPlainFolderName(lastUsed))
            return lastUsed;
    }
    return "Default";
}

// Collects profiles from three sources through `add`, which keeps the first entry for a folder
// name. `Local State` has to come first because it holds the names the user sees; the later
// sources can offer only the folder name or "Default".
std::vector<ChromiumProfile> FindChromiumProfiles(const ChromiumInstall& install)
{
    std::vector<ChromiumProfile> profiles;
    const auto add = [&](const std::string& folderName, const std::string& displayName) {
        if (std::any_of(profiles.begin(), profiles.end(),
                        [&](const ChromiumProfile& known) { return known.folderName == folderName; }))
            return;
        std::filesystem::path file = folderName.empty() ? install.userDataFolder / "Bookmarks"
                                                        : install.userDataFolder / folderName / "Bookmarks";
        // A profile without a Bookmarks file is left out, so every profile returned had one when
        // it was looked at.
        if (!IsRegularFile(file))
            return;
        profiles.push_back({install, folderName, displayName.empty() ? folderName : displayName, std::move(file)});
    };

    const std::optional<JsonValue> state = LoadJsonFile(install.userDataFolder / "Local State", kLocalStateByteLimit);
    if (const JsonValue* profile = ProfileSection(state)) {
        if (const JsonValue* cache = profile->Find("info_cache")) {
            for (const auto& [folderName, info] : cache->members())
                if (IsPlainFolderName(folderName))
                    add(folderName, ToValidUtf8(info.StringMember("name")));
        }
    }

    // Profiles that `Local State` does not name (or no `Local State` at all), in name order.
    std::vector<std::string> onDisk;
    // The error_code forms keep a missing folder from throwing: the loop does not start, or it
    // ends at the first error and keeps the names found so far.
    std::error_code error;
    for (std::filesystem::directory_iterator it(install.userDataFolder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name == "Default" || name.starts_with("Profile "))
            onDisk.push_back(name);
    }
    // "Default" comes first and the rest follow in character order, so "Profile 10" stands before
    // "Profile 2". Testing for "Default" on both sides keeps the ordering consistent when the two
    // names are equal.
    std::sort(onDisk.begin(), onDisk.end(), [](const std::string& a, const std::string& b) {
        return (a == "Default") != (b == "Default") ? a == "Default" : a < b;
    });
    for (const std::string& name : onDisk)
        add(name, name);
    // Opera keeps its main profile in the user-data folder itself.
    add("", "Default");
    return profiles;
}

std::vector<ChromiumProfile> FindAllChromiumProfiles()
{
    std::vector<ChromiumProfile> all;
    for (const ChromiumInstall& install : ChromiumInstalls()) {
        std::vector<ChromiumProfile> profiles = FindChromiumProfiles(install);
        all.insert(all.end(), std::make_move_iterator(profiles.begin()), std::make_move_iterator(profiles.end()));
    }
    return all;
}

// Takes "browser" or "browser:profile" and returns the first match in install order. `known` tells
// whether the browser part matched an install, so a caller can tell an unknown browser from one
// without a matching profile.
std::optional<ChromiumProfile> FindChromiumProfileBySelector(const std::string& selector, bool& known)
{
    known = false;
    const size_t colon = selector.find(':');
    const std::string browser = AsciiLowerCopy(selector.substr(0, colon));
    std::string wanted = colon == std::string::npos ? std::string() : selector.substr(colon + 1);
    // After this, `brave:"Profile 2"` and `brave:Profile 2` ask for the same profile, and
    // `brave:""` is the same as plain `brave`.
    if (wanted.size() >= 2 && wanted.front() == '"' && wanted.back() == '"')
        wanted = wanted.substr(1, wanted.size() - 2);

    for (const ChromiumInstall& install : ChromiumInstalls()) {
        // "chromium" covers every packaging of Chromium; "chromium-snap" only the snap.
        if (browser != install.key && browser != install.Selector())
            continue;
        // Set before any profile is looked for, so a browser from the table counts as known even
        // when it is not installed.
        known = true;
        std::vector<ChromiumProfile> profiles = FindChromiumProfiles(install);
        if (profiles.empty())
            continue;
        // Without a profile name, the first install that has profiles decides and later ones are
        // not tried. Its last-used profile is preferred; if that has no Bookmarks file, or the
        // main profile lies in the user-data folder itself, the first profile found is taken.
        if (wanted.empty()) {
            const std::string lastUsed = LastUsedChromiumProfile(install.userDataFolder);
            const auto last = std::find_if(profiles.begin(), profiles.end(),
                                           [&](const ChromiumProfile& p) { return p.folderName == lastUsed; });
            return last != profiles.end() ? *last : profiles.front();
        }
        // The folder name must match exactly, while the display name may differ in ASCII case.
        // When nothing matches here, the next install of the browser is searched.
        for (const ChromiumProfile& profile : profiles)
            if (profile.folderName == wanted || EqualsIgnoreAsciiCase(profile.displayName, wanted))
                return profile;
    }
    return std::nullopt;
}

}  // namespace zarvel
