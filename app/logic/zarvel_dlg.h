#pragma once
// The main window's logic: the results table, the run state, every command handler and the
// workers. It includes no Qt; everything that is a widget or the desktop goes through
// MainWindowView.
//
// Threads (the one place that says who owns what):
//   - The window thread (the thread that built this object) owns the table, the run state and
//     the view. Every public member below runs on it, except OnAddLink, which may be called
//     from a worker too (it then runs on the window thread while the worker waits).
//   - At most one worker is active at a time (StartWorker refuses a second). A worker reaches
//     the table, the run state and the view only through CallOnWindowThread; its thread is
//     joined on the window thread once it has ended, so none outlives this object.
//   - Exit cancels: the probe in progress ends at once, the worker leaves its loop, then the
//     session is saved and the view is told to close. The window thread never waits for a
//     worker that could be waiting for it.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/logic/main_window_view.h"
#include "app/logic/window_call_bridge.h"
#include "app/logic/check_run_owner.h"
#include "app/logic/check_task.h"
#include "archive/availability_answer.h"
#include "probe/link_probe.h"
#include "table/results_table.h"
#include "platform/auto_reset_event.h"
#include "platform/cancel_flag.h"
#include "sources/bookmark_entry.h"
#include "fix/bookmark_fixer.h"

namespace zarvel {

class CFavorites;
struct BookmarkExportChoice;
struct ChromiumProfile;
class SessionKeeper;
class SiteCrawl;

class CZarvelDlg final : public AddLinkTarget, public CheckRunOwner, private ResultsTableObserver {
public:
    // `view` must outlive this object. `sessionPath`: where the session is loaded from and
    // saved to (DefaultSessionPath() for the program); nothing for no session file at all.
    CZarvelDlg(MainWindowView& view, std::unique_ptr<LinkProbe> probe,
               std::optional<std::filesystem::path> sessionPath);
    // Ends any worker at once (cancelling its probe) and waits for it. Does not save.
    ~CZarvelDlg() override;
    CZarvelDlg(const CZarvelDlg&) = delete;
    CZarvelDlg& operator=(const CZarvelDlg&) = delete;

    // --- Start-up and end -------------------------------------------------------------
    // The last step of the window's set-up: loads the session into the table. When another
    // window holds the session file, asks whether to open it read-only; on No the window
    // closes at once (IsClosing) without touching the file.
    void OnInitDialog();
    // Exit, Esc and the close box. Stops and cancels a run; once no worker is left, saves the
    // session and calls the view's CloseWindow. Returns at once; a second call does nothing.
    void OnExit();
    // The window is being destroyed: ends any worker (cancelling it and waiting), then saves
    // the session unless OnExit has saved it already.
    void OnDestroy();
    [[nodiscard]] bool IsClosing() const noexcept { return m_bClosing; }

    // --- Commands ---------------------------------------------------------------------
    // Runs the handler of a button or menu command id (app/logic/command_ids.h); unknown ids
    // are ignored.
    void OnCommand(int commandId);

    void OnAddAndCheck();
    void OnRecheck();
    void OnRefreshSelected();
    // Replaces the link of each selected row that was redirected (or of the right-clicked row
    // when none is selected) by its redirect target, and checks those rows again. Each such
    // row is a new link with a history of its own.
    void UseRedirectTarget();
    void OnRefreshCurrent();
    // "Check Failed or Old Links 只检查失败或过期的": checks the rows that were not OK within
    // `maxAge` (failed, blocked, transient, never checked, or OK longer ago) as the
    // selected-rows run does: they become the selection and are checked; rows OK within the
    // age keep their results (app/logic/stale_check_command.cpp).
    void CheckFailedOrOldLinks(std::chrono::seconds maxAge);
    void StartCheckAfterImport();
    void OnStopCheck();
    // Any change of a list item's state (the user's selection or focus, or the program's own).
    // Selection changes made through Table() call it by themselves.
    void OnListItemChanged();

    // Right click on the list; `rowUnderCursor` is the row under the click or -1. Returns the
    // notification result, always 0.
    int ShowContextMenu(int rowUnderCursor);
    void ShowImportMenu();

    void ClearResults();
    void OpenContextRow();
    void RemoveContextRow();
    void RemoveSelectedRows();
    void RemoveAllRows();
    void RenumberIds(int firstRow);
    void SelectAllRows();
    void InvertSelection();

    // "导出结果": asks for a file and its type (plain, or "CSV for Excel" with a byte-order
    // mark) and writes every row as CSV. "Export Shown Rows" does the same with the rows given,
    // in their order. The file is replaced whole or not at all; a failure is told in a message
    // box, success is silent.
    void ExportCsv();
    void ExportCsvRows(const std::vector<int>& rows);
    // Writes the rows chosen as a Netscape bookmark file that the user names
    // (app/logic/bookmark_export_command.cpp).
    void ExportBookmarks(const BookmarkExportChoice& choice);
    void CopyLinks();
    void CopyRows();
    // Fixing bookmarks in the browsers' own stores (app/logic/bookmark_fix_command.cpp).
    void FixBrowserBookmarks();
    void UndoBookmarkFix();

    // "Find Archived Copy 查找存档": asks the archive's availability service, at most once a
    // second, for the nearest archived copy of each selected broken row (or of the right-
    // clicked one when none is selected), on a worker; Stop and Exit end it at once. Each
    // answer goes into the row's record and Detail (app/logic/archive_commands.cpp).
    void FindArchivedCopies();
    // The availability service asked (the settings' archive/endpoint); the archive's own
    // service without a call.
    void SetArchiveEndpoint(std::string endpoint) { m_archiveEndpoint = std::move(endpoint); }
    [[nodiscard]] const std::string& ArchiveEndpoint() const noexcept { return m_archiveEndpoint; }

    // Import commands; their bodies come with the importers.
    void OnImportTextFile();
    void OnImportHtmlFile();
    void OnImportWebPage();
    void OnImportContextRowPage();
    void OnImportIEFavorites();
    void OnImportFirefoxFavorites();
    void OnImportOperaFavorites();
    void OnImportChromeFavorites();
    // A file named on the program's command line, imported once the window is up: an HTML
    // file (by its name: .html, .htm, .shtml, .xhtml) as the HTML-file command does, any other
    // file as the text-file command does. A file that cannot be read changes nothing and says
    // so in the status line.
    void OpenFileAtStart(const std::string& path);
    // "检查网站 Check a Whole Site...": asks for the start URL and the crawl's limits, then
    // checks the site (app/logic/site_check_commands.cpp).
    void OnCheckWholeSite();
    // Replaces the table with the rows of a whole-site check of `choice` as the crawl finds
    // them, and checks each once. Recheck of such a table goes on with a stopped check
    // ("Keep Checking 继续扫描?" or no question, as for any run) or starts it afresh; a check
    // of selected rows checks them as rows of any table.
    void StartSiteCheck(const SiteCheckChoice& choice);
    // "Pages Linking Here 引用此链接的页面" of the right-clicked row: every page the crawl found
    // its link on, with line and text.
    void ShowPagesLinkingHere();
    // An item of the import menu's submenu "其他浏览器 Other browsers": the bookmarks of one
    // Chromium-family profile, with their folders (app/logic/bookmark_import_commands.cpp).
    void OnImportOtherBrowser(const ChromiumProfile& profile);
    // The HTML-file (mode 0) or web-page (mode 1) import of `importSource`; runs on the
    // import worker (app/logic/import_commands.cpp).
    void ImportLinks(int importMode, const std::string& importSource);

    // --- Import hand-off --------------------------------------------------------------
    // Adds one imported link: only texts starting with "http" (ASCII case ignored) that are
    // not in the table yet (FindRowByUrl), as a new last row with Id = row count + 1, Title and
    // Referer from the entry. A null entry is ignored. Any thread.
    void OnAddLink(const BookmarkEntry* entry) override;
    // The bookmark commands: lets the reader hand its links to OnAddLink, the first web link
    // replacing the table, then checks what it brought. A reader that brings no web link (the
    // browser is not installed, its store is empty) leaves the table as it was and says so in a
    // message box naming `browser` ("Chrome").
    void RunBookmarkCommand(CFavorites& reader, const std::string& browser);
    // The end of an HTML-file or web-page import, on the window thread, once the import has
    // shown its last status text `status`: true when its links replaced the table. Otherwise
    // the table is as it was and a message box says why (app/logic/import_commands.cpp).
    [[nodiscard]] bool FinishDocumentImport(int importMode, const std::string& importSource, const std::string& status);

    // --- Undo Import --------------------------------------------------------------------
    // An import that replaces a table with rows (the bookmark, HTML-file and web-page imports,
    // and `zarvel page.html`) keeps the table it replaced, with the run state that shows it,
    // until the table next changes otherwise: another import that brings links, a row added or
    // removed, a check started (but the check that follows the import itself). "Undo Import
    // 撤销导入" puts it back and saves the session (app/logic/import_undo.cpp).
    void UndoImport();
    [[nodiscard]] bool CanUndoImport() const noexcept { return m_replacedTable != nullptr; }

    [[nodiscard]] int FindRowByUrl(std::optional<std::string_view> url) const;
    [[nodiscard]] int FindRowWithSameHost(std::optional<std::string_view> url, int limit) const;

    // --- Session file -----------------------------------------------------------------
    // Writes the whole table now and waits until it is on disk (nothing in read-only mode).
    void SaveSession();
    void LoadSession();
    // Writes the table in the background if it changed since the last save
    // (app/logic/session_keeper.h says when this happens by itself).
    void AutosaveSession();
    [[nodiscard]] bool IsSessionReadOnly() const;
    // Test-only: a shorter autosave interval for a window process under a crash test.
    void SetAutosaveIntervalForTesting(std::chrono::milliseconds interval);

    // --- Workers ----------------------------------------------------------------------
    // Starts `body` on a worker thread. False (and nothing started) while another worker is
    // active, while closing, or when no thread can be made (the command controls are then
    // enabled again). A worker's last window-thread call must call WorkerFinished.
    bool StartWorker(std::function<void()> body);
    // True from StartWorker until the worker's WorkerFinished.
    [[nodiscard]] bool IsWorkerActive() const noexcept { return m_bWorkerActive; }
    // True when no worker is active and every worker thread has been joined.
    [[nodiscard]] bool IsIdle() const noexcept { return !m_bWorkerActive && m_workers.empty(); }
    // Raised by exit; workers that download pages pass it to their downloads. Any thread.
    [[nodiscard]] const CancelFlag& ExitRequested() const noexcept { return m_exitRequested; }

    // --- CheckRunOwner ----------------------------------------------------------------
    [[nodiscard]] bool CallOnWindowThread(const std::function<void()>& work) override;
    [[nodiscard]] AutoResetEvent& StopEvent() override { return m_stopEvent; }
    [[nodiscard]] LinkProbe& Probe() override { return *m_probe; }
    [[nodiscard]] ResultsTable& Table() override { return m_listResults; }
    [[nodiscard]] bool IsSelectedOnly() const override { return m_bSelectedOnly; }
    [[nodiscard]] const std::vector<int>& SelectedRows() const override { return m_selectedRows; }
    void SetResumeRow(int row) override { m_nResumeRow = row; }
    void SetRunFinished(bool finished) override { m_bRunFinished = finished; }
    void SetRowsFinishedAfterResume(std::vector<int> rows) override { m_rowsFinishedAfterResume = std::move(rows); }
    void SetStatusText(const std::string& text) override;
    void SetProgressRange(int low, int high) override;
    void SetProgressPosition(int position) override;
    void StepProgress() override;
    [[nodiscard]] bool StopPressed() const override { return m_bStopPressed; }
    void EnableCommandControls(bool enable) override;
    void CrawlRunEnded(const CrawlRunEnd& end) override;
    void WorkerFinished() override;

    // How many rows a check run checks at once and how politely (the window's settings).
    // Without a call: one row after another.
    void SetCheckRunLimits(const CheckRunLimits& limits) { m_runLimits = limits; }
    [[nodiscard]] const CheckRunLimits& RunLimits() const noexcept { return m_runLimits; }
    // Test-only: when a link counts as slow to the status line (kSlowLinkAfter).
    void SetSlowLinkAfterForTesting(std::chrono::milliseconds after) { m_slowLinkAfter = after; }

    // --- State, for the window and the tests -------------------------------------------
    [[nodiscard]] const ResultsTable& Table() const { return m_listResults; }
    [[nodiscard]] int ResumeRow() const noexcept { return m_nResumeRow; }
    [[nodiscard]] const std::vector<int>& RowsFinishedAfterResume() const noexcept { return m_rowsFinishedAfterResume; }
    [[nodiscard]] bool IsRunFinished() const noexcept { return m_bRunFinished; }
    [[nodiscard]] int ContextRow() const noexcept { return m_nContextRow; }
    [[nodiscard]] bool CommandControlsEnabled() const noexcept { return m_bControlsEnabled; }
    [[nodiscard]] const CheckTask& Task() const noexcept { return m_task; }
    [[nodiscard]] int ProgressPosition() const noexcept { return m_progressPosition; }
    [[nodiscard]] const std::optional<std::filesystem::path>& SessionPath() const noexcept { return m_sessionPath; }

private:
    struct WorkerThread {
        unsigned serial = 0;
        std::thread thread;
    };

    // Any check but the one that follows an import is a change that ends Undo Import.
    enum class KeepImportUndo { No, Yes };
    void StartCheckWorker(KeepImportUndo keepImportUndo = KeepImportUndo::No);
    // Document imports (app/logic/import_commands.cpp).
    void StartImportWorker(int importMode, const std::string& importSource);
    void StartCheckFromRow(int firstRow);
    void ImportTextFile(const std::string& path);
    void OnWorkerThreadEnded(unsigned serial);
    void FinishClose();
    // The save of Exit and of the window's end: SaveSession, but an unchanged table whose file
    // is still the one last saved (or loaded) is not written again.
    void SaveSessionAtClose();
    void EndWorkersNow();
    void AddLinkOnWindowThread(const BookmarkEntry& entry);
    // Yes/No question captioned "Tips 提示" with No as the default; true for Yes.
    bool AskToRemove(const std::string& text);

    // ResultsTableObserver: a selection change is an item change of the list.
    void SelectionChanged(int firstRow, int lastRow) override;
    // Removed rows move the others: what a stopped run finished no longer names them, and the
    // table is no whole-site check's any more.
    void RowsRemoved(int /*first*/, int /*last*/) override
    {
        m_rowsFinishedAfterResume.clear();
        m_siteCheck.reset();
    }
    void TableReset() override
    {
        m_rowsFinishedAfterResume.clear();
        m_siteCheck.reset();
    }
    // Whether the table holds the rows of the last whole-site check, row for row.
    [[nodiscard]] bool TableIsSiteCheck() const;
    // Recheck of a whole-site check's table: goes on with its crawl, or starts it afresh.
    void RecheckSiteCheck(bool keepChecking);
    // Empties the result cells of the rows a (continued) run will check.
    void ClearRowsToCheck();

    MainWindowView& m_view;
    ResultsTable m_listResults;
    std::unique_ptr<LinkProbe> m_probe;
    std::optional<std::filesystem::path> m_sessionPath;
    std::unique_ptr<SessionKeeper> m_sessionKeeper;  // with a session path only

    // The StopEvent: set by Stop and Exit, polled (and reset) by the check worker.
    AutoResetEvent m_stopEvent;
    CancelFlag m_exitRequested;
    CheckTask m_task;
    int m_nResumeRow = 0;
    bool m_bSelectedOnly = false;
    bool m_bRunFinished = true;
    int m_nContextRow = -1;
    std::vector<int> m_selectedRows;
    // Rows behind m_nResumeRow that a stopped run finished, ascending; a continued run skips them.
    std::vector<int> m_rowsFinishedAfterResume;
    CheckRunLimits m_runLimits = SequentialCheckRun();
    std::string m_archiveEndpoint{kDefaultArchiveEndpoint};
    std::chrono::milliseconds m_slowLinkAfter = kSlowLinkAfter;
    // The whole-site check the table shows, with its crawl and where its last run left it.
    struct SiteCheck {
        SiteCheckChoice choice;
        std::shared_ptr<SiteCrawl> crawl;
        CrawlRunEnd lastEnd;
        bool canGoOn = false;  // its last run stopped, and no other run has run since
    };
    std::optional<SiteCheck> m_siteCheck;
    SiteCheckChoice m_lastSiteCheckChoice;  // what the dialog shows next
    // What the last document import read (app/logic/import_commands.cpp).
    int m_nImportMode = 0;
    std::string m_strImportSource;

    bool m_bControlsEnabled = true;
    int m_progressLow = 0;
    int m_progressHigh = 0;
    int m_progressPosition = 0;

    bool m_bStopPressed = false;  // Stop or Exit during the current check run
    bool m_bWorkerActive = false;
    bool m_bClosing = false;
    bool m_bClosed = false;
    bool m_bSessionSaved = false;
    unsigned m_nextWorkerSerial = 0;
    unsigned m_activeWorkerSerial = 0;
    std::vector<WorkerThread> m_workers;
    // Tasks posted to the view hold this weakly, so one that runs after this object is gone
    // does nothing.
    std::shared_ptr<CZarvelDlg*> m_self;
    WindowCallBridge m_bridge;
    // The profile whose last fix "Undo 撤销" puts back; none before a fix and after an undo.
    std::optional<FixTarget> m_undoFixTarget;

    // Undo Import (app/logic/import_undo.cpp).
    struct ReplacedTable;
    // The first web link of a replacing import has come: keeps the table for Undo Import when
    // it has rows (else forgets any kept one) and empties it.
    void ReplaceTableForImport();
    void DropReplacedTable() noexcept;
    // An import found nothing to put in the table: says why in a message box (an error box
    // when the source could not be read).
    enum class ImportProblem { NothingFound, CannotRead };
    void TellImportFoundNothing(const std::string& text, ImportProblem problem);
    std::unique_ptr<ReplacedTable> m_replacedTable;
    // Set while a replacing import waits for its first web link.
    bool m_replaceTableAtFirstLink = false;
};

// The clipboard step of the copy commands: an empty text leaves the clipboard alone.
void PutTextOnClipboard(MainWindowView& owner, const std::string& text);

// The age a command of the "Check Failed or Old Links" submenu names; for "Failed only" an
// age no OK row exceeds.
[[nodiscard]] std::chrono::seconds StaleCheckAge(int commandId);

}  // namespace zarvel
