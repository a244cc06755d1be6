#include "cli/link_sources.h"

#include <iostream>
#include <iterator>
#include <memory>

#include "app/logic/zarvel_dlg.h"
#include "sources/bookmark_stores.h"
#include "sources/import_document.h"
#include "sources/import_worker.h"
#include "sources/text_file_links.h"

namespace zarvel::cli {

namespace {

// A typed link: a row of its own unless the table already holds it.
void AddTextLink(CZarvelDlg& dlg, const std::string& link)
{
    if (link.empty() || dlg.FindRowByUrl(link) >= 0)
        return;
    RowCells cells;
    cells[ColumnIndex(ResultColumn::Id)] = std::to_string(dlg.Table().RowCount() + 1);
    cells[ColumnIndex(ResultColumn::Url)] = link;
    dlg.Table().AppendRow(std::move(cells));
}

void AddTextLinks(CZarvelDlg& dlg, std::string_view text)
{
    for (const std::string& link : SplitTextFileLinks(text))
        AddTextLink(dlg, link);
}

void HandOver(CZarvelDlg& dlg, const std::vector<BookmarkEntry>& entries)
{
    for (const BookmarkEntry& entry : entries)
        dlg.OnAddLink(&entry);
}

// A missing store is an error that names every place searched; a store without web links
// only earns a note.
bool AddBookmarks(const std::string& selector, CZarvelDlg& dlg, std::string& error)
{
    const BookmarkRead read = ReadBookmarkStore(selector, dlg);
    switch (read.outcome) {
    case BookmarkReadOutcome::NotFound:
        error = "no bookmarks of '" + selector + "' found; places searched:";
        for (const std::filesystem::path& place : read.searched)
            error += "\n  " + place.string();
        return false;
    case BookmarkReadOutcome::Unreadable:
        error = "cannot read the bookmarks of " + read.storeName;
        return false;
    case BookmarkReadOutcome::Read:
        if (read.webLinks == 0)
            std::cerr << "zarvel-check: note: the bookmarks of " << read.storeName << " hold no web links\n";
        return true;
    }
    return true;
}

}  // namespace

bool AddLinksFromSources(const std::vector<LinkSource>& sources, CZarvelDlg& dlg, std::string& error)
{
    for (const LinkSource& source : sources) {
        switch (source.kind) {
        case LinkSourceKind::Argument:
            AddTextLinks(dlg, source.value);
            break;
        case LinkSourceKind::StandardInput: {
            const std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
            AddTextLinks(dlg, text);
            break;
        }
        case LinkSourceKind::TextFile:
            if (!ReadTextFileLinks(source.value, [&](const std::string& link) { AddTextLink(dlg, link); })) {
                error = "cannot read " + source.value;
                return false;
            }
            break;
        case LinkSourceKind::HtmlFile: {
            const auto entries = ReadLinksFromHtmlFile(source.value);
            if (!entries) {
                error = "Load " + source.value + " Failed.";
                return false;
            }
            HandOver(dlg, *entries);
            break;
        }
        case LinkSourceKind::WebPage: {
            const auto entries = ReadLinksFromPage(source.value, &dlg.ExitRequested());
            if (!entries) {
                error = "Download " + source.value + " Failed.";
                return false;
            }
            HandOver(dlg, *entries);
            break;
        }
        case LinkSourceKind::Bookmarks:
            if (!AddBookmarks(source.value, dlg, error))
                return false;
            break;
        }
    }
    return true;
}

}  // namespace zarvel::cli
