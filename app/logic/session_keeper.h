#pragma once
// Keeps the session file up to date while the window runs, so that a crash, kill -9, a power
// cut or the end of the desktop session loses at most the last few seconds of results.
//
// CZarvelDlg asks for a save at the end of every run or import worker, after an import on the
// window thread and after rows are removed; the keeper itself saves kAutosaveInterval after
// the first change that is not saved yet. A save takes a snapshot of the rows on the window
// thread (a copy of row handles) and writes it on the writer's thread; nothing is written when
// nothing changed since the last save. A failed save keeps the previous file, says so once in
// the status line, and is tried again an interval later.
//
// Threads: everything here runs on the window thread; the writer's reports and timer reach it
// through MainWindowView::PostToWindowThread.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/logic/main_window_view.h"
#include "table/results_table.h"
#include "store/session_lock.h"
#include "store/session_snapshot.h"
#include "store/session_writer.h"

namespace zarvel {

// How long a change may stay unsaved while the window runs.
inline constexpr std::chrono::milliseconds kAutosaveInterval = std::chrono::seconds(30);

class SessionKeeper final : private ResultsTableObserver {
public:
    // `table` and `view` must outlive the keeper.
    SessionKeeper(ResultsTable& table, std::filesystem::path path, MainWindowView& view);
    ~SessionKeeper() override;
    SessionKeeper(const SessionKeeper&) = delete;
    SessionKeeper& operator=(const SessionKeeper&) = delete;

    // Tries to become the one window that writes this session file.
    [[nodiscard]] SessionLock::State TakeLock();
    // From now on nothing is written to the session file.
    void SetReadOnly();
    [[nodiscard]] bool IsReadOnly() const noexcept { return m_readOnly; }

    // Once the session has been loaded: from now on changes of the table are saved.
    void Start();
    [[nodiscard]] bool IsStarted() const noexcept { return m_writer != nullptr; }

    // Writes the table in the background when it changed since the last save.
    void Autosave();
    // Writes the table now and waits until it is on disk (close, end of the desktop session).
    // True when the file holds the table (or nothing is to be written: read-only).
    bool SaveNow();
    // The same at the window's close, except that a table that has not changed since its last
    // save (or its load) is not written again while the file is still the one that save left:
    // a large session need not be written and flushed to the disk once more.
    bool SaveNowIfChanged();

    // Test-only: the interval in place of kAutosaveInterval (a window process started by the
    // crash tests, which cannot wait 30 s per round).
    void SetIntervalForTesting(std::chrono::milliseconds interval) { m_interval = interval; }

private:
    void RowsInserted(int, int) override { NoteChange(); }
    void RowsRemoved(int, int) override { NoteChange(); }
    void TableReset() override { NoteChange(); }
    void CellsChanged(int, int, ResultColumn, ResultColumn) override { NoteChange(); }

    void NoteChange();
    void OnTimer();
    void OnWritten(const SessionWriteReport& report);

    ResultsTable& m_table;
    const std::filesystem::path m_path;
    MainWindowView& m_view;
    std::chrono::milliseconds m_interval = kAutosaveInterval;

    std::optional<SessionLock> m_lock;
    bool m_readOnly = false;
    bool m_timerArmed = false;
    bool m_failureShown = false;
    // Change count of the rows last handed to the writer; nothing after a failed write.
    std::optional<std::uint64_t> m_submitted;
    std::uint64_t m_handledSerial = 0;

    std::unique_ptr<SessionRowMirror> m_mirror;
    // Tasks posted to the window thread hold this weakly: one that runs after the keeper is
    // gone does nothing.
    std::shared_ptr<SessionKeeper*> m_self;
    std::unique_ptr<BackgroundSessionWriter> m_writer;  // last: its thread ends first
};

}  // namespace zarvel
