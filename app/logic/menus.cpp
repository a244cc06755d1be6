/*
 * Turns captions and command ids into trees of MenuItem values for a view to show; no command runs
 * here and no window state is read. What varies from one showing to the next comes in as
 * arguments: whether an undo is possible, and the names of other browsers. The context menu starts
 * from a fixed list, and the two Append functions add to the end of the vector they are given, so
 * the order of the calls is the order on screen. The import menu is built in one call, partly from
 * the bookmark store registry.
 */
#include "app/logic/menus.h"

#include <utility>

#include "app/logic/command_ids.h"
#include "sources/bookmark_commands.h"

namespace zarvel {

namespace {

MenuItem Item(const char* text, int commandId)
{
    // The values go by position: text, id, separator, enabled, submenu. The two flags are both
    // bool, so swapping those fields in MenuItem would still compile and turn commands into
    // disabled separators.
    return MenuItem{text, commandId, false, true, {}};
}

MenuItem Separator()
{
    return MenuItem{"", 0, true, true, {}};
}

MenuItem Submenu(const char* text, std::vector<MenuItem> items)
{
    // Id 0, because the caption itself is no command; only the entries inside it carry ids.
    return MenuItem{text, 0, false, true, std::move(items)};
}

}  // namespace

std::vector<MenuItem> ContextMenuItems()
{
    return {
        Item("Open 打开", command::kOpenContextRow),
        Item("从网页中导入链接", command::kImportContextRowPage),
        Item("Pages Linking Here 引用此链接的页面", command::kPagesLinkingHere),
        Separator(),
        Item("Copy 拷贝链接", command::kCopyLinks),
        Item("Copy 拷贝本行", command::kCopyRows),
        Separator(),
        Item("All 全选", command::kSelectAllRows),
        Item("Reverse 反选", command::kInvertSelection),
        Separator(),
        Item("Reflash Selected Item 刷新当前选中的项", command::kRefreshCurrent),
        Item("Reflash All Selected Items 刷新全部选中的项", command::kRefreshSelected),
        Submenu("Check Failed or Old Links 只检查失败或过期的",
                {
                    Item("Failed only 只检查失败的", command::kCheckStaleFailedOnly),
                    Item("And OK over 1 hour ago 及1小时前正常的", command::kCheckStaleOlderThanHour),
                    Item("And OK over 1 day ago 及1天前正常的", command::kCheckStaleOlderThanDay),
                    Item("And OK over 7 days ago 及7天前正常的", command::kCheckStaleOlderThanWeek),
                    Item("And OK over 30 days ago 及30天前正常的", command::kCheckStaleOlderThanMonth),
                }),
        Separator(),
        Item("Remove Selected Item 删除当前选中的项", command::kRemoveContextRow),
        Item("Remove All Selected Items 删除全部选中的项", command::kRemoveSelectedRows),
        Item("Remove All 删除所有项", command::kRemoveAllRows),
        Separator(),
        Item("Use redirect target 采用重定向", command::kUseRedirectTarget),
        Separator(),
        Submenu("导出书签文件 Export bookmarks",
                {
                    Item("全部行 All rows", command::kExportBookmarksAll),
                    Item("正常的行 OK rows", command::kExportBookmarksOk),
                    Item("正常的行，重定向改用目标 OK rows, redirect targets", command::kExportBookmarksOkRedirected),
                }),
        // Archived copies of broken links.
        Separator(),
        Item("Find Archived Copy 查找存档", command::kFindArchivedCopy),
    };
}

void AppendBookmarkFixItems(std::vector<MenuItem>& items, bool undoAvailable)
{
    items.push_back(Separator());
    items.push_back(Item("修复浏览器书签 Fix Browser Bookmarks...", command::kFixBrowserBookmarks));
    MenuItem undo = Item("Undo 撤销", command::kUndoBookmarkFix);
    // Item() returns an enabled entry, so the flag is set before the entry is moved into the list.
    // Without an undo the entry is greyed, not left out.
    undo.enabled = undoAvailable;
    items.push_back(std::move(undo));
}

void AppendUndoImportItem(std::vector<MenuItem>& items, bool undoAvailable)
{
    items.push_back(Separator());
    MenuItem undo = Item("Undo Import 撤销导入", command::kUndoImport);
    undo.enabled = undoAvailable;
    items.push_back(std::move(undo));
}

std::vector<MenuItem> ImportMenuItems(const std::vector<std::string>& otherBrowsers)
{
    std::vector<MenuItem> others;
    // The id carries the index: the third name gets kImportOtherBrowserFirst + 2, so ids follow
    // the order of `otherBrowsers`. Names past the limit are dropped, which keeps every id below
    // First + Limit.
    for (size_t i = 0; i < otherBrowsers.size() && i < static_cast<size_t>(command::kImportOtherBrowserLimit); ++i)
        others.push_back(MenuItem{otherBrowsers[i], command::kImportOtherBrowserFirst + static_cast<int>(i), false, true, {}});
    // A placeholder keeps the submenu from being empty. It is disabled and has id 0, the value
    // ShowPopupMenu also returns when nothing was chosen.
    if (others.empty())
        others.push_back(MenuItem{"未找到 None found", 0, false, false, {}});
    std::vector<MenuItem> items = {
        Item("从文本文件中导入链接", command::kImportTextFile),
        Item("从HTML文件中导入链接", command::kImportHtmlFile),
        Item("从网页中导入链接", command::kImportWebPage),
        Item("检查网站 Check a Whole Site...", command::kCheckWholeSite),
        Separator(),
    };
    // The bookmark stores' captions and commands are the store registry's.
    static_assert(command::kImportIEFavorites == kImportIeFavoritesCommand &&
                  command::kImportFirefoxFavorites == kImportFirefoxFavoritesCommand &&
                  command::kImportOperaFavorites == kImportOperaFavoritesCommand &&
                  command::kImportChromeFavorites == kImportChromeFavoritesCommand);
    // Captions and ids come from the same registry entry, and the registry's order is the menu's
    // order.
    for (const BookmarkCommand& bookmarks : kBookmarkCommands)
        items.push_back(MenuItem{std::string(bookmarks.menuText), bookmarks.id, false, true, {}});
    items.push_back(Separator());
    const std::string_view othersCaption = BookmarkStoreOf(BookmarkStoreKind::ChromiumFamily).menuText;
    // `others` is moved from here, so its placeholder has to be added earlier.
    items.push_back(MenuItem{std::string(othersCaption), 0, false, true, std::move(others)});
    return items;
}

}  // namespace zarvel
