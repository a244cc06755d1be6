#pragma once
// Which rows of the results table go into an exported bookmark file, and as what.

#include <optional>
#include <string>
#include <vector>

#include "table/results_table.h"
#include "sources/bookmark_entry.h"

namespace zarvel {

enum class ExportRows {
    All,     // every row given
    OkOnly,  // only rows whose link works (IsOkRow)
};

enum class RedirectTargets {
    Keep,  // a redirected link is exported as it stands in the table
    Use,   // a redirected link is exported as its Redirection target
};

struct BookmarkExportChoice {
    ExportRows rows = ExportRows::All;
    RedirectTargets redirects = RedirectTargets::Keep;
    // The rows to consider, in the order to write them (the rows a filter shows, say);
    // nothing for every row of the table.
    std::optional<std::vector<int>> onlyRows;
};

// True when the row's link works: its server answered 2xx, or, with RedirectTargets::Use,
// a redirect (3xx) to a target in the Redirection cell, which then stands for the link.
[[nodiscard]] bool IsOkRow(const ResultsTable& table, int row, RedirectTargets redirects);

// The rows chosen, as bookmarks: title from Title, url from Url (or Redirection), folder path
// from Referer.
[[nodiscard]] std::vector<BookmarkEntry> RowsForBookmarkExport(const ResultsTable& table,
                                                               const BookmarkExportChoice& choice);

}  // namespace zarvel
