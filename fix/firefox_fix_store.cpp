/*
 * Finds Firefox profiles and passes the work on each one's places database to the functions of
 * firefox_places_store. A target comes from Targets or Find; Snapshot reads its bookmarks together
 * with a fingerprint of them. Apply hands that fingerprint back, so a database that changed since
 * the snapshot is reported as changed and not written. WriteBackup holds its copy against the same
 * fingerprint, so both need the snapshot the plan was made from. Nothing is kept here between
 * calls: target and snapshot carry the state.
 */
#include "fix/firefox_fix_store.h"

#include "fix/firefox_places_store.h"
#include "fix/profile_in_use.h"
#include "platform/text.h"
#include "sources/get_firefox_favorites.h"

namespace zarvel {

namespace {

// The selector uses the full folder name, so Find accepts it back: a database in folder
// "ab12.work" gives "firefox:ab12.work".
FixTarget TargetOf(const std::filesystem::path& places)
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

}  // namespace

std::vector<FixTarget> FirefoxFixStore::Targets() const
{
    std::vector<FixTarget> targets;
    for (const std::filesystem::path& places : CGetFirefoxFavorites().GetProfileDatabases())
        targets.push_back(TargetOf(places));
    return targets;
}

// When `known` comes back false, `error` is left alone: the selector names another browser. When
// `known` is true and nothing is returned, `error` says which profile was not found.
std::optional<FixTarget> FirefoxFixStore::Find(const std::string& selector, bool& known, std::string& error) const
{
    const size_t colon = selector.find(':');
    known = AsciiLowerCopy(selector.substr(0, colon)) == "firefox";
    if (!known)
        return std::nullopt;
    std::string profile = colon == std::string::npos ? std::string() : selector.substr(colon + 1);
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    if (profile.size() >= 2 && profile.front() == '"' && profile.back() == '"')
        profile = profile.substr(1, profile.size() - 2);
    // A profile folder is "<random>.<name>": either names it.
    for (const std::filesystem::path& places : CGetFirefoxFavorites().GetProfileDatabases()) {
        const std::string folder = places.parent_path().filename().string();
        const size_t dot = folder.find('.');
        // An empty name, from "firefox" or "firefox:", takes the first database listed. Otherwise
        // "work" matches folder "ab12.work", and the first match wins if two folders end alike.
        if (profile.empty() || folder == profile || (dot != std::string::npos && folder.substr(dot + 1) == profile))
            return TargetOf(places);
    }
    error = profile.empty() ? "no Firefox profile with bookmarks found"
                            : "no Firefox profile '" + profile + "' with bookmarks found";
    return std::nullopt;
}

std::optional<FixStoreSnapshot> FirefoxFixStore::Snapshot(const FixTarget& target, std::string& error) const
{
    std::optional<FirefoxPlacesRead> read = ReadFirefoxPlaces(target.store, error);
    if (!read)
        return std::nullopt;
    FixStoreSnapshot snapshot;
    snapshot.bookmarks = std::move(read->bookmarks);
    snapshot.fingerprint = std::move(read->fingerprint);
    // The bookmarks show an account only once one of them has been synced; the preference is
    // looked up when none has.
    snapshot.syncSignedIn = read->syncSignedIn || FileHoldsText(target.profileFolder / "prefs.js", "services.sync.username");
    return snapshot;
}

StoreWrite FirefoxFixStore::Apply(const FixTarget& target, const FixStoreSnapshot& snapshot, const FixPlan& plan,
                                  std::int64_t unixNow, std::string& reason) const
{
    std::string error;
    switch (ApplyFirefoxPlan(target.store, plan, snapshot.fingerprint, unixNow, error)) {
    // Only Failed leaves the switch and fills `reason`; Changed is an answer of its own.
    case FirefoxApplyOutcome::Applied: return StoreWrite::Written;
    case FirefoxApplyOutcome::Changed: return StoreWrite::Changed;
    case FirefoxApplyOutcome::Failed: break;
    }
    reason = "cannot change the bookmarks of " + target.name + ": " + error;
    return StoreWrite::Failed;
}

bool FirefoxFixStore::WriteBackup(const FixTarget& target, const FixStoreSnapshot& snapshot,
                                  const std::filesystem::path& partial, std::string& error) const
{
    if (!BackUpSqliteDatabase(target.store, partial, error))
        return false;
    std::string readError;
    const std::optional<FirefoxPlacesRead> copy = ReadCheckedFirefoxPlaces(partial, readError);
    if (!copy) {
        error = "the copy is not whole: " + readError;
        return false;
    }
    // A bookmark edited between the snapshot and the copy makes the two differ, even though the
    // copy itself is sound.
    if (copy->fingerprint != snapshot.fingerprint) {
        error = "the copy does not hold the bookmarks that were checked";
        return false;
    }
    return true;
}

BackupCheck FirefoxFixStore::CheckBackup(const std::filesystem::path& file) const
{
    BackupCheck check;
    std::string error;
    const std::optional<FirefoxPlacesRead> read = ReadCheckedFirefoxPlaces(file, error);
    if (!read) {
        check.problem = error;
        return check;
    }
    check.bookmarks = static_cast<int>(read->bookmarks.size());
    check.complete = true;
    return check;
}

bool FirefoxFixStore::Restore(const FixTarget& target, const std::filesystem::path& backup, std::string& error) const
{
    // This puts back the whole database, history included, not just the bookmarks.
    return RestoreSqliteDatabase(backup, target.store, error);
}

std::string FirefoxFixStore::Holder(const FixTarget& target) const
{
    return FirefoxProfileHolder(target.lockFolder);
}

std::string FirefoxFixStore::BrowserName(const FixTarget&) const
{
    return "Firefox";
}

}  // namespace zarvel
