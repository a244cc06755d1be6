#pragma once
// The two pop-up menus of the main window, built afresh each time they are shown.

#include <string>
#include <vector>

#include "app/logic/main_window_view.h"

namespace zarvel {

// The items of the results list's context menu, separators included (the third, "Pages
// Linking Here 引用此链接的页面", is for rows a whole-site check found), then a separator and
// the submenu that exports the table as a bookmark file, then a separator and "Find Archived
// Copy 查找存档".
[[nodiscard]] std::vector<MenuItem> ContextMenuItems();
// Appends a separator, "修复浏览器书签 Fix Browser Bookmarks..." and "Undo 撤销" (enabled while
// the last fix can be undone) to the context menu's items.
void AppendBookmarkFixItems(std::vector<MenuItem>& items, bool undoAvailable);
// Appends a separator and "Undo Import 撤销导入" (enabled while the table the last import
// replaced is kept).
void AppendUndoImportItem(std::vector<MenuItem>& items, bool undoAvailable);
// The nine items of the "导入列表" menu, the separator included ("检查网站 Check a Whole
// Site..." follows the web-page import), then a separator and the submenu "其他浏览器 Other
// browsers" with one item for each text of `otherBrowsers` (at most kImportOtherBrowserLimit),
// or one disabled item when there is none.
[[nodiscard]] std::vector<MenuItem> ImportMenuItems(const std::vector<std::string>& otherBrowsers = {});

}  // namespace zarvel
