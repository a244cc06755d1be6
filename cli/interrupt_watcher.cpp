#include "cli/interrupt_watcher.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace zarvel::cli {

namespace {

// Our own "look at the phase again" (and "stop watching"), sent to the watcher's thread only.
constexpr int kWakeSignal = SIGUSR1;

timespec ToTimespec(std::chrono::steady_clock::duration duration)
{
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count();
    timespec converted{};
    converted.tv_sec = static_cast<time_t>(nanoseconds / 1'000'000'000);
    converted.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
    return converted;
}

// The process's end, straight from the kernel: a runtime's own exit handling (a sanitizer's,
// for one) could wait for a thread that is stuck in its write.
[[noreturn]] void EndProcess(int status)
{
    syscall(SYS_exit_group, status);
    _exit(status);
}

// Every byte to standard error, as far as it takes them; no stdio, whose lock another thread
// may hold.
void WriteToStandardError(const std::string& text)
{
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = write(STDERR_FILENO, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        written += static_cast<size_t>(count);
    }
}

}  // namespace

InterruptWatcher::InterruptWatcher(std::chrono::milliseconds grace) : m_grace(grace)
{
    sigemptyset(&m_signals);
    sigaddset(&m_signals, SIGINT);
    sigaddset(&m_signals, SIGTERM);
    sigaddset(&m_signals, kWakeSignal);
    pthread_sigmask(SIG_BLOCK, &m_signals, nullptr);
    m_thread = std::thread([this] { Watch(); });
}

InterruptWatcher::~InterruptWatcher()
{
    SetPhase(Phase::Stopping);
    m_thread.join();
}

InterruptWatcher::SavePhase::SavePhase(InterruptWatcher& watcher) : m_watcher(watcher)
{
    SetUnsaved({});
    m_watcher.SetPhase(Phase::Save);
}

InterruptWatcher::SavePhase::~SavePhase()
{
    m_watcher.SetPhase(Phase::Run);
    SetUnsaved({});
}

void InterruptWatcher::SavePhase::SetUnsaved(std::vector<std::string> sentences)
{
    const std::lock_guard lock(m_watcher.m_unsavedLock);
    m_watcher.m_unsaved = std::move(sentences);
}

void InterruptWatcher::SetPhase(Phase phase)
{
    m_phase.store(phase);
    pthread_kill(m_thread.native_handle(), kWakeSignal);
}

void InterruptWatcher::Watch()
{
    using Clock = std::chrono::steady_clock;
    bool interrupted = false;
    bool graceRuns = false;
    Clock::time_point graceEnds;
    for (;;) {
        const Phase phase = m_phase.load();
        if (phase == Phase::Stopping)
            return;
        // A save stops the grace; once it is over, the goodbye gets a grace of its own.
        if (phase == Phase::Save) {
            graceRuns = false;
        } else if (interrupted && !graceRuns) {
            graceRuns = true;
            graceEnds = Clock::now() + m_grace;
        }

        int received = 0;
        if (graceRuns) {
            const Clock::duration left = graceEnds - Clock::now();
            if (left <= Clock::duration::zero())
                EndNow();
            const timespec wait = ToTimespec(left);
            received = sigtimedwait(&m_signals, nullptr, &wait);
        } else {
            received = sigwaitinfo(&m_signals, nullptr);
        }
        // Anything else is a wake-up, the grace's time running out, or EINTR: look again.
        if (received != SIGINT && received != SIGTERM)
            continue;
        if (!interrupted) {
            interrupted = true;
            m_exitStatus = 128 + received;
            m_interrupted.Raise();
        } else if (m_phase.load() == Phase::Save) {
            EndAgain();
        }
    }
}

void InterruptWatcher::EndAgain()
{
    std::string text;
    {
        const std::lock_guard lock(m_unsavedLock);
        for (const std::string& sentence : m_unsaved)
            text += "zarvel-check: interrupted again: " + sentence + "\n";
    }
    WriteToStandardError(text);
    EndNow();
}

// Ends the program at once with the interrupt's status. What standard output holds is written
// if that is quick; a reader that stopped reading (a paused pager, a full pipe) keeps a writer
// waiting for ever, and that must not keep the program alive: the rows it would not take are
// lost, which is what an interrupt means.
void InterruptWatcher::EndNow()
{
    const int status = m_exitStatus.load();
    try {
        std::thread([status] {
            std::fflush(stdout);
            EndProcess(status);
        }).detach();
        std::this_thread::sleep_for(kLastWriteGrace);
    } catch (const std::system_error&) {
        // No thread for the last write: end without it.
    }
    EndProcess(status);
}

}  // namespace zarvel::cli
