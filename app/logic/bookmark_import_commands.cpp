// The bookmark commands of the import menu: each reads one browser's bookmarks into the
// emptied table and checks them.

#include "app/logic/zarvel_dlg.h"
#include "sources/bookmark_commands.h"
#include "sources/get_chromium_bookmarks.h"

namespace zarvel {

namespace {

void RunBookmarkCommandOf(CZarvelDlg& dlg, int commandId)
{
    const std::unique_ptr<CFavorites> reader = CreateBookmarkReader(commandId);
    if (reader)
        dlg.RunBookmarkCommand(*reader);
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
    RunBookmarkCommand(reader);
}

}  // namespace zarvel
