/*
 * Carries a finished plan into a browser's bookmark store. Targets are found by asking each
 * registered store in turn, and everything that depends on the browser goes through the FixStore
 * for the target's kind. The caller takes a snapshot with ReadFixStore, plans on it, and hands
 * both to ApplyBookmarkFix, which compares the snapshot with the store's present state, makes a
 * backup and only then writes.
 */
#include "fix/bookmark_fixer.h"

#include "fix/store_backups.h"

namespace zarvel {

namespace {

std::string StoreChangedMessage(const FixTarget& target)
{
    return "the bookmarks of " + target.name + " changed since they were checked; nothing was written";
}

}  // namespace

std::vector<FixTarget> FixTargets()
{
    std::vector<FixTarget> targets;
    for (const FixStore* store : FixStores()) {
        std::vector<FixTarget> more = store->Targets();
        targets.insert(targets.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    return targets;
}

// The first store that recognises the selector settles the matter, even when it returns no target;
// the general message below is used only when none does.
std::optional<FixTarget> FindFixTarget(const std::string& selector, std::string& error)
{
    for (const FixStore* store : FixStores()) {
        bool known = false;
        std::optional<FixTarget> target = store->Find(selector, known, error);
        if (known)
            return target;
    }
    error = "'" + selector + "' names no browser whose bookmarks can be fixed (firefox, or a Chromium-family browser)";
    return std::nullopt;
}

std::optional<FixStoreSnapshot> ReadFixStore(const FixTarget& target, std::string& error)
{
    return FixStoreOf(target.kind).Snapshot(target, error);
}

// An empty string means nothing holds the profile; otherwise the text names the holder.
std::string BrowserRunningRefusal(const FixTarget& target)
{
    const FixStore& store = FixStoreOf(target.kind);
    const std::string holder = store.Holder(target);
    if (holder.empty())
        return {};
    return store.BrowserName(target) + " is running with the profile " + target.name + " (" + holder +
           "); close it first, then try again.";
}

// Only words the warning; whether the profile is signed in is for the caller to establish.
std::string SyncWarning(const FixTarget& target)
{
    return "The profile " + target.name + " is signed in to sync: " + FixStoreOf(target.kind).BrowserName(target) +
           " will carry these changes to your other devices.";
}

// Each step returns with its own outcome, and none before Apply alters the bookmarks. The snapshot
// must be the one the plan was made from, since the plan's bookmark ids refer to it.
FixResult ApplyBookmarkFix(const FixTarget& target, const FixStoreSnapshot& snapshot, const FixPlan& plan,
                           std::int64_t unixNow)
{
    const FixStore& store = FixStoreOf(target.kind);
    FixResult result;
    // Tested first, so an empty plan needs neither a closed browser nor a backup. A refused plan
    // has no changes either and ends here as well.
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
    const std::optional<FixStoreSnapshot> now = store.Snapshot(target, error);
    // A store that cannot be read now is treated like a changed one: without a matching
    // fingerprint there is no ground for applying the plan.
    if (!now || now->fingerprint != snapshot.fingerprint) {
        result.outcome = FixOutcome::StoreChanged;
        result.message = StoreChangedMessage(target);
        return result;
    }
    const std::optional<std::filesystem::path> backup = MakeStoreBackup(target, snapshot, unixNow, error);
    if (!backup) {
        result.outcome = FixOutcome::BackupFailed;
        result.message = "cannot make a backup of " + target.store.string() + " (" + error + "); nothing was written";
        return result;
    }
    // Recorded before the write, so the result names the backup even when Apply then fails.
    result.backup = *backup;

    std::string reason;
    // Apply can still report a change, as the store may be altered between the comparison above
    // and the write.
    switch (store.Apply(target, snapshot, plan, unixNow, reason)) {
    case StoreWrite::Written: break;
    case StoreWrite::Changed:
        result.outcome = FixOutcome::StoreChanged;
        result.message = StoreChangedMessage(target);
        return result;
    case StoreWrite::Failed:
        result.outcome = FixOutcome::Failed;
        result.message = reason + "; nothing was written";
        return result;
    }
    result.outcome = FixOutcome::Applied;
    result.message = "changed the bookmarks of " + target.name + " (" + std::to_string(plan.moves) + " moved, " +
                     std::to_string(plan.deletions) + " deleted, " + std::to_string(plan.replacements) +
                     " replaced); backup: " + result.backup.string();
    return result;
}

}  // namespace zarvel
