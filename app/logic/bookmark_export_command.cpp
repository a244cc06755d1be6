// The context menu's "导出书签文件 Export bookmarks": the table, or the rows chosen, as a
// Netscape bookmark file that browsers import.

#include "app/logic/zarvel_dlg.h"
#include "sources/bookmark_export.h"
#include "sources/netscape_bookmarks.h"
#include "store/replace_file.h"

namespace zarvel {

void CZarvelDlg::ExportBookmarks(const BookmarkExportChoice& choice)
{
    if (m_bWorkerActive)
        return;
    FileDialogRequest request;
    request.filters = {{"书签文件(*.html)", "*.html"}, {"全部文件(*.*)", "*.*"}};
    request.defaultExtension = "html";
    request.proposedName = "bookmarks.html";
    request.confirmOverwrite = true;
    const std::optional<std::string> path = m_view.ChooseSaveFile(request);
    if (!path || path->empty())
        return;
    const std::string file = WriteNetscapeBookmarks(RowsForBookmarkExport(m_listResults, choice));
    // Unlike the CSV export, a failure is said: the user is about to rely on this file.
    if (!WriteFileReplacing(*path, file, nullptr, NewFileMode::Shared))
        SetStatusText("Export " + *path + " Failed.");
}

}  // namespace zarvel
