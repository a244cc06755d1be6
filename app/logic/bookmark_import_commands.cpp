// The bookmark commands of the import menu: each reads one browser's bookmarks into the table,
// in place of its rows, and checks them; a browser without bookmarks leaves the table alone.

#include <string>

#include "app/logic/zarvel_dlg.h"
#include "sources/bookmark_commands.h"
#include "sources/get_chromium_bookmarks.h"

namespace zarvel {

namespace {

void RunBookmarkCommandOf(CZarvelDlg& dlg, int commandId, const std::string& browser)
{
    const std::unique_ptr<CFavorites> reader = CreateBookmarkReader(commandId);
    if (reader)
        dlg.RunBookmarkCommand(*reader, browser);
}

}  // namespace

void CZarvelDlg::OnImportIEFavorites()
{
    RunBookmarkCommandOf(*this, kImportIeFavoritesCommand, "Internet Explorer");
}

void CZarvelDlg::OnImportFirefoxFavorites()
{
    RunBookmarkCommandOf(*this, kImportFirefoxFavoritesCommand, "Firefox");
}

void CZarvelDlg::OnImportOperaFavorites()
{
    RunBookmarkCommandOf(*this, kImportOperaFavoritesCommand, "Opera");
}

void CZarvelDlg::OnImportChromeFavorites()
{
    RunBookmarkCommandOf(*this, kImportChromeFavoritesCommand, "Chrome");
}

void CZarvelDlg::OnImportOtherBrowser(const ChromiumProfile& profile)
{
    CGetChromiumBookmarks reader(profile);
    RunBookmarkCommand(reader, profile.MenuText());
}

}  // namespace zarvel
