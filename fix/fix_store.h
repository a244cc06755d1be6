#pragma once
// What every fix does to a browser's bookmark store, whatever the browser: read its bookmarks
// (a snapshot), write a plan's changes, make, check and put back backups, and tell whether the
// browser has the profile open. Each store kind implements it once (fix/chromium_fix_store,
// fix/firefox_fix_store); the fix, its backups and the front ends pick the store once, by the
// target's kind, and never branch on the browser again.
//
// A store's operations are stateless and thread-safe: everything they touch is in the target
// and the snapshot. None of them throws; a failure is a result with its reason.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fix/bookmark_fix_plan.h"
#include "sources/bookmark_stores.h"

namespace zarvel {

enum class FixStoreKind { Firefox, Chromium };

struct FixTarget {
    FixStoreKind kind = FixStoreKind::Chromium;
    std::string name;                   // "Firefox — abcd.default-esr", "Google Chrome — Work"
    std::string selector;               // what names it again: "firefox:abcd.default-esr", chrome:"Profile 2"
    std::filesystem::path store;        // places.sqlite or Bookmarks
    std::filesystem::path lockFolder;   // the Firefox profile, or the Chromium user-data folder
    std::filesystem::path profileFolder;
};

// The store as read before the check; a fix is planned from its bookmarks and applied only
// while the store is still this.
struct FixStoreSnapshot {
    std::vector<StoreBookmark> bookmarks;
    std::string fingerprint;   // Firefox: a digest of every bookmark row
    std::string chromiumText;  // Chromium: the whole file
    bool syncSignedIn = false; // the profile syncs its bookmarks to other devices
};

struct BackupCheck {
    bool complete = false;
    int bookmarks = 0;    // when complete
    std::string problem;  // when not: why
};

enum class StoreWrite {
    Written,
    Changed,  // the store is no longer the snapshot: nothing written
    Failed,   // nothing written; the reason says what failed
};

class FixStore {
public:
    virtual ~FixStore() = default;

    // Every profile of this kind that can be fixed, in the order they are offered.
    [[nodiscard]] virtual std::vector<FixTarget> Targets() const = 0;

    // The profile `selector` names. `known` tells whether the selector's browser part is one of
    // this kind's at all; when it is and nothing is found, `error` says why.
    [[nodiscard]] virtual std::optional<FixTarget> Find(const std::string& selector, bool& known,
                                                        std::string& error) const = 0;

    [[nodiscard]] virtual std::optional<FixStoreSnapshot> Snapshot(const FixTarget& target,
                                                                   std::string& error) const = 0;

    // Writes the plan only while the store is still `snapshot`. A failure's reason names what
    // could not be done ("cannot write …: …").
    [[nodiscard]] virtual StoreWrite Apply(const FixTarget& target, const FixStoreSnapshot& snapshot,
                                           const FixPlan& plan, std::int64_t unixNow, std::string& reason) const = 0;

    // Writes the store as `snapshot` read it into the new file `partial` and checks the copy.
    [[nodiscard]] virtual bool WriteBackup(const FixTarget& target, const FixStoreSnapshot& snapshot,
                                           const std::filesystem::path& partial, std::string& error) const = 0;

    // Opens and checks one file as a store of this kind.
    [[nodiscard]] virtual BackupCheck CheckBackup(const std::filesystem::path& file) const = 0;

    // Puts a checked backup in the store's place, in one step.
    [[nodiscard]] virtual bool Restore(const FixTarget& target, const std::filesystem::path& backup,
                                       std::string& error) const = 0;

    // What holds the profile open ("process 1234"), or empty when the browser does not run.
    [[nodiscard]] virtual std::string Holder(const FixTarget& target) const = 0;

    // The browser as messages name it: "Firefox", "Brave".
    [[nodiscard]] virtual std::string BrowserName(const FixTarget& target) const = 0;
};

// The store of a kind; every kind has one.
[[nodiscard]] const FixStore& FixStoreOf(FixStoreKind kind);

// The fix store of a bookmark store of the registry (sources/bookmark_stores.h): Firefox's, the
// Chromium family's; null for the kinds that cannot be fixed.
[[nodiscard]] const FixStore* FixStoreOfBookmarkStore(BookmarkStoreKind kind);

// Every store, in the registry's order (profiles are offered and selectors tried in it):
// Firefox, then the Chromium family.
[[nodiscard]] const std::vector<const FixStore*>& FixStores();

// For the stores: whether a small settings file of the profile holds `needle`.
[[nodiscard]] bool FileHoldsText(const std::filesystem::path& path, std::string_view needle);

}  // namespace zarvel
