#pragma once
// Writes snapshots of the session on a thread of its own, so that saving never holds up the
// window thread, and keeps the autosave timer on that same thread.
//
// Only the newest snapshot matters: one submitted while another waits replaces it. Before each
// write the writer looks whether the file is still the one it wrote (or found at start); a file
// that another program put there meanwhile is moved aside under a new name instead of being
// overwritten, and a deleted one is simply written again.
//
// Threads: Submit, ArmTimer and WaitUntilWritten may be called from any thread. The two
// handlers run on the writer's thread and must not wait for the caller of WaitUntilWritten
// (post their work elsewhere instead).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "store/session_snapshot.h"

namespace zarvel {

struct SessionWriteReport {
    std::uint64_t serial = 0;       // 1 for the first write, and so on
    std::uint64_t changeCount = 0;  // as submitted with the snapshot
    bool written = false;
    std::error_code error;          // why it was not written
    bool fileWasDeleted = false;    // the file written last was gone (it is written again)
    std::filesystem::path keptOutsideFile;  // another program's file, moved here before writing
};

class BackgroundSessionWriter {
public:
    using ReportHandler = std::function<void(const SessionWriteReport&)>;
    using TimerHandler = std::function<void()>;

    BackgroundSessionWriter(std::filesystem::path path, ReportHandler onWritten, TimerHandler onTimer);
    // Writes a snapshot still waiting, then ends the thread.
    ~BackgroundSessionWriter();
    BackgroundSessionWriter(const BackgroundSessionWriter&) = delete;
    BackgroundSessionWriter& operator=(const BackgroundSessionWriter&) = delete;

    void Submit(SessionSnapshot snapshot, std::uint64_t changeCount);
    // Calls the timer handler once, `delay` from now. Does nothing while the timer is armed.
    void ArmTimer(std::chrono::milliseconds delay);
    // Blocks until no snapshot waits or is being written; returns the report of the last write.
    SessionWriteReport WaitUntilWritten();
    // Any thread: true when a file is at the path and it is the one last written (or found
    // when the writer was made), untouched since.
    [[nodiscard]] bool FileIsAsLastSeen();

    struct FileIdentity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modifiedNs = 0;
        friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
    };

private:
    void Run();
    SessionWriteReport Write(const SessionSnapshot& snapshot, std::uint64_t changeCount);

    const std::filesystem::path m_path;
    const ReportHandler m_onWritten;
    const TimerHandler m_onTimer;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::optional<SessionSnapshot> m_pending;
    std::uint64_t m_pendingChangeCount = 0;
    bool m_writing = false;
    bool m_stopping = false;
    std::optional<std::chrono::steady_clock::time_point> m_timerDue;
    std::uint64_t m_serial = 0;
    SessionWriteReport m_lastReport;
    // What the file at the path was after the last write, or when the writer was made
    // (nothing: there was no file).
    std::optional<FileIdentity> m_expected;

    std::thread m_thread;  // last: starts once everything above exists
};

}  // namespace zarvel
