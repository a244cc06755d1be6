// The bookmark commands of the import menu: each reads one browser's bookmarks into the table,
// in place of its rows, and checks them; a browser without bookmarks leaves the table alone.

#include <string>

#include "app/logic/zarvel_dlg.h"
#include "sources/bookmark_commands.h"
#include "sources/get_chromium_bookmarks.h"

namespace zarvel {

namespace {

void RunBookmarkCommandOf(CZarvelDlg& dlg, int commandId)
{
    const BookmarkStore* store = BookmarkStoreOfCommand(commandId);
    const std::unique_ptr<CFavorites> reader = CreateBookmarkReader(commandId);
    if (store != nullptr && reader)
        dlg.RunBookmarkCommand(*reader, std::string(store->browserName));
}

}  // namespace

void CZarvelDlg::OnImportIEFavorites()
{
    RunBookmarkCommandOf(*this, kImportIeFavoritesCommand);
}

void CZarvelDlg::OnImportFirefoxFavorites()
{
    RunBookmarkCommandOf(*this, kImportFirefoxFavoritesCommand);
}

void CZarvelDlg::OnImportOperaFavorites()
{
    RunBookmarkCommandOf(*this, kImportOperaFavoritesCommand);
}

void CZarvelDlg::OnImportChromeFavorites()
{
    RunBookmarkCommandOf(*this, kImportChromeFavoritesCommand);
}

void CZarvelDlg::OnImportOtherBrowser(const ChromiumProfile& profile)
{
    CGetChromiumBookmarks reader(profile);
    RunBookmarkCommand(reader, profile.MenuText());
}

}  // namespace zarvel
