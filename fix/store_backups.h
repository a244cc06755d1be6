#pragma once
// The backups a fix makes beside a browser's bookmark store, and the way back to them.
//
// A backup counts only once it is complete: it is written under a name that nothing here ever
// restores ("….partial"), flushed with its folder, checked (a Chromium file parses and its
// checksum matches, and it is the store byte for byte; a Firefox database passes SQLite's
// integrity check and holds the same bookmarks), and only then renamed to
// "Bookmarks.zarvel-<UTC time>" or "places.sqlite.zarvel-<UTC time>". A restore checks a
// backup the same way before it puts it in the store's place, so an empty, half-written or
// unreadable file never becomes the store. What an interrupted fix left behind is removed by
// the next fix or restore. A backup that was put back is renamed "….restored", so that the
// next restore goes one step further back. At most kMostBackupsPerStore are kept per store.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fix/bookmark_fixer.h"

namespace zarvel {

inline constexpr std::size_t kMostBackupsPerStore = 10;

struct StoreBackup {
    std::filesystem::path path;
    std::int64_t unixTime = 0;  // from the name
    int serial = 1;             // the second backup made in the same second is 2, ...
    bool restored = false;      // put back once already
};

// "20261216T051230Z": the UTC time in a backup's name.
[[nodiscard]] std::string BackupTimeText(std::int64_t unixTime);

// The backups of the store by their names, newest first; nothing is opened.
[[nodiscard]] std::vector<StoreBackup> ListStoreBackups(const FixTarget& target);

// Opens and checks one backup (or any file) as a store of the target's kind.
[[nodiscard]] BackupCheck CheckStoreBackup(const FixTarget& target, const std::filesystem::path& file);

// Makes a complete backup of the store as `snapshot` read it (see the top of this file) and
// keeps the newest kMostBackupsPerStore. Its path, or nothing with a reason; then nothing of
// it is left behind.
[[nodiscard]] std::optional<std::filesystem::path> MakeStoreBackup(const FixTarget& target,
                                                                   const FixStoreSnapshot& snapshot,
                                                                   std::int64_t unixNow, std::string& error);

// Removes what an interrupted backup left beside the store (partial files and their journals).
void RemoveBackupLeftovers(const FixTarget& target);

// Puts a backup back (refused while the browser runs): the one whose file name is `name`, or
// the newest complete one not yet put back. Applied, Nothing (no such backup, or none
// complete: the message says why) or Failed; the store is untouched unless Applied.
[[nodiscard]] FixResult RestoreStoreBackup(const FixTarget& target, const std::string& name = {});

// One line per backup, newest first: name, UTC time, bookmark count or what is wrong, and
// whether it was put back already.
[[nodiscard]] std::vector<std::string> StoreBackupLines(const FixTarget& target);

}  // namespace zarvel
