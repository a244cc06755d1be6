/*
 * Connects the generic fix steps to one Chromium-family bookmarks file. Targets and Find turn
 * browser profiles into targets, and Snapshot reads the file and keeps its whole text. That text
 * is the reference for the later steps: WriteBackup saves it, and Apply builds the new file from
 * it and writes only if the store still equals it. CheckBackup puts a saved file through the same
 * test as WriteBackup, and Restore copies one back over the store.
 */
#include "fix/chromium_fix_store.h"

#include <system_error>

#include "fix/chromium_bookmarks_file.h"
#include "fix/profile_in_use.h"
#include "platform/whole_file.h"
#include "sources/chromium_profiles.h"
#include "sources/get_chromium_bookmarks.h"
#include "store/replace_file.h"

namespace zarvel {

namespace {

// The lock folder is the browser's user data folder, not the profile's own, so profiles in one
// such folder share it.
FixTarget TargetOf(const ChromiumProfile& profile)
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

// Empty when the text is a bookmark file as the browser writes it, else what is wrong.
std::string CheckText(const std::string& text, int& bookmarks)
{
    // `bookmarks` is set only when all checks pass; on a problem it keeps the caller's value.
    std::string error;
    ChromiumBookmarksFile file;
    if (text.empty())
        return "the file is empty";
    if (!file.Load(text, error))
        return error;
    if (!file.ChecksumMatches())
        return "its checksum does not match its bookmarks";
    bookmarks = static_cast<int>(file.Bookmarks().size());
    return {};
}

}  // namespace

std::vector<FixTarget> ChromiumFixStore::Targets() const
{
    std::vector<FixTarget> targets;
    for (const ChromiumProfile& profile : FindAllChromiumProfiles())
        targets.push_back(TargetOf(profile));
    return targets;
}

// When the selector is not known here, `error` is left untouched, so the caller can tell that case
// from a known selector without bookmarks.
std::optional<FixTarget> ChromiumFixStore::Find(const std::string& selector, bool& known, std::string& error) const
{
    const std::optional<ChromiumProfile> profile = FindChromiumProfileBySelector(selector, known);
    if (!profile) {
        if (known)
            error = "no bookmarks of '" + selector + "' found";
        return std::nullopt;
    }
    return TargetOf(*profile);
}

std::optional<FixStoreSnapshot> ChromiumFixStore::Snapshot(const FixTarget& target, std::string& error) const
{
    std::optional<std::string> text = ReadWholeFile(target.store, kChromiumBookmarksByteLimit);
    if (!text) {
        error = "cannot read " + target.store.string();
        return std::nullopt;
    }
    ChromiumBookmarksFile file;
    if (!file.Load(*text, error))
        return std::nullopt;
    FixStoreSnapshot snapshot;
    snapshot.bookmarks = file.Bookmarks();
    snapshot.chromiumText = std::move(*text);
    // The fingerprint is the full text, not a hash, so any changed byte shows.
    snapshot.fingerprint = snapshot.chromiumText;
    // Either sign is enough: sync data in the bookmarks file, or the setup key in the profile's
    // Preferences. Both are plain text searches, so only the key's presence counts, not its value.
    snapshot.syncSignedIn = snapshot.chromiumText.find("\"sync_metadata\"") != std::string::npos ||
                            FileHoldsText(target.profileFolder / "Preferences", "\"sync_first_setup_complete\"");
    return snapshot;
}

// The new text is computed before the store is read again, which keeps the time between that last
// look and the write short. A changed store is reported ahead of a plan that could not be applied.
StoreWrite ChromiumFixStore::Apply(const FixTarget& target, const FixStoreSnapshot& snapshot, const FixPlan& plan,
                                   std::int64_t unixNow, std::string& reason) const
{
    std::string error;
    ChromiumBookmarksFile file;
    std::optional<std::string> text;
    if (file.Load(snapshot.chromiumText, error))
        text = file.Apply(plan, unixNow, error);
    // The last look before the rename: a browser started meanwhile may have written.
    const std::optional<std::string> current = ReadWholeFile(target.store, kChromiumBookmarksByteLimit);
    // A store that can no longer be read counts as changed, and nothing is written.
    if (!current || *current != snapshot.chromiumText)
        return StoreWrite::Changed;
    std::error_code writeError;
    // Without a text `error` holds the reason from Load or from the plan; otherwise the reason
    // comes from the failed write.
    if (!text || !WriteFileReplacing(target.store, *text, &writeError)) {
        reason = "cannot write " + target.store.string() + ": " + (text ? writeError.message() : error);
        return StoreWrite::Failed;
    }
    return StoreWrite::Written;
}

// Saves the snapshot's text instead of copying the store file. Apply compares the store with that
// same text, so the backup holds exactly what gets replaced.
bool ChromiumFixStore::WriteBackup(const FixTarget&, const FixStoreSnapshot& snapshot,
                                   const std::filesystem::path& partial, std::string& error) const
{
    // A copy is checked by its checksum, so the store's own must hold; the copy is then whole
    // when it reads back byte for byte.
    int bookmarks = 0;
    if (std::string problem = CheckText(snapshot.chromiumText, bookmarks); !problem.empty()) {
        error = "the store itself is not as the browser writes it: " + problem +
                "; the browser writes it anew when a bookmark changes: change one there, close it, and try again";
        return false;
    }
    std::error_code writeError;
    if (!WriteFileReplacing(partial, snapshot.chromiumText, &writeError)) {
        error = writeError.message();
        return false;
    }
    const std::optional<std::string> copy = ReadWholeFile(partial, kChromiumBookmarksByteLimit);
    if (!copy || *copy != snapshot.chromiumText) {
        error = "the copy does not read back as written";
        return false;
    }
    return true;
}

// `complete` is true only when CheckText finds no problem, so an unreadable, empty or altered file
// is reported with its reason.
BackupCheck ChromiumFixStore::CheckBackup(const std::filesystem::path& file) const
{
    BackupCheck check;
    const std::optional<std::string> text = ReadWholeFile(file, kChromiumBookmarksByteLimit);
    if (!text) {
        check.problem = "cannot read it";
        return check;
    }
    check.problem = CheckText(*text, check.bookmarks);
    check.complete = check.problem.empty();
    return check;
}

// Callers must go by the return value: `error` is assigned on success too, from an error code that
// then reports no failure.
bool ChromiumFixStore::Restore(const FixTarget& target, const std::filesystem::path& backup, std::string& error) const
{
    const std::optional<std::string> text = ReadWholeFile(backup, kChromiumBookmarksByteLimit);
    std::error_code writeError;
    const bool restored = text && WriteFileReplacing(target.store, *text, &writeError);
    error = text ? writeError.message() : "cannot read the backup";
    return restored;
}

std::string ChromiumFixStore::Holder(const FixTarget& target) const
{
    return ChromiumProfileHolder(target.lockFolder);
}

// Takes the part of the menu text before the first dash, so "Chromium — Work" gives "Chromium".
// Without a dash find returns npos and the whole name is used.
std::string ChromiumFixStore::BrowserName(const FixTarget& target) const
{
    return target.name.substr(0, target.name.find(" — "));
}

}  // namespace zarvel
