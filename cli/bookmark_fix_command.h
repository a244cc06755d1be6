#pragma once
// zarvel-check --bookmarks BROWSER[:PROFILE] --fix ACTION[,ACTION...] [--dry-run], and
// --restore BROWSER[:PROFILE] [--backup NAME] and --list-backups BROWSER[:PROFILE]: the store is read before the check, its links checked, and the
// plan printed (one line per change, then the counts) and, without --dry-run, applied.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/link_list.h"
#include "fix/bookmark_fix_plan.h"
#include "fix/bookmark_fixer.h"

namespace zarvel::cli {

struct PreparedFix {
    FixTarget target;
    FixStoreSnapshot snapshot;
};

// Finds and reads the store and adds its web links to `links`. Nothing (with `error`) when the
// store cannot be found or read, or, unless `dryRun`, when its browser has it open.
[[nodiscard]] std::optional<PreparedFix> PrepareBookmarkFix(const std::string& selector, bool dryRun, LinkList& links,
                                                            std::string& error);

// Plans from the check's facts (by row of `links`), prints the plan to `out` and applies it
// unless `dryRun`. Returns the exit status: 0 done (or nothing to do), 2 refused or failed.
[[nodiscard]] int FinishBookmarkFix(const PreparedFix& fix, unsigned actions, bool dryRun, const LinkList& links,
                                    const std::vector<std::optional<LinkFacts>>& factsByRow, bool networkSeemedDown,
                                    std::FILE* out, std::FILE* err);

// Puts a backup of the store back: the one named `backupName`, or the newest complete one not
// put back before. 0 when restored, 2 otherwise (with the reason).
[[nodiscard]] int RestoreBookmarks(const std::string& selector, const std::string& backupName, std::FILE* out,
                                   std::FILE* err);

// Lists the store's backups. 0, or 2 when there is no such store.
[[nodiscard]] int ListBookmarkBackups(const std::string& selector, std::FILE* out, std::FILE* err);

}  // namespace zarvel::cli
