#include "fix/bookmark_fixer.h"

#include <algorithm>
#include <system_error>

#include "fix/chromium_bookmarks_file.h"
#include "fix/firefox_places_store.h"
#include "fix/profile_in_use.h"
#include "fix/store_backups.h"
#include "platform/text.h"
#include "platform/whole_file.h"
#include "sources/chromium_profiles.h"
#include "sources/get_chromium_bookmarks.h"
#include "sources/get_firefox_favorites.h"
#include "store/replace_file.h"

namespace zarvel {

namespace {

FixTarget FirefoxTarget(const std::filesystem::path& places)
{
    FixTarget target;
    target.kind = FixStoreKind::Firefox;
    target.store = places;
    target.profileFolder = places.parent_path();
    target.lockFolder = target.profileFolder;
    const std::string folder = target.profileFolder.filename().string();
    target.name = "Firefox — " + folder;
    target.selector = "firefox:" + folder;
    return target;
}

FixTarget ChromiumTarget(const ChromiumProfile& profile)
{
    FixTarget target;
    target.kind = FixStoreKind::Chromium;
    target.store = profile.bookmarksFile;
    target.profileFolder = profile.bookmarksFile.parent_path();
    target.lockFolder = profile.install.userDataFolder;
    target.name = profile.MenuText();
    target.selector = profile.Selector();
    return target;
}

bool FileHolds(const std::filesystem::path& path, std::string_view needle)
{
    const std::optional<std::string> text = ReadWholeFile(path, std::size_t{8} << 20);
    return text && text->find(needle) != std::string::npos;
}

std::string BrowserOf(const FixTarget& target)
{
    return target.kind == FixStoreKind::Firefox ? "Firefox" : target.name.substr(0, target.name.find(" — "));
}

}  // namespace

std::vector<FixTarget> FixTargets()
{
    std::vector<FixTarget> targets;
    for (const std::filesystem::path& places : CGetFirefoxFavorites().GetProfileDatabases())
        targets.push_back(FirefoxTarget(places));
    for (const ChromiumProfile& profile : FindAllChromiumProfiles())
        targets.push_back(ChromiumTarget(profile));
    return targets;
}

std::optional<FixTarget> FindFixTarget(const std::string& selector, std::string& error)
{
    const std::string browser = AsciiLowerCopy(selector.substr(0, selector.find(':')));
    if (browser == "firefox") {
        const std::vector<std::filesystem::path> databases = CGetFirefoxFavorites().GetProfileDatabases();
        std::string profile = selector.find(':') == std::string::npos ? std::string() : selector.substr(selector.find(':') + 1);
        if (profile.size() >= 2 && profile.front() == '"' && profile.back() == '"')
            profile = profile.substr(1, profile.size() - 2);
        for (const std::filesystem::path& places : databases) {
            const std::string folder = places.parent_path().filename().string();
            const size_t dot = folder.find('.');
            if (profile.empty() || folder == profile || (dot != std::string::npos && folder.substr(dot + 1) == profile))
                return FirefoxTarget(places);
        }
        error = profile.empty() ? "no Firefox profile with bookmarks found"
                                : "no Firefox profile '" + profile + "' with bookmarks found";
        return std::nullopt;
    }
    bool known = false;
    const std::optional<ChromiumProfile> profile = FindChromiumProfileBySelector(selector, known);
    if (!profile) {
        error = known ? "no bookmarks of '" + selector + "' found"
                      : "'" + selector + "' names no browser whose bookmarks can be fixed (firefox, or a Chromium-family browser)";
        return std::nullopt;
    }
    return ChromiumTarget(*profile);
}

std::optional<FixStoreSnapshot> ReadFixStore(const FixTarget& target, std::string& error)
{
    FixStoreSnapshot snapshot;
    if (target.kind == FixStoreKind::Firefox) {
        std::optional<FirefoxPlacesRead> read = ReadFirefoxPlaces(target.store, error);
        if (!read)
            return std::nullopt;
        snapshot.bookmarks = std::move(read->bookmarks);
        snapshot.fingerprint = std::move(read->fingerprint);
        snapshot.syncSignedIn = read->syncSignedIn || FileHolds(target.profileFolder / "prefs.js", "services.sync.username");
        return snapshot;
    }
    std::optional<std::string> text = ReadWholeFile(target.store, kChromiumBookmarksByteLimit);
    if (!text) {
        error = "cannot read " + target.store.string();
        return std::nullopt;
    }
    ChromiumBookmarksFile file;
    if (!file.Load(*text, error))
        return std::nullopt;
    snapshot.bookmarks = file.Bookmarks();
    snapshot.chromiumText = std::move(*text);
    snapshot.fingerprint = snapshot.chromiumText;
    snapshot.syncSignedIn = snapshot.chromiumText.find("\"sync_metadata\"") != std::string::npos ||
                            FileHolds(target.profileFolder / "Preferences", "\"sync_first_setup_complete\"");
    return snapshot;
}

std::string BrowserRunningRefusal(const FixTarget& target)
{
    const std::string holder = target.kind == FixStoreKind::Firefox ? FirefoxProfileHolder(target.lockFolder)
                                                                    : ChromiumProfileHolder(target.lockFolder);
    if (holder.empty())
        return {};
    return BrowserOf(target) + " is running with the profile " + target.name + " (" + holder +
           "); close it first, then try again.";
}

std::string SyncWarning(const FixTarget& target)
{
    return "The profile " + target.name + " is signed in to sync: " + BrowserOf(target) +
           " will carry these changes to your other devices.";
}

FixResult ApplyBookmarkFix(const FixTarget& target, const FixStoreSnapshot& snapshot, const FixPlan& plan,
                           std::int64_t unixNow)
{
    FixResult result;
    if (plan.changes.empty()) {
        result.outcome = FixOutcome::Nothing;
        result.message = "no bookmark of " + target.name + " needs a change";
        return result;
    }
    if (std::string refusal = BrowserRunningRefusal(target); !refusal.empty()) {
        result.outcome = FixOutcome::BrowserRunning;
        result.message = std::move(refusal);
        return result;
    }
    std::string error;
    const std::optional<FixStoreSnapshot> now = ReadFixStore(target, error);
    if (!now || now->fingerprint != snapshot.fingerprint) {
        result.outcome = FixOutcome::StoreChanged;
        result.message = "the bookmarks of " + target.name + " changed since they were checked; nothing was written";
        return result;
    }
    const std::optional<std::filesystem::path> backup = MakeStoreBackup(target, snapshot, unixNow, error);
    if (!backup) {
        result.outcome = FixOutcome::BackupFailed;
        result.message = "cannot make a backup of " + target.store.string() + " (" + error + "); nothing was written";
        return result;
    }
    result.backup = *backup;

    if (target.kind == FixStoreKind::Firefox) {
        switch (ApplyFirefoxPlan(target.store, plan, snapshot.fingerprint, unixNow, error)) {
        case FirefoxApplyOutcome::Applied: result.outcome = FixOutcome::Applied; break;
        case FirefoxApplyOutcome::Changed:
            result.outcome = FixOutcome::StoreChanged;
            result.message = "the bookmarks of " + target.name + " changed since they were checked; nothing was written";
            return result;
        case FirefoxApplyOutcome::Failed:
            result.outcome = FixOutcome::Failed;
            result.message = "cannot change the bookmarks of " + target.name + ": " + error + "; nothing was written";
            return result;
        }
    } else {
        ChromiumBookmarksFile file;
        std::optional<std::string> text;
        if (file.Load(snapshot.chromiumText, error))
            text = file.Apply(plan, unixNow, error);
        // The last look before the rename: a browser started meanwhile may have written.
        const std::optional<std::string> current = ReadWholeFile(target.store, kChromiumBookmarksByteLimit);
        if (!current || *current != snapshot.chromiumText) {
            result.outcome = FixOutcome::StoreChanged;
            result.message = "the bookmarks of " + target.name + " changed since they were checked; nothing was written";
            return result;
        }
        std::error_code writeError;
        if (!text || !WriteFileReplacing(target.store, *text, &writeError)) {
            result.outcome = FixOutcome::Failed;
            result.message = "cannot write " + target.store.string() + ": " + (text ? writeError.message() : error) +
                             "; nothing was written";
            return result;
        }
        result.outcome = FixOutcome::Applied;
    }
    result.message = "changed the bookmarks of " + target.name + " (" + std::to_string(plan.moves) + " moved, " +
                     std::to_string(plan.deletions) + " deleted, " + std::to_string(plan.replacements) +
                     " replaced); backup: " + result.backup.string();
    return result;
}

}  // namespace zarvel
