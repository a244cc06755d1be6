/*
 * Runs the main window: it turns commands into changes of one result table and into check runs on
 * a worker thread. A run command fills m_task and the row state, then StartCheckWorker copies the
 * task and StartWorker gives it a thread. Links from an import reach the table through m_bridge,
 * on the window thread. m_bWorkerActive keeps a second run from starting, and m_bClosing refuses
 * new runs once the window is going away. Closing first signals the workers to stop, and the
 * session is saved after their threads have been joined.
 */
#include "app/logic/zarvel_dlg.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "app/logic/command_ids.h"
#include "app/logic/import_undo.h"
#include "app/logic/menus.h"
#include "app/logic/session_keeper.h"
#include "app/logic/web_address.h"
#include "app/logic/check_worker.h"
#include "platform/text.h"
#include "sources/bookmark_export.h"
#include "sources/chromium_profiles.h"
#include "sources/favorites.h"
#include "store/clipboard_text.h"
#include "report/output_formats.h"
#include "store/csv_export.h"
#include "store/detailed_csv_export.h"
#include "store/session_file.h"

namespace zarvel {

namespace {

constexpr std::string_view kTipsCaption = "Tips 提示";

MessageBoxRequest Question(std::string_view text, MessageBoxButtons buttons)
{
    return MessageBoxRequest{std::string(text), std::string(kTipsCaption), buttons, MessageBoxIcon::Information,
                             MessageBoxAnswer::No};
}

}  // namespace

void PutTextOnClipboard(MainWindowView& owner, const std::string& text)
{
    if (text.empty())
        return;  // nothing selected: the clipboard keeps what it holds
    owner.SetClipboardText(text);
}

// The keeper takes its path from the member m_sessionPath, which must therefore be initialised
// before it. Without a path there is no keeper, and the save methods below do nothing. m_self is
// shared so that a posted task can hold it weakly and find out whether the dialog still exists.
CZarvelDlg::CZarvelDlg(MainWindowView& view, std::unique_ptr<LinkProbe> probe,
                       std::optional<std::filesystem::path> sessionPath)
    : m_view(view),
      m_probe(std::move(probe)),
      m_sessionPath(std::move(sessionPath)),
      m_sessionKeeper(m_sessionPath ? std::make_unique<SessionKeeper>(m_listResults, *m_sessionPath, view) : nullptr),
      m_self(std::make_shared<CZarvelDlg*>(this)),
      m_bridge(view)
{
    m_listResults.AddObserver(this);
}

// The workers are joined before anything else, since their threads use this object. After
// OnDestroy none are left, and EndWorkersNow merely repeats its signals.
CZarvelDlg::~CZarvelDlg()
{
    EndWorkersNow();
    m_listResults.RemoveObserver(this);
}

// --- Start-up and end --------------------------------------------------------------------

void CZarvelDlg::OnInitDialog()
{
    if (m_sessionKeeper && m_sessionKeeper->TakeLock() == SessionLock::State::InUse) {
        const MessageBoxAnswer answer = m_view.ShowMessageBox(
            {"The session file is in use by another Zarvel window. Open it read-only? "
             "会话文件正被另一个窗口使用，是否以只读方式打开?\n\n" +
                 m_sessionPath->string(),
             std::string(kTipsCaption), MessageBoxButtons::YesNo, MessageBoxIcon::Information,
             MessageBoxAnswer::Yes});
        if (answer != MessageBoxAnswer::Yes) {
            // Closed before it opened: nothing to save, and the other window's file stays.
            m_bClosing = true;
            m_bClosed = true;
            // Keeps OnDestroy from saving a table that was never loaded.
            m_bSessionSaved = true;
            m_view.CloseWindow();
            return;
        }
        m_sessionKeeper->SetReadOnly();
    }
    LoadSession();
    if (m_sessionKeeper) {
        m_sessionKeeper->Start();
        if (m_sessionKeeper->IsReadOnly())
            SetStatusText("Read-only session 只读会话: results are not saved");
    }
}

void CZarvelDlg::OnExit()
{
    if (m_bClosing)
        return;
    // Set before the signals: from here on StartWorker refuses, so the list of threads to wait for
    // can no longer grow.
    m_bClosing = true;
    m_stopEvent.Set();
    m_bStopPressed = true;
    // Unlike a stop, exit does not let the probe in progress finish.
    m_exitRequested.Raise();
    m_probe->Cancel();
    // Looks at the threads and not at m_bWorkerActive, which WorkerFinished clears while the
    // thread is still on its way out. The window may close only when that thread has been joined
    // too.
    if (m_workers.empty())
        FinishClose();
    // Otherwise OnWorkerThreadEnded closes once the last worker thread has ended.
}

// Covers a window that is destroyed before OnExit has run its course. The workers are joined on
// the spot, and the table is saved after that, when they can no longer change it. If FinishClose
// has already saved, m_bSessionSaved is set and the save is left out.
void CZarvelDlg::OnDestroy()
{
    EndWorkersNow();
    if (!m_bSessionSaved) {
        SaveSessionAtClose();
        m_bSessionSaved = true;
    }
    m_bClosed = true;
}

void CZarvelDlg::FinishClose()
{
    if (m_bClosed)
        return;
    // Set before saving and closing, so that a second call made meanwhile returns at the guard
    // above.
    m_bClosed = true;
    SaveSessionAtClose();
    m_bSessionSaved = true;
    m_view.CloseWindow();
}

// Ends the workers while the window thread blocks, in contrast to OnExit, which returns and lets
// them end by themselves. The stop, the exit request and the probe's cancel have to come before
// the join, because a worker that was not told to stop would keep it waiting.
void CZarvelDlg::EndWorkersNow()
{
    m_bClosing = true;
    m_stopEvent.Set();
    m_exitRequested.Raise();
    m_probe->Cancel();
    // Releases a worker that waits for the window thread, so that joining cannot dead-lock.
    m_bridge.Shutdown();
    for (WorkerThread& worker : m_workers)
        if (worker.thread.joinable())
            worker.thread.join();
    // Notices posted by these threads may still arrive; OnWorkerThreadEnded then finds no entry
    // with their serial and has nothing to join.
    m_workers.clear();
    m_bWorkerActive = false;
}

// --- Workers ------------------------------------------------------------------------------

bool CZarvelDlg::CallOnWindowThread(const std::function<void()>& work)
{
    return m_bridge.Call(work);
}

// Runs body on a thread of its own; false means that a worker is active, the window is closing or
// no thread could be made. The thread runs body, tidies up on the window thread if body did not
// get as far as WorkerFinished, and last posts OnWorkerThreadEnded so that it gets joined.
bool CZarvelDlg::StartWorker(std::function<void()> body)
{
    if (m_bWorkerActive || m_bClosing)
        return false;
    // Serials tell apart workers whose lives overlap: once worker 1 has reached WorkerFinished,
    // worker 2 may start before thread 1 has ended.
    const unsigned serial = ++m_nextWorkerSerial;
    m_bWorkerActive = true;
    m_activeWorkerSerial = serial;
    try {
        std::thread thread([this, serial, body = std::move(body), self = std::weak_ptr<CZarvelDlg*>(m_self)] {
            try {
                body();
            } catch (...) {
                // A worker reports failures in the table and the status line; an escaping
                // exception must not end the program.
            }
            // A worker that ended without its last act (it threw) must not leave the
            // controls disabled for good.
            (void)m_bridge.Call([this, serial] {
                // If worker 2 has started meanwhile, the active serial is 2, and the tidying of
                // worker 1 must not clear m_bWorkerActive or enable the controls under it.
                if (m_bWorkerActive && m_activeWorkerSerial == serial) {
                    EnableCommandControls(true);
                    WorkerFinished();
                }
            });
            // The notice can be run after the dialog is gone, so it holds m_self weakly and does
            // nothing when that has expired.
            m_view.PostToWindowThread([self, serial] {
                if (const auto alive = self.lock())
                    (*alive)->OnWorkerThreadEnded(serial);
            });
        });
        // The thread may already be at its end here. Its notice is run by the window thread, which
        // is still busy in this method, so the entry is in the list when OnWorkerThreadEnded looks
        // for it.
        m_workers.push_back({serial, std::move(thread)});
    } catch (const std::system_error&) {
        // std::thread throws system_error when it cannot start a thread. No worker will then
        // report its end, so the flag and the controls are put back here.
        m_bWorkerActive = false;
        EnableCommandControls(true);
        return false;
    }
    return true;
}

// Marks the end of the work, not of the thread: a new run may start from here on, while m_workers
// keeps the old thread until OnWorkerThreadEnded has joined it.
void CZarvelDlg::WorkerFinished()
{
    m_bWorkerActive = false;
    AutosaveSession();  // the end of every run and of every import worker
}

void CZarvelDlg::OnWorkerThreadEnded(unsigned serial)
{
    const auto found = std::find_if(m_workers.begin(), m_workers.end(),
                                    [serial](const WorkerThread& worker) { return worker.serial == serial; });
    if (found != m_workers.end()) {
        // The thread has posted this as its very last act: joining it does not wait.
        if (found->thread.joinable())
            found->thread.join();
        m_workers.erase(found);
    }
    // This completes an exit that OnExit had to leave pending: the window closes with the last
    // thread taken off the list. Outside of closing, the method just clears away the ended thread.
    if (m_bClosing && m_workers.empty())
        FinishClose();
}

void CZarvelDlg::StartCheckWorker(KeepImportUndo keepImportUndo)
{
    // StartCheckAfterImport passes Yes, which keeps the replaced table for undoing the import.
    // With No it is dropped before the run changes any rows.
    if (keepImportUndo == KeepImportUndo::No)
        DropReplacedTable();
    EnableCommandControls(false);
    // The event stays set after a stop, so without the reset the new run would see the old stop.
    m_stopEvent.Reset();
    m_bStopPressed = false;
    m_task.limits = m_runLimits;
    m_task.slowLinkAfter = m_slowLinkAfter;
    // Any other run leaves a stopped whole-site check where it is: it can only start afresh.
    if (m_siteCheck)
        m_siteCheck->canGoOn = false;
    // The worker gets its own copy, because m_task is filled again for the next run, possibly
    // before this thread has ended.
    const CheckTask task = m_task;
    (void)StartWorker([task] { CheckWorker(task); });
}

// --- View state ---------------------------------------------------------------------------

void CZarvelDlg::SetStatusText(const std::string& text)
{
    m_view.SetStatusText(text);
}

void CZarvelDlg::SetProgressRange(int low, int high)
{
    // Both ends are kept because StepProgress needs them to wrap around.
    m_progressLow = low;
    m_progressHigh = high;
    m_view.SetProgressRange(low, high);
}

void CZarvelDlg::SetProgressPosition(int position)
{
    m_progressPosition = position;
    m_view.SetProgressPosition(position);
}

void CZarvelDlg::StepProgress()
{
    // Like a progress bar's own step: past the end it starts again from the beginning.
    int position = m_progressPosition + 1;
    // With a range of 0 to 3, a step from 3 gives 4, which is past the end, so the position
    // becomes 0. After OnStopCheck the range is 0 to 0, and a late step leaves the position at 0.
    if (position > m_progressHigh)
        position = m_progressLow;
    SetProgressPosition(position);
}

void CZarvelDlg::EnableCommandControls(bool enable)
{
    // Remembered as well as passed on, because ShowContextMenu and ShowImportMenu refuse to open
    // while it is false.
    m_bControlsEnabled = enable;
    m_view.EnableCommandControls(enable);
}

// --- Run commands -------------------------------------------------------------------------

void CZarvelDlg::OnAddAndCheck()
{
    if (m_bWorkerActive || m_bClosing)
        return;
    const std::string text = m_view.UrlBoxText();
    if (text.empty()) {
        m_view.ShowMessageBox({"Please Enter URL 请输入网址", "Error 错误", MessageBoxButtons::Ok,
                               MessageBoxIcon::Error, MessageBoxAnswer::Ok});
        return;
    }
    m_view.SetUrlBoxText("");

    int row = FindRowByUrl(text);
    // Taken before the insert, so n is the index of the new row and n + 1 its Id: in a table of 4
    // rows the new one gets index 4 and Id 5.
    const int n = m_listResults.RowCount();
    if (row == -1) {
        RowCells cells;
        cells[static_cast<size_t>(ResultColumn::Id)] = std::to_string(n + 1);
        cells[static_cast<size_t>(ResultColumn::Url)] = text;
        row = m_listResults.InsertRow(n, std::move(cells));
    } else {
        m_listResults.ClearResultCells(row);  // the Url cell keeps its own letter case
    }
    EnableCommandControls(false);
    // A task for one row carries the row and its URL, as in OnRefreshCurrent; the runs over
    // several rows pass an empty text.
    m_task = CheckTask{this, row, text};
    m_nResumeRow = 0;
    m_bSelectedOnly = false;
    m_selectedRows.clear();
    m_listResults.SetAllSelected(false);  // rows 0 … n-1; the new row is not selected
    StartCheckWorker();
}

void CZarvelDlg::OnRecheck()
{
    // Up to two questions follow: whether to check just the selected rows, and whether to go on
    // with an unfinished run. Cancel at either one ends the command without starting a run.
    // Otherwise the whole-site check is taken up again, or an ordinary run starts at m_nResumeRow.
    if (m_bWorkerActive || m_bClosing)
        return;
    m_bSelectedOnly = false;
    const int n = m_listResults.RowCount();
    if (n <= 0)
        return;
    m_selectedRows.clear();

    const int firstSelected = m_listResults.FirstSelectedRow();
    if (firstSelected >= 0) {
        switch (m_view.ShowMessageBox(
            Question("Only Checking Selected Item 只扫描选中的项?", MessageBoxButtons::YesNoCancel))) {
        case MessageBoxAnswer::Yes:
            m_bSelectedOnly = true;
            // The later row wins, so that rows before the resume row are not cleared and checked
            // again. With a resume row of 10 and a first selected row of 3 the run begins at 10;
            // with a resume row of 0 it begins at 3.
            m_nResumeRow = std::max(m_nResumeRow, firstSelected);
            m_selectedRows = m_listResults.SelectedRows(firstSelected);
            break;
        case MessageBoxAnswer::No:
            m_bSelectedOnly = false;
            break;
        default:
            return;
        }
    }
    // Deselecting is an item change of every row that really changes, which marks the run
    // as finished (SelectionChanged).
    if (!m_bSelectedOnly)
        m_listResults.SetAllSelected(false);

    // Stays true when the question is not asked; RecheckSiteCheck then looks at canGoOn and
    // lastEnd to see whether there is a crawl to continue.
    bool keepChecking = true;
    if (!m_bRunFinished) {
        switch (m_view.ShowMessageBox(Question("Keep Checking 继续扫描?", MessageBoxButtons::YesNoCancel))) {
        case MessageBoxAnswer::Yes:
            break;
        case MessageBoxAnswer::No:
            keepChecking = false;
            // Starting over makes the list of finished rows void along with the resume row; if it
            // were kept, the run would skip those rows.
            m_nResumeRow = 0;
            m_rowsFinishedAfterResume.clear();
            break;
        default:
            return;
        }
    }
    // TableIsSiteCheck compares row counts, so a table that has lost or gained rows since the
    // crawl is checked like an imported one. So are selected rows, for which the crawl is not run
    // again.
    if (!m_bSelectedOnly && TableIsSiteCheck()) {
        RecheckSiteCheck(keepChecking);
        return;
    }
    // Has to come before the list of finished rows is moved into the task, because it spares the
    // rows in that list.
    ClearRowsToCheck();
    m_task = CheckTask{this, m_nResumeRow, {}};
    // Continuing a stopped run: the rows it finished behind the resume row stay as they are.
    m_task.rowsToSkip = std::move(m_rowsFinishedAfterResume);
    // A moved-from vector has no promised content, so it is emptied explicitly for the next run.
    m_rowsFinishedAfterResume.clear();
    StartCheckWorker();
}

void CZarvelDlg::ClearRowsToCheck()
{
    // Without finished rows the table clears the range itself; otherwise the rows are cleared one
    // by one around them. With resume row 4, finished rows 6 and 7 and 10 rows in all, rows 4, 5,
    // 8 and 9 are cleared. The list must be in ascending order, as binary_search requires.
    if (m_rowsFinishedAfterResume.empty()) {
        m_listResults.ClearResultCellsFrom(m_nResumeRow, m_bSelectedOnly);
        return;
    }
    for (int row = std::max(m_nResumeRow, 0); row < m_listResults.RowCount(); ++row) {
        if (m_bSelectedOnly && !m_listResults.IsSelected(row))
            continue;
        if (!std::binary_search(m_rowsFinishedAfterResume.begin(), m_rowsFinishedAfterResume.end(), row))
            m_listResults.ClearResultCells(row);
    }
}

// Checks the selected rows without a question. CheckFailedOrOldLinks and UseRedirectTarget arrange
// the selection and then call this, so the selection is how they hand over their rows.
void CZarvelDlg::OnRefreshSelected()
{
    if (m_bWorkerActive || m_bClosing)
        return;
    if (m_listResults.RowCount() <= 0)
        return;
    m_bSelectedOnly = true;
    m_selectedRows.clear();
    const int firstSelected = m_listResults.FirstSelectedRow();
    if (firstSelected >= 0) {
        m_nResumeRow = firstSelected;
        m_selectedRows = m_listResults.SelectedRows(firstSelected);
    }
    m_listResults.ClearResultCellsFrom(m_nResumeRow, true);
    m_task = CheckTask{this, m_nResumeRow, {}};
    StartCheckWorker();
}

void CZarvelDlg::UseRedirectTarget()
{
    if (m_bWorkerActive || m_bClosing)
        return;
    // With nothing selected, the row the context menu was opened on stands in for the selection.
    if (m_listResults.SelectedCount() == 0 && m_listResults.IsValidRow(m_nContextRow))
        m_listResults.SetSelected(m_nContextRow, true);
    // Only rows that have a target take part; the others are deselected so that the check
    // that follows leaves them alone.
    bool anyTarget = false;
    for (const int row : m_listResults.SelectedRows()) {
        const std::string target = m_listResults.Cell(row, ResultColumn::Redirection);
        if (target.empty()) {
            m_listResults.SetSelected(row, false);
            continue;
        }
        // The target must be in the Url cell before OnRefreshSelected runs, which clears the row's
        // results and starts the check.
        m_listResults.SetCell(row, ResultColumn::Url, target);
        anyTarget = true;
    }
    if (anyTarget)
        OnRefreshSelected();
}

void CZarvelDlg::OnRefreshCurrent()
{
    if (m_bWorkerActive || m_bClosing)
        return;
    m_bSelectedOnly = false;
    m_selectedRows.clear();
    if (m_nContextRow < 0 || !m_listResults.IsValidRow(m_nContextRow))
        return;
    m_nResumeRow = m_nContextRow;
    m_task = CheckTask{this, m_nContextRow, m_listResults.Cell(m_nContextRow, ResultColumn::Url)};
    m_listResults.ClearResultCells(m_nContextRow);
    StartCheckWorker();
}

// Unlike the other run commands it keeps the import's undo, because this check belongs to the
// import. The row state is reset since it may refer to rows of the table that was replaced.
void CZarvelDlg::StartCheckAfterImport()
{
    if (m_bWorkerActive || m_bClosing)
        return;
    if (m_listResults.RowCount() == 0)
        return;
    m_task = CheckTask{this, 0, {}};
    m_nResumeRow = 0;
    m_bSelectedOnly = false;
    m_nContextRow = -1;
    m_bRunFinished = true;
    StartCheckWorker(KeepImportUndo::Yes);
}

void CZarvelDlg::OnStopCheck()
{
    // Asks for the stop and returns without waiting. m_bWorkerActive stays set until the worker
    // gets to WorkerFinished, so a new run is refused until then.
    m_stopEvent.Set();
    m_bStopPressed = true;
    SetStatusText("");
    SetProgressRange(0, 0);
    SetProgressPosition(0);
}

void CZarvelDlg::OnListItemChanged()
{
    // OnRecheck then no longer asks whether to keep checking: a change of the selection gives up
    // the offer to continue a stopped run.
    m_bRunFinished = true;
}

void CZarvelDlg::SelectionChanged(int /*firstRow*/, int /*lastRow*/)
{
    OnListItemChanged();
}

// --- Menus and list commands --------------------------------------------------------------

void CZarvelDlg::OnCommand(int commandId)
{
    // Commands that need a row act on m_nContextRow, which ShowContextMenu sets before it calls
    // this. The entries for other browsers are handled in ShowImportMenu, because their ids depend
    // on the profiles found. An unknown id does nothing.
    switch (commandId) {
    case command::kAddAndCheck: OnAddAndCheck(); break;
    case command::kExit: OnExit(); break;
    case command::kExportResults: ExportCsv(); break;
    case command::kImportList: ShowImportMenu(); break;
    case command::kRecheck: OnRecheck(); break;
    case command::kClearResults: ClearResults(); break;
    case command::kStopCheck: OnStopCheck(); break;
    case command::kRemoveSelectedRows: RemoveSelectedRows(); break;
    case command::kRemoveContextRow: RemoveContextRow(); break;
    case command::kRemoveAllRows: RemoveAllRows(); break;
    case command::kRefreshSelected: OnRefreshSelected(); break;
    case command::kRefreshCurrent: OnRefreshCurrent(); break;
    case command::kSelectAllRows: SelectAllRows(); break;
    case command::kInvertSelection: InvertSelection(); break;
    case command::kOpenContextRow: OpenContextRow(); break;
    case command::kCopyLinks: CopyLinks(); break;
    case command::kCopyRows: CopyRows(); break;
    case command::kImportContextRowPage: OnImportContextRowPage(); break;
    case command::kUseRedirectTarget: UseRedirectTarget(); break;
    case command::kFixBrowserBookmarks: FixBrowserBookmarks(); break;
    case command::kUndoBookmarkFix: UndoBookmarkFix(); break;
    case command::kFindArchivedCopy: FindArchivedCopies(); break;
    case command::kUndoImport: UndoImport(); break;
    case command::kCheckWholeSite: OnCheckWholeSite(); break;
    case command::kPagesLinkingHere: ShowPagesLinkingHere(); break;
    case command::kCheckStaleFailedOnly:
    case command::kCheckStaleOlderThanHour:
    case command::kCheckStaleOlderThanDay:
    case command::kCheckStaleOlderThanWeek:
    case command::kCheckStaleOlderThanMonth: CheckFailedOrOldLinks(StaleCheckAge(commandId)); break;
    case command::kImportTextFile: OnImportTextFile(); break;
    case command::kImportIEFavorites: OnImportIEFavorites(); break;
    case command::kImportFirefoxFavorites: OnImportFirefoxFavorites(); break;
    case command::kImportOperaFavorites: OnImportOperaFavorites(); break;
    case command::kImportChromeFavorites: OnImportChromeFavorites(); break;
    case command::kImportHtmlFile: OnImportHtmlFile(); break;
    case command::kImportWebPage: OnImportWebPage(); break;
    case command::kExportBookmarksAll: ExportBookmarks({ExportRows::All, RedirectTargets::Keep, std::nullopt}); break;
    case command::kExportBookmarksOk: ExportBookmarks({ExportRows::OkOnly, RedirectTargets::Keep, std::nullopt}); break;
    case command::kExportBookmarksOkRedirected:
        ExportBookmarks({ExportRows::OkOnly, RedirectTargets::Use, std::nullopt});
        break;
    default: break;
    }
}

int CZarvelDlg::ShowContextMenu(int rowUnderCursor)
{
    // The menu is never offered while a run or an import has the command controls disabled,
    // nor once the window is closing.
    if (!m_bControlsEnabled || m_bClosing)
        return 0;
    if (m_listResults.RowCount() == 0)
        return 0;
    // A click below the last row gives -1, so a row left over from an earlier menu is not acted on
    // by mistake.
    m_nContextRow = m_listResults.IsValidRow(rowUnderCursor) ? rowUnderCursor : -1;
    std::vector<MenuItem> items = ContextMenuItems();
    // The pages linking to a link are known for rows a whole-site check found.
    const bool placesKnown = m_nContextRow >= 0 && !m_listResults.Record(m_nContextRow).places.empty();
    for (MenuItem& item : items)
        if (item.commandId == command::kPagesLinkingHere)
            item.enabled = placesKnown;
    AppendBookmarkFixItems(items, m_undoFixTarget.has_value());
    // Asked again for each menu, since whether an import can be undone changes with the commands
    // run in between.
    AppendUndoImportItem(items, CanUndoImport() && !m_bWorkerActive);
    const int chosen = m_view.ShowPopupMenu(items, MenuPlacement::AtCursor);
    if (chosen != 0)
        OnCommand(chosen);
    return 0;
}

void CZarvelDlg::ShowImportMenu()
{
    if (!m_bControlsEnabled || m_bClosing)
        return;
    // The other browsers' profiles are looked up afresh each time the menu opens.
    const std::vector<ChromiumProfile> otherBrowsers = FindAllChromiumProfiles();
    std::vector<std::string> otherBrowserTexts;
    for (const ChromiumProfile& profile : otherBrowsers)
        otherBrowserTexts.push_back(profile.MenuText());
    const int chosen = m_view.ShowPopupMenu(ImportMenuItems(otherBrowserTexts), MenuPlacement::BelowImportButton);
    // The ids of the other browsers count up from kImportOtherBrowserFirst in the order of the
    // list, so the third one gives 2. A smaller id gives a negative number and goes to OnCommand;
    // 0 means that nothing was chosen.
    const int other = chosen - command::kImportOtherBrowserFirst;
    if (other >= 0 && other < static_cast<int>(otherBrowsers.size()))
        OnImportOtherBrowser(otherBrowsers[static_cast<size_t>(other)]);
    else if (chosen != 0)
        OnCommand(chosen);
}

void CZarvelDlg::ClearResults()
{
    if (m_bWorkerActive)
        return;
    // The table kept for undoing an import is given up here, as in the remove commands below.
    DropReplacedTable();
    m_listResults.DeleteAllRows();
    SetStatusText("");
    SetProgressRange(0, 0);
    SetProgressPosition(0);
    AutosaveSession();
}

void CZarvelDlg::OpenContextRow()
{
    if (m_nContextRow == -1 || m_listResults.RowCount() == 0 || !m_listResults.IsValidRow(m_nContextRow))
        return;
    if (const std::optional<std::string> address =
            WebAddressToOpen(m_listResults.Cell(m_nContextRow, ResultColumn::Url)))
        m_view.OpenUrl(*address);
}

bool CZarvelDlg::AskToRemove(const std::string& text)
{
    return m_view.ShowMessageBox(Question(text, MessageBoxButtons::YesNo)) == MessageBoxAnswer::Yes;
}

void CZarvelDlg::RemoveContextRow()
{
    if (m_bWorkerActive || !m_listResults.IsValidRow(m_nContextRow))
        return;
    if (!AskToRemove("Remove Selected Item 删除当前选中的项?"))
        return;
    DropReplacedTable();
    m_listResults.DeleteRow(m_nContextRow);
    // Must come before m_nContextRow is reset. Ids are index + 1: with index 4 deleted, the row
    // that had Id 6 now stands at index 4 and needs Id 5. Rows before it keep theirs.
    RenumberIds(m_nContextRow);
    m_nContextRow = -1;
    // The rows have moved up, so a resume row noted earlier may now mean another link. The next
    // recheck starts at the top, and marking the run as finished drops the offer to continue.
    m_nResumeRow = 0;
    m_bRunFinished = true;
    if (m_listResults.RowCount() == 0)
        m_bSelectedOnly = false;
    AutosaveSession();
}

void CZarvelDlg::RemoveSelectedRows()
{
    if (m_bWorkerActive)
        return;
    if (!AskToRemove("Remove All Selected Items 删除全部选中的项?"))
        return;
    const int deleted = m_listResults.DeleteSelectedRows();
    // The result is the first deleted row, or negative when nothing was selected. In that case the
    // import can still be undone, as the table has not changed.
    if (deleted >= 0)
        DropReplacedTable();
    const int firstDeleted = std::max(deleted, 0);
    m_nContextRow = -1;
    m_nResumeRow = 0;
    m_bRunFinished = true;
    if (m_listResults.RowCount() == 0)
        m_bSelectedOnly = false;
    else
        RenumberIds(firstDeleted);  // with nothing deleted: every row
    AutosaveSession();
}

void CZarvelDlg::RemoveAllRows()
{
    if (m_bWorkerActive)
        return;
    if (!AskToRemove("Remove All 删除所有项?"))
        return;
    DropReplacedTable();
    m_listResults.DeleteAllRows();
    // No row is left for the context row, the resume row or a selected-only run to refer to.
    m_nContextRow = -1;
    m_bSelectedOnly = false;
    m_nResumeRow = 0;
    m_bRunFinished = true;
    AutosaveSession();
}

void CZarvelDlg::RenumberIds(int firstRow)
{
    m_listResults.RenumberIds(firstRow);
}

void CZarvelDlg::SelectAllRows()
{
    m_listResults.SetAllSelected(true);
}

void CZarvelDlg::InvertSelection()
{
    m_listResults.InvertSelection();
}

// --- Export and clipboard -----------------------------------------------------------------

void CZarvelDlg::ExportCsv()
{
    // Row numbers 0 to RowCount() - 1 in table order; an empty table gives an empty list, and the
    // save dialog is still shown.
    std::vector<int> rows(static_cast<size_t>(m_listResults.RowCount()));
    for (size_t row = 0; row < rows.size(); ++row)
        rows[row] = static_cast<int>(row);
    ExportCsvRows(rows);
}

void CZarvelDlg::ExportCsvRows(const std::vector<int>& rows)
{
    // The second type writes the same bytes behind a UTF-8 byte-order mark, for Excel; the
    // third every column with the verdict and its evidence (store/detailed_csv_export.h); then
    // the other output formats (report/output_formats.h), and last any file, as plain CSV.
    constexpr size_t kExcelWithBomType = 1;
    constexpr size_t kWithDetailsType = 2;
    FileDialogRequest request;
    request.filters = {{"Excel 表格文件(*.csv)", "*.csv"},
                       {"CSV for Excel (UTF-8 with BOM)", "*.csv"},
                       {"CSV with details 含详情的CSV (*.csv)", "*.csv"}};
    // Runs parallel to request.filters: the format at an index belongs to the filter at that
    // index, so a filter added in one place must get its format in the same place. The first three
    // are CSV, which puts the first format from kOutputFormats at index 3.
    std::vector<report::OutputFormat> formatOfType(request.filters.size(), report::OutputFormat::Csv);
    for (const report::OutputFormatEntry& format : report::kOutputFormats) {
        // Formats without a dialog text are left out of both lists, which keeps the indices in
        // step.
        if (format.exportType.empty())
            continue;
        request.filters.push_back({std::string(format.exportType), "*." + std::string(format.extension)});
        formatOfType.push_back(format.format);
    }
    request.filters.push_back({"全部文件(*.*)", "*.*"});
    formatOfType.push_back(report::OutputFormat::Csv);
    request.defaultExtension = "csv";
    request.proposedName = "Zarvel.csv";
    request.confirmOverwrite = true;
    const std::optional<FileChoice> choice = m_view.ChooseSaveFileAndType(request);
    if (!choice || choice->path.empty())
        return;
    const CsvByteOrderMark mark =
        choice->filterIndex == kExcelWithBomType ? CsvByteOrderMark::With : CsvByteOrderMark::Without;
    // An index beyond the list is written as plain CSV.
    const report::OutputFormat format =
        choice->filterIndex < formatOfType.size() ? formatOfType[choice->filterIndex] : report::OutputFormat::Csv;
    std::error_code error;
    bool written = false;
    // Tested first, because the detailed type also stands as Csv in formatOfType and would
    // otherwise be written as a plain table.
    if (choice->filterIndex == kWithDetailsType)
        written = ExportDetailedCsv(m_listResults, rows, choice->path, &error);
    else if (format != report::OutputFormat::Csv)
        written = WriteCsvFile(choice->path, report::BuildOutputText(m_listResults, rows, format), &error);
    else
        written = WriteCsvFile(choice->path, BuildCsvTextOfRows(m_listResults, rows, mark), &error);
    if (written)
        return;
    std::string text = "Export " + choice->path + " Failed. 导出失败";
    // The writer may fail without giving an error code; the message then ends after the file name.
    // System messages need not be UTF-8, hence the conversion.
    if (error)
        text += "\n" + ToValidUtf8(error.message());
    (void)m_view.ShowMessageBox({std::move(text), "Error 错误", MessageBoxButtons::Ok, MessageBoxIcon::Error,
                                 MessageBoxAnswer::Ok});
}

void CZarvelDlg::CopyLinks()
{
    PutTextOnClipboard(m_view, BuildCopyLinksText(m_listResults));
}

void CZarvelDlg::CopyRows()
{
    PutTextOnClipboard(m_view, BuildCopyRowsText(m_listResults));
}

// --- Imports (their bodies come with the importers) ----------------------------------------
// The text-file, HTML-file and web-page imports are in app/logic/import_commands.cpp.


// --- Import hand-off ----------------------------------------------------------------------

void CZarvelDlg::OnAddLink(const BookmarkEntry* entry)
{
    // A null entry is ignored. The entry need only live for the duration of this call, because the
    // bridge returns after the link has been added or the call refused; this is why the lambda may
    // capture by reference.
    if (entry == nullptr)
        return;
    (void)m_bridge.Call([&] { AddLinkOnWindowThread(*entry); });
}

void CZarvelDlg::AddLinkOnWindowThread(const BookmarkEntry& entry)
{
    // Lets http and https addresses through. Others, such as "file:" or "javascript:" entries,
    // return before they can cause the table to be replaced.
    if (!StartsWithIgnoreAsciiCase(entry.url, "http"))
        return;
    // A replacing import changes the table only once it has a link to put in it.
    if (std::exchange(m_replaceTableAtFirstLink, false))
        ReplaceTableForImport();
    // Comes after the replacement above, so a replacing import looks for duplicates among its own
    // links and not in the old table.
    if (FindRowByUrl(entry.url) >= 0)
        return;  // the existing row keeps its Title and Referer
    const int n = m_listResults.RowCount();
    RowCells cells;
    cells[static_cast<size_t>(ResultColumn::Id)] = std::to_string(n + 1);
    cells[static_cast<size_t>(ResultColumn::Url)] = entry.url;
    cells[static_cast<size_t>(ResultColumn::Title)] = entry.title;
    cells[static_cast<size_t>(ResultColumn::Referer)] = entry.source;
    m_listResults.InsertRow(n, std::move(cells));
}

void CZarvelDlg::RunBookmarkCommand(CFavorites& reader, const std::string& browser)
{
    if (m_bWorkerActive || m_bClosing)
        return;
    // Serves as a signal in both directions: it tells AddLinkOnWindowThread to replace the table
    // at the first usable link, and if it is still set after the reading, no such link came.
    m_replaceTableAtFirstLink = true;
    (void)reader.GetFavorites(this);  // its result does not matter: what came is what counts
    if (std::exchange(m_replaceTableAtFirstLink, false)) {
        // Not installed, no profile, an empty or unreadable store: the table stays.
        TellImportFoundNothing("No " + browser + " bookmarks found 未找到" + browser + "书签",
                               ImportProblem::NothingFound);
        return;
    }
    AutosaveSession();
    StartCheckAfterImport();
}

void CZarvelDlg::TellImportFoundNothing(const std::string& text, ImportProblem problem)
{
    // Only CannotRead is shown as an error; finding nothing is a plain notice.
    const bool failure = problem == ImportProblem::CannotRead;
    (void)m_view.ShowMessageBox({ToValidUtf8(text), failure ? "Error 错误" : std::string(kTipsCaption),
                                 MessageBoxButtons::Ok, failure ? MessageBoxIcon::Error : MessageBoxIcon::Information,
                                 MessageBoxAnswer::Ok});
}

int CZarvelDlg::FindRowByUrl(std::optional<std::string_view> url) const
{
    return m_listResults.FindRowByUrl(url);
}

int CZarvelDlg::FindRowWithSameHost(std::optional<std::string_view> url, int limit) const
{
    return m_listResults.FindRowWithSameHost(url, limit);
}

// --- Session file -------------------------------------------------------------------------

void CZarvelDlg::SaveSessionAtClose()
{
    if (m_sessionKeeper)
        (void)m_sessionKeeper->SaveNowIfChanged();  // a failure keeps the old file, and says so
}

void CZarvelDlg::SaveSession()
{
    if (!m_sessionKeeper)
        return;
    // A failure keeps the old file; the keeper says so in the status line.
    (void)m_sessionKeeper->SaveNow();
}

void CZarvelDlg::AutosaveSession()
{
    if (m_sessionKeeper)
        m_sessionKeeper->Autosave();
}

bool CZarvelDlg::IsSessionReadOnly() const
{
    return m_sessionKeeper && m_sessionKeeper->IsReadOnly();
}

void CZarvelDlg::SetAutosaveIntervalForTesting(std::chrono::milliseconds interval)
{
    if (m_sessionKeeper)
        m_sessionKeeper->SetIntervalForTesting(interval);
}

void CZarvelDlg::LoadSession()
{
    if (!m_sessionPath)
        return;
    // The qualifier is needed because the member of the same name hides the free function. The row
    // state is reset only after a successful load; on failure it stays as it was.
    if (zarvel::LoadSession(m_listResults, *m_sessionPath)) {
        m_nResumeRow = 0;
        m_bSelectedOnly = false;
        m_nContextRow = -1;
    }
}

}  // namespace zarvel
