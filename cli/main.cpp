// zarvel-check: the link checker on the command line. It reads the links from its sources,
// checks them with the core's run engine and prints each row, in the order of the links, as
// soon as it is decided, in the format of the window's CSV export or as JSON lines; a summary
// by verdict class goes to standard error.

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "check/check_run_engine.h"
#include "check/local_failure_tally.h"
#include "probe/check_url_probe.h"
#include "cli/check_output.h"
#include "cli/crawl_run.h"
#include "cli/link_list.h"
#include "cli/link_sources.h"
#include "cli/options.h"
#include "sources/bookmark_stores.h"
#include "cli/run_report.h"
#include "cli/bookmark_fix_command.h"

namespace {

using namespace zarvel;

// How long an interrupted program may take to print what it has and end; after that it ends
// at once (a lookup the system resolver will not give up, a reader that stopped reading).
constexpr std::chrono::milliseconds kInterruptGrace{900};
// How long the last write of what standard output holds may take once that time is up.
constexpr std::chrono::milliseconds kLastWriteGrace{50};

int ExitStatusOfSignal(int signal)
{
    return 128 + signal;
}

// Waits for SIGINT or SIGTERM on a thread of its own and raises the interrupt flag. The
// signals are blocked in every other thread, so they arrive here and nowhere else. Once
// interrupted, the program gets kInterruptGrace to end by itself before it is ended.
class InterruptWatcher {
public:
    InterruptWatcher()
    {
        sigemptyset(&m_signals);
        sigaddset(&m_signals, SIGINT);
        sigaddset(&m_signals, SIGTERM);
        sigaddset(&m_signals, SIGUSR1);  // our own "stop watching"
        pthread_sigmask(SIG_BLOCK, &m_signals, nullptr);
        m_thread = std::thread([this] { Watch(); });
    }
    ~InterruptWatcher()
    {
        pthread_kill(m_thread.native_handle(), SIGUSR1);
        m_thread.join();
    }
    InterruptWatcher(const InterruptWatcher&) = delete;
    InterruptWatcher& operator=(const InterruptWatcher&) = delete;

    [[nodiscard]] const CancelFlag& Flag() const noexcept { return m_interrupted; }
    // 130 for SIGINT, 143 for SIGTERM; 0 while not interrupted.
    [[nodiscard]] int ExitStatus() const noexcept { return m_exitStatus.load(); }

private:
    void Watch()
    {
        int received = 0;
        while (sigwait(&m_signals, &received) == 0) {
            if (received == SIGUSR1)
                return;
            if (m_exitStatus.load() == 0)
                m_exitStatus = ExitStatusOfSignal(received);
            m_interrupted.Raise();
            break;
        }
        // Interrupted: wait for the goodbye, but not for long.
        timespec grace{};
        grace.tv_sec = kInterruptGrace.count() / 1000;
        grace.tv_nsec = (kInterruptGrace.count() % 1000) * 1'000'000;
        const auto deadline = std::chrono::steady_clock::now() + kInterruptGrace;
        for (;;) {
            const int signal = sigtimedwait(&m_signals, nullptr, &grace);
            if (signal == SIGUSR1)
                return;
            if (std::chrono::steady_clock::now() >= deadline || (signal < 0 && errno == EAGAIN))
                EndNow();
        }
    }

    // Ends the program at once with the interrupt's status. What standard output holds is
    // written if that is quick; a reader that stopped reading (a paused pager, a full pipe)
    // keeps a writer waiting for ever, and that must not keep the program alive: the rows it
    // would not take are lost, which is what an interrupt means.
    [[noreturn]] void EndNow()
    {
        const int status = m_exitStatus.load();
        try {
            std::thread([status] {
                std::fflush(stdout);
                _exit(status);
            }).detach();
            std::this_thread::sleep_for(kLastWriteGrace);
        } catch (const std::system_error&) {
            // No thread for the last write: end without it.
        }
        _exit(status);
    }

    sigset_t m_signals{};
    CancelFlag m_interrupted;
    std::atomic<int> m_exitStatus{0};
    std::thread m_thread;
};

// The command line's side of a run: the links in their order, the cells printed as rows are
// decided, the progress line, and an interrupt as the stop request.
class CommandLineRun final : public CheckRunCallbacks {
public:
    CommandLineRun(const cli::LinkList& links, const CancelFlag& interrupted, cli::OutputFormat format,
                   std::FILE* rowsOut = stdout)
        : m_links(links), m_interrupted(interrupted), m_output(rowsOut, format), m_progress(links.Count()),
          m_facts(static_cast<size_t>(links.Count()))
    {
    }

    std::optional<RowToCheck> NextRow() override
    {
        if (m_nextRow >= m_links.Count())
            return std::nullopt;
        RowToCheck row;
        row.row = m_nextRow++;
        row.url = m_links.Url(row.row);
        row.sameHostRow = m_links.FirstEarlierRowOfHost(row.row);
        if (row.sameHostRow >= 0)
            if (const auto found = m_hostOfFirstRow.find(row.sameHostRow); found != m_hostOfFirstRow.end()) {
                row.sameHostCell = found->second.cell;
                row.sameHostEvidence = found->second.evidence;
            }
        return row;
    }

    void RowStarted(const RowToCheck&) override {}
    bool KeepsRowOrder() const override { return true; }  // printed in link order

    void HostKnown(int row, const std::string& host) override { m_hosts.emplace(row, host); }

    void RowFinished(int row, const RowStatusCells& cells) override
    {
        std::string host;
        if (const auto found = m_hosts.find(row); found != m_hosts.end()) {
            host = std::move(found->second);
            m_hosts.erase(found);
        }
        // Only the first row of a host is ever copied from.
        if (m_links.FirstEarlierRowOfHost(row) < 0)
            m_hostOfFirstRow.emplace(row, KnownHost{host, cells.hostEvidence});
        m_localFailures.Add(cells.verdict);
        m_output.RowDecided(row, m_links.Url(row), host, cells);
        m_printedSomething = true;
        if (row >= 0 && static_cast<size_t>(row) < m_facts.size()) {
            LinkFacts facts;
            facts.row = row;
            facts.verdictClass = cells.verdict.verdictClass;
            facts.code = cells.statusCode;
            facts.redirect = cells.redirection.value_or(std::string());
            m_facts[static_cast<size_t>(row)] = std::move(facts);
        }
    }

    bool Flush() override
    {
        if (m_printedSomething) {
            m_output.Flush();
            m_printedSomething = false;
        }
        m_progress.Show(m_output.Decided(), m_output.Broken());
        return true;
    }

    bool StopRequested() override { return m_interrupted.IsRaised(); }

    void End()
    {
        m_output.PrintTheRest();
        m_output.Flush();
        m_progress.Show(m_output.Decided(), m_output.Broken(), true);
    }

    [[nodiscard]] const VerdictCounts& Counts() const noexcept { return m_output.Counts(); }
    [[nodiscard]] bool NetworkSeemedDown() const noexcept { return m_localFailures.NetworkSeemsDown(); }
    // What each row's check found, by row; nothing for a row not decided.
    [[nodiscard]] const std::vector<std::optional<LinkFacts>>& Facts() const noexcept { return m_facts; }

    // 1 when a link is broken; with `strict` also when one is blocked, transient, of unknown
    // state or was never decided.
    [[nodiscard]] int ExitStatus(bool strict) const noexcept
    {
        const VerdictCounts& counts = m_output.Counts();
        if (counts.Of(VerdictClass::Broken) > 0)
            return 1;
        if (!strict)
            return 0;
        const bool allGood = counts.Of(VerdictClass::Ok) + counts.Of(VerdictClass::Redirect) == m_links.Count();
        return allGood ? 0 : 1;
    }

private:
    const cli::LinkList& m_links;
    const CancelFlag& m_interrupted;
    cli::OrderedRowOutput m_output;
    cli::ProgressLine m_progress;
    int m_nextRow = 0;
    bool m_printedSomething = false;
    LocalFailureTally m_localFailures;
    std::unordered_map<int, std::string> m_hosts;           // rows in progress with a known Host cell
    std::unordered_map<int, KnownHost> m_hostOfFirstRow;    // Host cell and findings of each host's first row
    std::vector<std::optional<LinkFacts>> m_facts;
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
    if (options->showVersion) {
        std::cout << cli::kVersionLine;
        return 0;
    }
    if (options->listBookmarkStores) {
        for (const std::string& line : BookmarkStoreListLines())
            std::cout << line << "\n";
        return 0;
    }

    if (options->restore)
        return cli::RestoreBookmarks(*options->restore, stdout, stderr);

    cli::ApplyParkingListOption(*options, stderr);
    InterruptWatcher interrupts;
    if (cli::CrawlsASite(*options)) {
        const int status = cli::CheckSite(*options, interrupts.Flag());
        if (interrupts.ExitStatus() != 0)
            return interrupts.ExitStatus();
        return status;
    }
    cli::LinkList links;
    // A fix reads the store itself, before the check, so that it can tell whether the store
    // changed meanwhile; its output is the plan, not the rows.
    std::optional<cli::PreparedFix> fix;
    const std::unique_ptr<std::FILE, decltype(&std::fclose)> noRows(
        options->fixActions ? std::fopen("/dev/null", "w") : nullptr, &std::fclose);
    if (options->fixActions) {
        fix = cli::PrepareBookmarkFix(options->sources.front().value, options->dryRun, links, error);
        if (!fix) {
            std::cerr << "zarvel-check: " << error << "\n";
            return 2;
        }
    } else if (!cli::AddLinksFromSources(options->sources, links, &interrupts.Flag(), error)) {
        std::cerr << "zarvel-check: " << error << "\n";
        return 2;
    }

    CCheckUrlProbe probe;
    CommandLineRun run(links, interrupts.Flag(), options->format, noRows ? noRows.get() : stdout);
    if (!interrupts.Flag().IsRaised()) {
        CheckRunEngine engine(probe, {options->jobs, options->perHost, options->retryFailed});
        (void)engine.Run(run);
    }
    run.End();
    if (run.NetworkSeemedDown())
        std::fprintf(stderr, "zarvel-check: %s\n", std::string(kNetworkDownNotice).c_str());
    const std::string summary = VerdictLegendText(run.Counts()) + "\n";
    std::fwrite(summary.data(), 1, summary.size(), stderr);
    if (interrupts.ExitStatus() != 0)
        return interrupts.ExitStatus();
    if (fix) {
        return cli::FinishBookmarkFix(*fix, *options->fixActions, options->dryRun, links, run.Facts(),
                                      run.NetworkSeemedDown(), stdout, stderr);
    }
    return run.ExitStatus(options->strict);
}
