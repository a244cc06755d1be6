#include "cli/link_sources.h"

#include <iostream>
#include <iterator>
#include <memory>

#include "app/logic/zarvel_dlg.h"
#include "platform/text.h"
#include "sources/bookmark_commands.h"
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

}  // namespace

bool AddLinksFromSources(const std::vector<LinkSource>& sources, CZarvelDlg& dlg, std::string& error)
{
    for (const LinkSource& source : sources) {
        switch (source.kind) {
        case LinkSourceKind::Argument:
            // The whole argument is the link; only text read from files is cut into words.
            AddTextLink(dlg, LocalTextToUtf8(source.value));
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
        case LinkSourceKind::Bookmarks: {
            // Unknown names were refused when the options were read.
            const std::unique_ptr<CFavorites> reader = CreateBookmarkReader(BookmarkCommandOfBrowser(source.value));
            (void)reader->GetFavorites(&dlg);
            break;
        }
        }
    }
    return true;
}

}  // namespace zarvel::cli
