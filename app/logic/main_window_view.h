#pragma once
// Everything of the main window that is a widget or the desktop, as CZarvelDlg sees it. The Qt
// window implements it; tests use a scripted fake; the command line uses HeadlessView.
//
// Threads: PostToWindowThread may be called from any thread. Every other member is called on
// the window thread only.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "table/row_record.h"

namespace zarvel {

enum class MessageBoxButtons { Ok, YesNo, YesNoCancel };
enum class MessageBoxIcon { Error, Information };
enum class MessageBoxAnswer { Ok, Yes, No, Cancel };

struct MessageBoxRequest {
    std::string text;
    std::string caption;
    MessageBoxButtons buttons = MessageBoxButtons::Ok;
    MessageBoxIcon icon = MessageBoxIcon::Information;
    MessageBoxAnswer defaultButton = MessageBoxAnswer::Ok;
};

struct FileFilter {
    std::string label;    // e.g. "Excel 表格文件(*.csv)"
    std::string pattern;  // e.g. "*.csv"
};

struct FileDialogRequest {
    std::vector<FileFilter> filters;  // in the order offered; the first is preselected
    std::string defaultExtension;     // given to a name typed without one ("csv"), or empty
    std::string proposedName;         // file name shown at first, or empty
    bool confirmOverwrite = false;    // save dialogs: ask before replacing an existing file
};

// A file the user chose, and which of the request's filters was selected when they did.
struct FileChoice {
    std::string path;
    size_t filterIndex = 0;
};

struct MenuItem {
    std::string text;     // empty for a separator
    int commandId = 0;    // 0 for a separator and a submenu
    bool separator = false;
    bool enabled = true;
    std::vector<MenuItem> submenu;  // the items of a submenu; empty for a plain item
};

enum class MenuPlacement {
    AtCursor,             // the list's context menu
    BelowImportButton,    // top-left corner at the bottom-left corner of the "导入列表" button
};

// The dialog "修复浏览器书签 Fix Browser Bookmarks": a profile, the actions, then a preview of
// every change, which the dialog asks for again whenever a choice changes.
struct BookmarkFixChoice {
    int profile = 0;           // index into BookmarkFixRequest::profiles
    unsigned actions = 0;      // FixAction flags
    bool useArchivedCopies = false;  // "replace with archived copy" for broken links that have one
};

struct BookmarkFixPreviewLine {
    std::string row;      // the table's row number, or "-" for a duplicate
    std::string oldLink;
    std::string change;   // the new link, or the folder it moves to, or "delete"
};

struct BookmarkFixPreview {
    std::vector<BookmarkFixPreviewLine> lines;
    std::string counts;   // "2 moved, 1 deleted (1 duplicates), 1 replaced"
    std::string notice;   // why nothing can be applied (browser running, network down), or a sync warning
    bool canApply = false;
};

struct BookmarkFixRequest {
    std::vector<std::string> profiles;  // "Firefox — abcd.default-esr", "Google Chrome — Work"
    bool archivedCopiesKnown = false;   // some broken rows have an archived copy
    std::function<BookmarkFixPreview(const BookmarkFixChoice&)> preview;
};

// The dialog "检查网站 Check a Whole Site": where the crawl starts and how far it goes.
struct SiteCheckChoice {
    std::string startUrl;       // completed as the web-page dialog completes a URL
    int maxDepth = -1;          // pages this many links away from the start are still read; -1: no limit
    int maxPages = 10000;       // pages read for links at most (the crawl's own default)
    bool checkFragments = true; // "#fragment" links must name an anchor of the page
};

// The list "Pages Linking Here 引用此链接的页面" of one row: every page the link was found on,
// with its line and the link's text, in the order found. The list opens a page or copies the
// places chosen (their indexes; none chosen: all) through the logic.
struct PagesLinkingHereRequest {
    std::string link;
    std::vector<LinkPlace> places;
    std::function<void(const std::string& page)> open;
    std::function<void(const std::vector<int>& chosen)> copy;
};

class MainWindowView {
public:
    virtual ~MainWindowView() = default;

    // Status line 1010.
    virtual void SetStatusText(const std::string& text) = 0;
    // A lasting notice that the session could not be saved, shown beside the status line
    // until it is cleared with an empty text: the status line itself is rewritten by every
    // row of a run and would hide the problem within a moment.
    virtual void ShowSaveProblem(const std::string& text) = 0;
    // Progress bar 1007.
    virtual void SetProgressRange(int low, int high) = 0;
    virtual void SetProgressPosition(int position) = 0;
    // Enables or disables, in this order, the URL box, the "添加检查" button, "导入列表",
    // "导出结果", "重新检查" and "清除结果". Stop, Exit, the list and the hyperlink stay enabled.
    virtual void EnableCommandControls(bool enable) = 0;

    // URL box 1001.
    [[nodiscard]] virtual std::string UrlBoxText() = 0;
    virtual void SetUrlBoxText(const std::string& text) = 0;

    // A modal message box owned by the main window; returns the button pressed. Closing the
    // box without a button counts as Cancel for YesNoCancel, No for YesNo and Ok for Ok.
    virtual MessageBoxAnswer ShowMessageBox(const MessageBoxRequest& request) = 0;

    // Modal file choosers; nothing when the user cancels.
    [[nodiscard]] virtual std::optional<std::string> ChooseSaveFile(const FileDialogRequest& request) = 0;
    [[nodiscard]] virtual std::optional<std::string> ChooseOpenFile(const FileDialogRequest& request) = 0;
    // The save chooser for commands whose file types write different bytes. A view that cannot
    // tell which type was selected reports the first.
    [[nodiscard]] virtual std::optional<FileChoice> ChooseSaveFileAndType(const FileDialogRequest& request)
    {
        std::optional<std::string> path = ChooseSaveFile(request);
        if (!path)
            return std::nullopt;
        return FileChoice{std::move(*path), 0};
    }
    // The dialog that asks for a web page's URL; nothing when it does not end with OK.
    [[nodiscard]] virtual std::optional<std::string> AskForPageUrl() = 0;

    virtual void SetClipboardText(const std::string& text) = 0;
    // Hands a web address to the desktop's URL handler (only http, https and ftp reach it).
    virtual void OpenUrl(const std::string& url) = 0;

    // Shows a pop-up menu and returns the chosen item's command id, or 0 when none was chosen.
    virtual int ShowPopupMenu(const std::vector<MenuItem>& items, MenuPlacement placement) = 0;

    // Any thread: runs `task` on the window thread later, in posting order. Tasks posted after
    // the window is gone may be dropped.
    virtual void PostToWindowThread(std::function<void()> task) = 0;

    // The logic is done with the window (workers ended, session saved): close it now.
    virtual void CloseWindow() = 0;

    // The bookmark-fix dialog; the choice when it ends with Apply, else nothing. A view
    // without the dialog applies nothing.
    [[nodiscard]] virtual std::optional<BookmarkFixChoice> AskForBookmarkFix(const BookmarkFixRequest& /*request*/)
    {
        return std::nullopt;
    }

    // The whole-site check's dialog, showing `initial` at first; the choice when it ends with
    // OK (its start URL completed and checked), else nothing. A view without it starts nothing.
    [[nodiscard]] virtual std::optional<SiteCheckChoice> AskForSiteCheck(const SiteCheckChoice& /*initial*/)
    {
        return std::nullopt;
    }
    // Shows the list of pages that link to a row's link, modally.
    virtual void ShowPagesLinkingHere(const PagesLinkingHereRequest& /*request*/) {}
};

}  // namespace zarvel
