/*
 * Turns rows of the results table into bookmarks for an export. The row list comes from the choice
 * or from the whole table, each row is tested against the Code and Redirection cells, and the
 * survivors are copied out, so the table itself is left unchanged.
 */
#include "sources/bookmark_export.h"

#include <charconv>

namespace zarvel {

namespace {

// The Code cell as a number, or -1 when it holds none.
int CodeOf(const ResultsTable& table, int row)
{
    // The number must fill the whole cell: "404" gives 404, while "200 OK", an empty cell or an
    // overflowing number gives -1, which lies outside both the 2xx and the 3xx range.
    const std::string& cell = table.Cell(row, ResultColumn::Code);
    int code = -1;
    const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), code);
    return error == std::errc() && end == cell.data() + cell.size() ? code : -1;
}

bool HasRedirectTarget(const ResultsTable& table, int row)
{
    const int code = CodeOf(table, row);
    return code >= 300 && code < 400 && !table.Cell(row, ResultColumn::Redirection).empty();
}

}  // namespace

bool IsOkRow(const ResultsTable& table, int row, RedirectTargets redirects)
{
    if (!table.IsValidRow(row))
        return false;
    const int code = CodeOf(table, row);
    if (code >= 200 && code < 300)
        return true;
    return redirects == RedirectTargets::Use && HasRedirectTarget(table, row);
}

std::vector<BookmarkEntry> RowsForBookmarkExport(const ResultsTable& table, const BookmarkExportChoice& choice)
{
    // An empty onlyRows list exports nothing, whereas an absent one exports the whole table. A row
    // listed twice is exported twice.
    std::vector<int> rows;
    if (choice.onlyRows) {
        rows = *choice.onlyRows;
    } else {
        for (int row = 0; row < table.RowCount(); ++row)
            rows.push_back(row);
    }
    std::vector<BookmarkEntry> entries;
    for (const int row : rows) {
        if (!table.IsValidRow(row))
            continue;
        if (choice.rows == ExportRows::OkOnly && !IsOkRow(table, row, choice.redirects))
            continue;
        BookmarkEntry entry;
        entry.title = table.Cell(row, ResultColumn::Title);
        // With Use, a 301 row takes its Redirection text; a 404 row, or a 301 row without a
        // target, keeps its Url.
        entry.url = choice.redirects == RedirectTargets::Use && HasRedirectTarget(table, row)
                        ? table.Cell(row, ResultColumn::Redirection)
                        : table.Cell(row, ResultColumn::Url);
        entry.source = table.Cell(row, ResultColumn::Referer);
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace zarvel
