// zarvel-check: the link checker on the command line. It runs the window's own check run over
// an in-memory table, with the main thread acting as the window thread, and prints the
// results as the window's CSV export or as JSON (cli/run_report.h).

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "app/logic/headless_view.h"
#include "app/logic/zarvel_dlg.h"
#include "check/check_url_probe.h"
#include "cli/link_sources.h"
#include "cli/options.h"
#include "cli/run_report.h"

namespace {

using namespace zarvel;

// A window without a screen that shows its status line on standard error when that is a
// terminal, rewriting one line as the run goes on.
class TerminalProgressView final : public HeadlessView {
public:
    TerminalProgressView() : m_showProgress(isatty(STDERR_FILENO) == 1) {}
    ~TerminalProgressView() override
    {
        if (m_shownSomething)
            std::fputs("\r\033[K", stderr);
    }

    void SetStatusText(const std::string& text) override
    {
        HeadlessView::SetStatusText(text);
        if (!m_showProgress)
            return;
        const int total = ProgressHigh() - ProgressLow();
        std::fprintf(stderr, "\r\033[K[%d/%d] %.*s", ProgressPosition() - ProgressLow(), total,
                     static_cast<int>(std::min<size_t>(text.size(), 200)), text.data());
        std::fflush(stderr);
        m_shownSomething = true;
    }

private:
    bool m_showProgress;
    bool m_shownSomething = false;
};

// Waits for SIGINT or SIGTERM on a thread of its own and asks the window to exit. The signals
// are blocked in every other thread, so they arrive here and nowhere else.
class InterruptWatcher {
public:
    explicit InterruptWatcher(std::function<void()> onInterrupt)
    {
        sigemptyset(&m_signals);
        sigaddset(&m_signals, SIGINT);
        sigaddset(&m_signals, SIGTERM);
        sigaddset(&m_signals, SIGUSR1);  // our own "stop watching"
        pthread_sigmask(SIG_BLOCK, &m_signals, nullptr);
        m_thread = std::thread([this, onInterrupt = std::move(onInterrupt)] {
            int received = 0;
            while (sigwait(&m_signals, &received) == 0) {
                if (received == SIGUSR1)
                    return;
                m_interrupted = true;
                onInterrupt();
            }
        });
    }
    ~InterruptWatcher()
    {
        pthread_kill(m_thread.native_handle(), SIGUSR1);
        m_thread.join();
    }
    InterruptWatcher(const InterruptWatcher&) = delete;
    InterruptWatcher& operator=(const InterruptWatcher&) = delete;

    [[nodiscard]] bool Interrupted() const noexcept { return m_interrupted; }

private:
    sigset_t m_signals{};
    std::atomic<bool> m_interrupted{false};
    std::thread m_thread;
};

}  // namespace

int main(int argc, char** argv)
{
    std::string error;
    const std::optional<cli::Options> options = cli::ParseOptions({argv + 1, argv + argc}, error);
    if (!options) {
        std::cerr << "zarvel-check: " << error << "\n\n" << cli::kUsage;
        return 2;
    }
    if (options->showHelp) {
        std::cout << cli::kUsage;
        return 0;
    }

    cli::ApplyParkingListOption(*options, stderr);
    TerminalProgressView view;
    CZarvelDlg dlg(view, std::make_unique<CCheckUrlProbe>(), std::nullopt);
    InterruptWatcher interrupts([&] { view.PostToWindowThread([&] { dlg.OnExit(); }); });

    if (!cli::AddLinksFromSources(options->sources, dlg, error)) {
        std::cerr << "zarvel-check: " << error << "\n";
        return 2;
    }

    dlg.StartCheckAfterImport();
    const auto finished = [&] { return dlg.IsIdle() && (!interrupts.Interrupted() || view.IsClosed()); };
    while (!view.RunUntil(finished, std::chrono::hours(1))) {
    }

    const int status = cli::WriteRunReport(dlg.Table(), *options, stdout, stderr);
    if (interrupts.Interrupted())
        return 130;
    return status;
}
