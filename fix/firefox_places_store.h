#pragma once
// Firefox's bookmarks in a profile's places.sqlite, changed in one SQLite transaction that
// keeps the rules Firefox's own bookmark code keeps: positions in a folder stay 0..n-1 without
// gaps, a folder that loses or gains a child gets a new lastModified, every changed item and
// folder has its syncChangeCounter raised, a removed bookmark that sync already knew
// (syncStatus NORMAL) leaves a tombstone in moz_bookmarks_deleted, a place's foreign_count
// counts its bookmarks, tag entries and keywords, and a place nothing uses any more (no visit,
// no other bookmark) goes. A bookmark given a new URL takes its tags, keyword and page
// annotations along, as Firefox's bookmark editor does (the old URL keeps them while another
// bookmark still uses it). New places get Firefox's url_hash, so that Firefox finds them by URL.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fix/bookmark_fix_plan.h"

namespace zarvel {

// Firefox's hash of a URL (moz_places.url_hash): 16 bits of the scheme's hash above the 32
// bits of the whole text's.
[[nodiscard]] std::uint64_t FirefoxUrlHash(std::string_view url);

struct FirefoxPlacesRead {
    std::vector<StoreBookmark> bookmarks;  // in Firefox's order: menu, toolbar, other, mobile
    std::string fingerprint;               // changes whenever any bookmark or folder does
    bool syncSignedIn = false;             // bookmarks have been synced (sync status NORMAL)
};

// Reads the bookmarks (tags are not bookmarks and are left out). Nothing, with a reason, when
// the file is not a places database or cannot be read (busy: Firefox holds it).
[[nodiscard]] std::optional<FirefoxPlacesRead> ReadFirefoxPlaces(const std::filesystem::path& places,
                                                                 std::string& error);

// Applies `plan` in one transaction, after making sure that the store is still the one whose
// fingerprint is `expectedFingerprint`; nothing is written otherwise. `unixNow` stamps changes.
enum class FirefoxApplyOutcome { Applied, Changed, Failed };
[[nodiscard]] FirefoxApplyOutcome ApplyFirefoxPlan(const std::filesystem::path& places, const FixPlan& plan,
                                                   const std::string& expectedFingerprint, std::int64_t unixNow,
                                                   std::string& error);

// Copies the live database into the new file `target` (made owner-only; an existing file is
// not overwritten) with SQLite's backup API, a consistent copy even with a write-ahead log
// beside it, folded into the one file. On failure nothing of `target` is left.
[[nodiscard]] bool BackUpSqliteDatabase(const std::filesystem::path& source, const std::filesystem::path& target,
                                        std::string& error);

// The bookmarks of a database that passes SQLite's integrity check, or nothing with a reason.
[[nodiscard]] std::optional<FirefoxPlacesRead> ReadCheckedFirefoxPlaces(const std::filesystem::path& places,
                                                                        std::string& error);

// Puts `backup` back over the database `places` with the backup API, in one step.
[[nodiscard]] bool RestoreSqliteDatabase(const std::filesystem::path& backup, const std::filesystem::path& places,
                                         std::string& error);

}  // namespace zarvel
