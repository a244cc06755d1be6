#pragma once
// Command ids of the main window's buttons and menus.

namespace zarvel::command {

// Buttons.
inline constexpr int kAddAndCheck = 1;        // IDOK, "添加检查", the default button
inline constexpr int kExit = 2;               // IDCANCEL, "退出", also Esc and the close box
inline constexpr int kExportResults = 1003;   // "导出结果"
inline constexpr int kImportList = 1004;      // "导入列表"
inline constexpr int kRecheck = 1005;         // "重新检查"
inline constexpr int kClearResults = 1006;    // "清除结果"
inline constexpr int kStopCheck = 1009;       // "停止检查"

// Context menu of the results list.
inline constexpr int kRemoveSelectedRows = 1124;
inline constexpr int kRemoveContextRow = 1125;
inline constexpr int kRemoveAllRows = 1126;
inline constexpr int kRefreshSelected = 1127;
inline constexpr int kRefreshCurrent = 1128;
inline constexpr int kSelectAllRows = 1129;
inline constexpr int kInvertSelection = 1130;
inline constexpr int kOpenContextRow = 1131;
inline constexpr int kCopyLinks = 1132;
inline constexpr int kCopyRows = 1133;
inline constexpr int kImportContextRowPage = 1134;
inline constexpr int kUseRedirectTarget = 1135;  // "Use redirect target 采用重定向"
// Its submenu "导出书签文件 Export bookmarks".
inline constexpr int kExportBookmarksAll = 1141;
inline constexpr int kExportBookmarksOk = 1142;
inline constexpr int kExportBookmarksOkRedirected = 1143;

// Reports and results kept between runs (1420-1439): the context menu's submenu "Check
// Failed or Old Links 只检查失败或过期的", one id per age.
inline constexpr int kCheckStaleFailedOnly = 1420;
inline constexpr int kCheckStaleOlderThanHour = 1421;
inline constexpr int kCheckStaleOlderThanDay = 1422;
inline constexpr int kCheckStaleOlderThanWeek = 1423;
inline constexpr int kCheckStaleOlderThanMonth = 1424;

// Import menu.
inline constexpr int kImportTextFile = 1224;
inline constexpr int kImportIEFavorites = 1225;
inline constexpr int kImportFirefoxFavorites = 1226;
inline constexpr int kImportOperaFavorites = 1227;
inline constexpr int kImportChromeFavorites = 1229;
inline constexpr int kImportHtmlFile = 1230;
inline constexpr int kImportWebPage = 1231;
// Context menu: "Undo Import 撤销导入", the table the last import replaced comes back.
inline constexpr int kUndoImport = 1232;
// Its submenu "其他浏览器 Other browsers": one id for each browser profile found, in order.
inline constexpr int kImportOtherBrowserFirst = 1300;
inline constexpr int kImportOtherBrowserLimit = 100;

// Whole-site checks (1400-1419).
inline constexpr int kCheckWholeSite = 1400;     // import menu: "检查网站 Check a Whole Site..."
inline constexpr int kPagesLinkingHere = 1401;   // row menu: "Pages Linking Here 引用此链接的页面"

// Fixing bookmarks in the browsers' own stores (context menu).
inline constexpr int kFixBrowserBookmarks = 1440;  // "修复浏览器书签 Fix Browser Bookmarks..."
inline constexpr int kUndoBookmarkFix = 1441;      // "Undo 撤销": the last fix's backup goes back

// Archived copies (row menu): 1460-1479.
inline constexpr int kFindArchivedCopy = 1460;  // "Find Archived Copy 查找存档"

}  // namespace zarvel::command
