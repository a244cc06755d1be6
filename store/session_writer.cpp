/*
 * Runs one thread that writes submitted snapshots and fires the timer, both from the loop in Run.
 * Submit and ArmTimer leave their request under m_mutex and wake the loop through m_wake; the loop
 * reports back through m_idle and m_lastReport. Disk work and handlers run with the mutex
 * released, so callers are not held up by them. Write compares the file's identity with m_expected
 * before saving and renews m_expected afterwards.
 */
#include "store/session_writer.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <utility>

#include "store/session_file.h"

namespace zarvel {

namespace {

std::optional<BackgroundSessionWriter::FileIdentity> Identify(const std::filesystem::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return BackgroundSessionWriter::FileIdentity{
        static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
        static_cast<std::int64_t>(info.st_size),
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

// "<path>.outside-YYYYMMDD-HHMMSS" (UTC), with "-2", "-3" … when that name is taken.
std::filesystem::path AsideName(const std::filesystem::path& path)
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    std::array<char, 32> stamp{};
    if (::gmtime_r(&now, &parts) != nullptr)
        (void)std::strftime(stamp.data(), stamp.size(), "%Y%m%d-%H%M%S", &parts);
    const std::string base = path.string() + ".outside-" + stamp.data();
    std::filesystem::path candidate = base;
    std::error_code error;
    for (int n = 2; std::filesystem::exists(candidate, error) && n < 1000; ++n)
        candidate = base + "-" + std::to_string(n);
    return candidate;
}

}  // namespace

BackgroundSessionWriter::BackgroundSessionWriter(std::filesystem::path path, ReportHandler onWritten,
                                                 TimerHandler onTimer)
    : m_path(std::move(path)), m_onWritten(std::move(onWritten)), m_onTimer(std::move(onTimer))
{
    // Set before the thread starts, so no lock is needed yet.
    m_expected = Identify(m_path);
    m_thread = std::thread([this] { Run(); });
}

BackgroundSessionWriter::~BackgroundSessionWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void BackgroundSessionWriter::Submit(SessionSnapshot snapshot, std::uint64_t changeCount)
{
    {
        std::lock_guard lock(m_mutex);
        m_pending = std::move(snapshot);
        m_pendingChangeCount = changeCount;
    }
    m_wake.notify_all();
}

void BackgroundSessionWriter::ArmTimer(std::chrono::milliseconds delay)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_timerDue)
            return;
        m_timerDue = std::chrono::steady_clock::now() + delay;
    }
    m_wake.notify_all();
}

SessionWriteReport BackgroundSessionWriter::WaitUntilWritten()
{
    std::unique_lock lock(m_mutex);
    // Both tests are needed: while a snapshot is being written, m_pending is already empty. If
    // nothing was ever submitted, the wait ends at once with a default report whose serial is 0.
    m_idle.wait(lock, [this] { return !m_pending && !m_writing; });
    return m_lastReport;
}

bool BackgroundSessionWriter::FileIsAsLastSeen()
{
    const std::optional<FileIdentity> current = Identify(m_path);
    const std::lock_guard lock(m_mutex);
    return current && current == m_expected;
}

void BackgroundSessionWriter::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // The order of the checks matters. A waiting snapshot comes before m_stopping, so the
        // destructor's join returns only after it has been dealt with; a timer still armed at that
        // moment is dropped.
        if (m_pending) {
            const SessionSnapshot snapshot = std::move(*m_pending);
            const std::uint64_t changeCount = m_pendingChangeCount;
            m_pending.reset();
            m_writing = true;
            lock.unlock();
            SessionWriteReport report = Write(snapshot, changeCount);
            // Called without the lock, so the handler may call Submit or ArmTimer. m_writing is
            // still true, so calling WaitUntilWritten from here would block forever.
            m_onWritten(report);
            lock.lock();
            m_lastReport = std::move(report);
            m_writing = false;
            m_idle.notify_all();
            continue;  // the snapshot's rows are let go outside the lock, above
        }
        if (m_stopping)
            return;
        if (m_timerDue && std::chrono::steady_clock::now() >= *m_timerDue) {
            m_timerDue.reset();
            lock.unlock();
            m_onTimer();
            lock.lock();
            continue;
        }
        // No condition is passed to the waits, because the loop examines everything again after
        // any wake-up, including one without a cause.
        if (m_timerDue)
            m_wake.wait_until(lock, *m_timerDue);
        else
            m_wake.wait(lock);
    }
}

SessionWriteReport BackgroundSessionWriter::Write(const SessionSnapshot& snapshot, std::uint64_t changeCount)
{
    SessionWriteReport report;
    std::optional<FileIdentity> expected;
    {
        std::lock_guard lock(m_mutex);
        // Counts attempts, so a failed write uses up a number as well.
        report.serial = ++m_serial;
        expected = m_expected;
    }
    report.changeCount = changeCount;

    const std::optional<FileIdentity> current = Identify(m_path);
    // If no file was there before, expected is empty and any file found now differs from it, so it
    // is moved aside too.
    if (current && current != expected) {
        // Not the file this window wrote: another program's, kept rather than overwritten.
        const std::filesystem::path aside = AsideName(m_path);
        if (::rename(m_path.c_str(), aside.c_str()) != 0) {
            report.error = std::error_code(errno, std::generic_category());
            return report;
        }
        report.keptOutsideFile = aside;
    } else if (!current && expected) {
        report.fileWasDeleted = true;
    }

    report.written = SaveSession(snapshot, m_path, &report.error);
    if (report.written) {
        std::lock_guard lock(m_mutex);
        // Saving puts a new file in place of the old one, so its identity changes. Without this
        // step the next Write would take this window's own file for another program's and move it
        // aside.
        m_expected = Identify(m_path);
    }
    return report;
}

}  // namespace zarvel
