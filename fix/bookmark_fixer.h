#pragma once
// Fixing one browser profile's bookmarks, safely: the store is found as the readers find it,
// a browser that has the profile open makes the fix refuse, the store must still be as it was
// when it was read (else nothing is written), and a complete, checked backup is made beside
// the store before the first change (fix/store_backups.h, which also puts backups back). What
// differs between browsers is behind the target's FixStore (fix/fix_store.h).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fix/bookmark_fix_plan.h"
#include "fix/fix_store.h"

namespace zarvel {

// The store that `selector` names: "firefox" (the default profile), "firefox:NAME" (a profile
// folder, or its name after the dot), or a Chromium-family selector as `--bookmarks` takes
// it. Nothing, with a reason, when there is none.
[[nodiscard]] std::optional<FixTarget> FindFixTarget(const std::string& selector, std::string& error);

// Every profile that can be fixed: Firefox's profiles, then every Chromium-family profile.
[[nodiscard]] std::vector<FixTarget> FixTargets();

// The store's bookmarks now, as a fix is planned from them (FixStore::Snapshot).
[[nodiscard]] std::optional<FixStoreSnapshot> ReadFixStore(const FixTarget& target, std::string& error);

// "Firefox is running with the profile … (process 1234); close it first." or empty.
[[nodiscard]] std::string BrowserRunningRefusal(const FixTarget& target);

// What the user is told before applying to a profile that syncs.
[[nodiscard]] std::string SyncWarning(const FixTarget& target);

enum class FixOutcome {
    Applied,
    Nothing,        // the plan holds no change
    BrowserRunning,
    StoreChanged,   // the store is no longer the one checked: nothing written
    BackupFailed,   // no backup could be made: nothing written
    Failed,         // the store could not be written; it is as before
};

struct FixResult {
    FixOutcome outcome = FixOutcome::Failed;
    std::string message;
    std::filesystem::path backup;
};

[[nodiscard]] FixResult ApplyBookmarkFix(const FixTarget& target, const FixStoreSnapshot& snapshot, const FixPlan& plan,
                                         std::int64_t unixNow);

}  // namespace zarvel
