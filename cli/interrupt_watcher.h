#pragma once
// zarvel-check's interrupts: SIGINT (Ctrl-C) and SIGTERM.
//
// Contract:
//   - Make one InterruptWatcher on the main thread before any other thread starts. It blocks
//     both signals in that thread, and so in every thread started after it; a thread of its
//     own waits for them, so they arrive there and nowhere else.
//   - The first interrupt raises Flag(): the run stops, and the program goes on to write what
//     it decided and ends by itself. From then on ExitStatus() is 128 + that signal (130, 143),
//     whatever comes after.
//   - While the run goes on, the program gets `grace` from the first interrupt to end or to
//     reach its save; after that it is ended at once (a lookup the system resolver will not
//     give up, a reader that stopped reading must not keep it alive). Later interrupts within
//     the grace change nothing: ending sooner would only lose the save that is about to come.
//   - While a SavePhase lives (the outputs written at the end: the session file, a report),
//     no grace runs: the first interrupt, whenever it came, lets the save go to its end, however
//     long a large table takes. Any later interrupt that arrives in the save ends the program at
//     once, with the first interrupt's status, and says on standard error, one line each, what
//     the phase says is not written yet. Files are written whole with write-then-rename, so an
//     ended save leaves the old file as it was.
//   - When the phase ends after an interrupt, the grace starts afresh: what is left is the
//     goodbye.
//   - Ending at once still writes what standard output holds if that is quick (kLastWriteGrace).

#include <signal.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/cancel_flag.h"

namespace zarvel::cli {

// How long an interrupted run may take to end or reach its save.
inline constexpr std::chrono::milliseconds kInterruptGrace{900};
// How long the last write of what standard output holds may take when the program is ended.
inline constexpr std::chrono::milliseconds kLastWriteGrace{50};

class InterruptWatcher {
public:
    explicit InterruptWatcher(std::chrono::milliseconds grace = kInterruptGrace);
    ~InterruptWatcher();
    InterruptWatcher(const InterruptWatcher&) = delete;
    InterruptWatcher& operator=(const InterruptWatcher&) = delete;

    [[nodiscard]] const CancelFlag& Flag() const noexcept { return m_interrupted; }
    // 130 for SIGINT, 143 for SIGTERM; 0 while not interrupted.
    [[nodiscard]] int ExitStatus() const noexcept { return m_exitStatus.load(); }

    // The save at the end of the program, from construction to destruction. One at a time.
    class SavePhase {
    public:
        explicit SavePhase(InterruptWatcher& watcher);
        ~SavePhase();
        SavePhase(const SavePhase&) = delete;
        SavePhase& operator=(const SavePhase&) = delete;

        // What an end now would leave unwritten, one sentence each ("the session s.ini was not
        // saved; it is as it was before the run"); empty once everything is written.
        void SetUnsaved(std::vector<std::string> sentences);

    private:
        InterruptWatcher& m_watcher;
    };

private:
    enum class Phase { Run, Save, Stopping };

    void Watch();
    void SetPhase(Phase phase);
    [[noreturn]] void EndAgain();
    [[noreturn]] void EndNow();

    const std::chrono::milliseconds m_grace;
    sigset_t m_signals{};
    CancelFlag m_interrupted;
    std::atomic<int> m_exitStatus{0};
    std::atomic<Phase> m_phase{Phase::Run};
    std::mutex m_unsavedLock;
    std::vector<std::string> m_unsaved;  // under m_unsavedLock
    std::thread m_thread;
};

}  // namespace zarvel::cli
