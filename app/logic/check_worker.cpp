#include "app/logic/check_worker.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "check/check_run_engine.h"
#include "check/local_failure_tally.h"
#include "app/logic/check_run_owner.h"
#include "crawl/crawl_feed.h"
#include "app/logic/site_check.h"
#include "crawl/site_crawl.h"
#include "http/connection_pool.h"
#include "table/results_table.h"
#include "table/verdict_summary.h"
#include "check/row_cells_writer.h"
#include "platform/auto_reset_event.h"
#include "platform/cancel_flag.h"
#include "platform/text.h"

namespace zarvel {

namespace {

using Clock = std::chrono::steady_clock;

// Rows read from the table in one window call when several are checked at once.
constexpr size_t kRowsPerWindowCall = 64;
// With several rows at once, results reach the window at most this often (or when many have
// gathered), so that a hundred results a second do not flood the window thread.
constexpr std::chrono::milliseconds kWindowUpdateInterval{100};
constexpr size_t kMostResultsPerUpdate = 512;

struct RunPlan {
    int start = 0;
    int end = 0;
    int steps = 0;  // the progress bar's range
    bool selectedOnly = false;
    std::vector<int> selectedRows;
};

// Reads the range of rows and sets up the progress bar; on the window thread.
RunPlan PlanRun(const CheckTask& task, CheckRunOwner& owner)
{
    const ResultsTable& table = owner.Table();
    RunPlan plan;
    plan.selectedOnly = owner.IsSelectedOnly();
    plan.selectedRows = owner.SelectedRows();
    plan.start = task.startRow;
    int steps = 0;
    if (task.singleUrl.empty()) {
        plan.end = table.RowCount();
        int count = plan.end - plan.start;
        for (int r = std::max(plan.start, 0); r < plan.end; ++r)
            if ((plan.selectedOnly && !table.IsSelected(r)) ||
                std::binary_search(task.rowsToSkip.begin(), task.rowsToSkip.end(), r))
                --count;
        steps = 2 * std::max(count, 0);  // a start beyond the table counts nothing
    } else {
        plan.end = plan.start + 1;
        steps = 2;
    }
    plan.steps = steps;
    owner.SetProgressRange(0, steps);
    owner.SetResumeRow(plan.start);
    owner.SetProgressPosition(0);
    return plan;
}

// The window's side of a run: hands the engine the task's rows in order and puts what comes
// back into the table, the progress bar, the status line and the run state. Every touch of
// those happens inside one window call per batch.
//
// A whole-site check's run (with a CrawlFeed) takes its rows from the crawl instead of the
// table, appends them to the table as they are found, and counts links: the progress bar's
// maximum is the links found, its position the links decided, and the status line begins
// with the pages read and the links found.
class WindowRun final : public CheckRunCallbacks {
public:
    WindowRun(const CheckTask& task, CheckRunOwner& owner, RunPlan plan, CrawlFeed* crawl = nullptr)
        : m_task(task),
          m_owner(owner),
          m_crawl(crawl),
          m_plan(std::move(plan)),
          m_oneAtATime(task.limits.jobs <= 1),
          m_scanRow(m_plan.start),
          m_steps(m_plan.steps)
    {
        m_cursor = std::lower_bound(m_plan.selectedRows.begin(), m_plan.selectedRows.end(), m_plan.start);
    }

    [[nodiscard]] bool WindowGone() const noexcept { return m_windowGone; }

    std::optional<RowToCheck> NextRow() override
    {
        if (m_crawl != nullptr)
            return NextCrawlRow();
        if (m_ready.empty() && !m_scanEnded && !m_windowGone) {
            const size_t wanted = m_oneAtATime ? 1 : kRowsPerWindowCall;
            if (!m_owner.CallOnWindowThread([&] { ReadRows(wanted); }))
                m_windowGone = true;
        }
        if (m_ready.empty())
            return std::nullopt;
        RowToCheck row = std::move(m_ready.front());
        m_ready.erase(m_ready.begin());
        // From here on the row counts as unfinished, even while the engine holds it back.
        m_inProgress.insert(row.row);
        m_urls[row.row] = row.url;
        return row;
    }

    void RowStarted(const RowToCheck& /*row*/) override {}

    void TryStarted(int row) override
    {
        m_checking[row] = Clock::now();
        m_lastStarted = row;
        if (m_putAside.count(row) != 0)
            m_secondTries = true;
        UpdateStatus();
    }

    void TryEnded(int row) override { m_checking.erase(row); }

    void RowPutAside(int row) override
    {
        m_putAside.insert(row);
        ++m_pendingPutAside;
        ++m_pendingCount;
    }

    void HostKnown(int row, const std::string& host) override
    {
        if (m_crawl != nullptr)
            m_crawl->HostKnown(row, host);
        m_pendingHosts.emplace_back(row, host);
        ++m_pendingCount;
    }

    bool RowsMayStillCome() override { return m_crawl != nullptr && m_crawl->RowsMayStillCome(); }

    std::optional<RowStatusCells> DecidedWithoutProbe(const RowToCheck& row) override
    {
        if (m_crawl == nullptr)
            return std::nullopt;
        std::string host;
        std::optional<RowStatusCells> cells = m_crawl->DecidedWithoutProbe(row, host);
        if (cells && !host.empty()) {
            m_pendingHosts.emplace_back(row.row, std::move(host));
            ++m_pendingCount;
        }
        return cells;
    }

    void RowFinished(int row, const RowStatusCells& finished) override
    {
        RowStatusCells cells = finished;
        if (m_crawl != nullptr)
            m_crawl->RowFinished(row, cells);
        m_localFailures.Add(cells.verdict);
        m_pendingCells.emplace_back(row, std::move(cells));
        m_inProgress.erase(row);
        m_urls.erase(row);
        m_putAside.erase(row);
        if (m_crawl == nullptr && !m_inProgress.empty() && row > *m_inProgress.begin())
            m_finishedAhead.insert(row);
        ++m_pendingCount;
    }

    bool Flush() override
    {
        if (m_windowGone)
            return false;
        UpdateStatus();
        if (m_pendingCount == 0)
            return true;
        const auto now = Clock::now();
        if (!m_oneAtATime && now - m_lastUpdate < kWindowUpdateInterval && m_pendingCount < kMostResultsPerUpdate)
            return true;
        m_lastUpdate = now;
        if (!m_owner.CallOnWindowThread([&] { ApplyPending(); })) {
            m_windowGone = true;
            return false;
        }
        return true;
    }

    bool StopRequested() override
    {
        if (!m_owner.StopEvent().Wait(std::chrono::milliseconds(0)))
            return false;
        m_stopSeen = true;  // Stop has emptied the status line; it stays so
        return true;
    }

    // The run state once the run has ended (window thread).
    void Finish(CheckRunEnd end)
    {
        ApplyPending();
        m_owner.Table().SetNetworkSeemedDown(m_localFailures.NetworkSeemsDown());
        if (m_crawl != nullptr) {
            FinishCrawl(end);
            return;
        }
        if (end == CheckRunEnd::Completed) {
            // A start beyond the end of the table (rows removed since the run was planned) has
            // nothing left to check: that counts as the end.
            if (m_scanRow >= m_plan.end) {
                m_owner.SetResumeRow(0);
                m_owner.SetRunFinished(true);
            } else {
                m_owner.SetResumeRow(m_scanRow);
                m_owner.SetRunFinished(false);
            }
            m_owner.SetRowsFinishedAfterResume({});
            return;
        }
        const int resume = ResumeRow();
        std::vector<int> finishedAfter;
        for (const int row : m_finishedAhead)
            if (row > resume)
                finishedAfter.push_back(row);
        m_owner.SetResumeRow(resume);
        m_owner.SetRunFinished(false);
        m_owner.SetRowsFinishedAfterResume(std::move(finishedAfter));
    }

private:
    // A whole-site check's next row: the crawl's, as it comes.
    std::optional<RowToCheck> NextCrawlRow()
    {
        std::optional<RowToCheck> row = m_crawl->NextRow();
        m_crawlHasNoRow = !row;
        if (!row)
            return std::nullopt;
        m_inProgress.insert(row->row);
        m_urls[row->row] = row->url;
        return row;
    }

    // Where the run left the crawl (window thread): a stopped run's rows in progress are
    // checked first when it goes on.
    void FinishCrawl(CheckRunEnd end)
    {
        m_crawl->ShowPlaces(m_owner.Table());
        const bool completed = end == CheckRunEnd::Completed;
        m_owner.SetResumeRow(0);
        m_owner.SetRunFinished(completed);
        m_owner.SetRowsFinishedAfterResume({});
        CrawlRunEnd where;
        where.prepared = true;
        where.stopped = !completed;
        if (!completed)
            where.rowsToRedo.assign(m_inProgress.begin(), m_inProgress.end());
        where.rowsDecided = m_task.crawlRowsDecided + m_crawlRowsDecided;
        m_owner.CrawlRunEnded(where);
    }

    // What the status line should say now (see the top of check_worker.h); nothing to leave
    // it as it is.
    [[nodiscard]] std::optional<std::string> WantedStatus() const
    {
        std::optional<std::string> wanted = WantedRunStatus();
        if (m_crawl == nullptr)
            return wanted;
        // A whole-site check says how far the crawl has come, then what it checks.
        std::string text = SiteCheckCountsText(m_crawl->PagesRead(), m_crawl->RowsFound());
        const std::string& checking = wanted ? *wanted : m_lastRunStatus;
        if (!checking.empty())
            text.append(" · ").append(checking);
        return text;
    }

    [[nodiscard]] std::optional<std::string> WantedRunStatus() const
    {
        const int putAside = static_cast<int>(m_putAside.size());
        if (m_secondTries && putAside > 0)
            return SecondTryStatusText(putAside);
        const auto now = Clock::now();
        const bool noRowLeft = m_crawl != nullptr ? m_crawlHasNoRow : m_scanEnded && m_ready.empty();
        const int unanswered = static_cast<int>(m_inProgress.size()) - putAside;
        const bool onlySlowLeft = std::all_of(m_checking.begin(), m_checking.end(), [&](const auto& entry) {
            return now - entry.second >= m_task.slowLinkAfter;
        });
        if (noRowLeft && unanswered > 0 && onlySlowLeft)
            return WaitingForLinksStatusText(unanswered);
        // A link being checked now: the one started last.
        int row = m_lastStarted;
        if (m_checking.count(row) == 0) {
            if (m_checking.empty())
                return std::nullopt;
            const auto latest = std::max_element(m_checking.begin(), m_checking.end(),
                                                 [](const auto& a, const auto& b) { return a.second < b.second; });
            row = latest->first;
        }
        const auto url = m_urls.find(row);
        if (url == m_urls.end())
            return std::nullopt;
        return CheckingStatusText(url->second);
    }

    // Hands a new status text over with the next batch.
    void UpdateStatus()
    {
        if (m_stopSeen)
            return;
        if (m_crawl != nullptr)
            if (std::optional<std::string> checking = WantedRunStatus())
                m_lastRunStatus = std::move(*checking);
        std::optional<std::string> wanted = WantedStatus();
        if (!wanted || *wanted == m_shownStatus)
            return;
        m_shownStatus = *wanted;
        m_statusText = std::move(*wanted);
        ++m_pendingCount;
    }

    // The first row that has not finished: one in progress, or the next one not handed over.
    [[nodiscard]] int ResumeRow() const
    {
        const int next = m_ready.empty() ? m_scanRow : m_ready.front().row;
        return m_inProgress.empty() ? next : std::min(*m_inProgress.begin(), next);
    }

    // Takes the next rows of the run from the table (window thread).
    void ReadRows(size_t wanted)
    {
        const ResultsTable& table = m_owner.Table();
        while (m_ready.size() < wanted) {
            if (m_scanRow >= m_plan.end) {
                m_scanEnded = true;
                return;
            }
            const int i = m_scanRow;
            if (m_plan.selectedOnly) {
                if (m_cursor == m_plan.selectedRows.end()) {
                    m_scanEnded = true;  // no chosen row left: the run ends here, at row i
                    return;
                }
                if (*m_cursor != i) {
                    ++m_scanRow;
                    continue;
                }
                ++m_cursor;
            }
            ++m_scanRow;
            if (std::binary_search(m_task.rowsToSkip.begin(), m_task.rowsToSkip.end(), i))
                continue;
            RowToCheck row;
            row.row = i;
            row.url = m_task.singleUrl.empty() ? table.Cell(i, ResultColumn::Url) : m_task.singleUrl;
            row.sameHostRow = table.FindRowWithSameHost(row.url, i);
            if (row.sameHostRow >= 0) {
                row.sameHostCell = table.Cell(row.sameHostRow, ResultColumn::Host);
                row.sameHostEvidence = table.Record(row.sameHostRow).host;
            }
            m_ready.push_back(std::move(row));
        }
    }

    // Puts every gathered result into the window (window thread).
    void ApplyPending()
    {
        if (m_crawl != nullptr) {
            ApplyPendingOfCrawl();
            return;
        }
        ResultsTable& table = m_owner.Table();
        if (!m_statusText.empty()) {
            m_owner.SetStatusText(m_statusText);
            m_statusText.clear();
        }
        for (const auto& [row, host] : m_pendingHosts) {
            table.SetCell(row, ResultColumn::Host, host);
            m_owner.StepProgress();
        }
        if (m_pendingPutAside > 0) {
            // A row put aside has had its first try (a step) and will have a second one.
            m_steps += m_pendingPutAside;
            m_owner.SetProgressRange(0, m_steps);
            for (int i = 0; i < m_pendingPutAside; ++i)
                m_owner.StepProgress();
            m_pendingPutAside = 0;
        }
        for (const auto& [row, cells] : m_pendingCells) {
            m_owner.StepProgress();
            WriteStatusCells(table, row, cells);
        }
        m_pendingHosts.clear();
        m_pendingCells.clear();
        m_pendingCount = 0;
        m_owner.SetResumeRow(ResumeRow());
        // Rows finished behind the oldest one in progress need no remembering any more.
        const int oldest = m_inProgress.empty() ? m_scanRow : *m_inProgress.begin();
        m_finishedAhead.erase(m_finishedAhead.begin(), m_finishedAhead.lower_bound(oldest));
    }

    // The same for a whole-site check: the rows found first, so that every result has its
    // row; the progress bar counts links found and decided.
    void ApplyPendingOfCrawl()
    {
        ResultsTable& table = m_owner.Table();
        const int found = m_crawl->ShowNewRows(table);
        if (!m_statusText.empty()) {
            m_owner.SetStatusText(m_statusText);
            m_statusText.clear();
        }
        for (const auto& [row, host] : m_pendingHosts)
            table.SetCell(row, ResultColumn::Host, host);
        for (const auto& [row, cells] : m_pendingCells)
            WriteStatusCells(table, row, cells);
        m_crawlRowsDecided += static_cast<int>(m_pendingCells.size());
        m_pendingHosts.clear();
        m_pendingCells.clear();
        m_pendingPutAside = 0;
        m_pendingCount = 0;
        // Stop has emptied the progress bar; it stays so.
        if (m_stopSeen || m_owner.StopPressed())
            return;
        if (found != m_progressHigh) {
            m_progressHigh = found;
            m_owner.SetProgressRange(0, found);
        }
        m_owner.SetProgressPosition(std::min(m_task.crawlRowsDecided + m_crawlRowsDecided, found));
    }

    const CheckTask& m_task;
    CheckRunOwner& m_owner;
    CrawlFeed* m_crawl;  // a whole-site check's, or null
    RunPlan m_plan;
    const bool m_oneAtATime;
    std::vector<int>::const_iterator m_cursor;
    int m_scanRow;  // the next row the scan looks at
    bool m_scanEnded = false;
    bool m_windowGone = false;
    std::vector<RowToCheck> m_ready;  // read from the table, not handed to the engine yet

    std::set<int> m_inProgress;    // handed to the engine, not finished
    std::set<int> m_finishedAhead; // finished while an earlier row was still in progress

    std::unordered_map<int, std::string> m_urls;       // of the rows in m_inProgress
    std::map<int, Clock::time_point> m_checking;       // rows with a try in progress, since when
    int m_lastStarted = -1;
    std::set<int> m_putAside;  // waiting for, or having, their second try
    bool m_secondTries = false; // the second tries at the end of the run have begun
    std::atomic<bool> m_stopSeen{false};  // StopRequested may be asked on another thread
    int m_steps = 0;
    int m_pendingPutAside = 0;

    std::string m_shownStatus;  // the last status text handed over
    std::string m_statusText;   // to hand over with the next batch
    std::vector<std::pair<int, std::string>> m_pendingHosts;
    std::vector<std::pair<int, RowStatusCells>> m_pendingCells;
    size_t m_pendingCount = 0;
    Clock::time_point m_lastUpdate{};
    LocalFailureTally m_localFailures;

    // A whole-site check's.
    bool m_crawlHasNoRow = false;  // the crawl had no row to hand over when last asked
    int m_crawlRowsDecided = 0;    // rows this run decided
    int m_progressHigh = -1;       // the progress bar's maximum last set
    std::string m_lastRunStatus;   // the link named last, kept while none is checked
};

}  // namespace

std::string WaitingForLinksStatusText(int links)
{
    if (links == 1)
        return "Waiting for 1 link that has not answered 等待1个未应答的链接";
    return "Waiting for " + GroupedCount(links) + " links that have not answered 等待" + std::to_string(links) +
           "个未应答的链接";
}

std::string SecondTryStatusText(int links)
{
    return "Second try of " + GroupedCount(links) + (links == 1 ? " link" : " links") + " 第二次尝试" +
           std::to_string(links) + "个链接";
}

std::string CheckingStatusText(std::string_view url)
{
    constexpr std::string_view kPrefix = "Checking ";
    constexpr std::string_view kSuffix = " ...";
    constexpr size_t kMostUrlBytes = kMostStatusTextBytes - 1 - kPrefix.size() - kSuffix.size();
    url = Utf8Front(url, kMostUrlBytes);
    std::string text;
    text.reserve(kPrefix.size() + url.size() + kSuffix.size());
    text.append(kPrefix).append(url).append(kSuffix);
    return text;
}

namespace {

// A probe's connection pool for the length of one run.
class ConnectionPoolInUse {
public:
    ConnectionPoolInUse(LinkProbe& probe, ConnectionPool& pool) noexcept : m_probe(probe)
    {
        m_probe.UseConnectionPool(&pool);
    }
    ~ConnectionPoolInUse() { m_probe.UseConnectionPool(nullptr); }
    ConnectionPoolInUse(const ConnectionPoolInUse&) = delete;
    ConnectionPoolInUse& operator=(const ConnectionPoolInUse&) = delete;

private:
    LinkProbe& m_probe;
};

// The status line at the end of a whole-site check's run.
std::string CrawlEndedStatus(const CrawlFeed& feed)
{
    return std::string(kRunEndedStatus) + " · " + SiteCheckCountsText(feed.PagesRead(), feed.RowsFound());
}

// Reads the site's robots.txt and sitemaps before the crawl's first run. Stop (the stop event,
// which Exit sets too) ends it at once; true when it was not stopped.
bool PrepareCrawl(SiteCrawl& crawl, CheckRunOwner& owner)
{
    CancelFlag stopped;
    {
        std::jthread stopWatcher([&](const std::stop_token& ended) {
            while (!ended.stop_requested())
                if (owner.StopEvent().Wait(kCancelPollInterval)) {
                    stopped.Raise();
                    return;
                }
        });
        crawl.Prepare(owner.Probe(), stopped);
    }
    return !stopped.IsRaised();
}

// A whole-site check: the crawl's rows go to the table as it finds them and are checked as
// any run's rows are; Stop and Exit end it as they end any run, and the crawl is kept so that
// a run that goes on with it takes up where this one stopped.
void RunSiteCheck(const CheckTask& task, CheckRunOwner& owner)
{
    SiteCrawl& crawl = *task.crawl;
    CrawlFeed feed(crawl, task.crawlRowsToRedo);
    if (!owner.CallOnWindowThread([&] {
            owner.Table().SetNetworkSeemedDown(false);
            owner.SetResumeRow(0);
            const int found = feed.ShowNewRows(owner.Table());
            owner.SetProgressRange(0, found);
            owner.SetProgressPosition(std::min(task.crawlRowsDecided, found));
            feed.ReadKnownHosts(owner.Table());
            if (!task.crawlPrepared)
                owner.SetStatusText(ReadingSiteMapsStatusText());
        }))
        return;

    if (!task.crawlPrepared && !PrepareCrawl(crawl, owner)) {
        // Stopped before the first row: a run that goes on starts afresh.
        owner.StopEvent().Reset();
        (void)owner.CallOnWindowThread([&] {
            (void)feed.ShowNewRows(owner.Table());
            owner.SetResumeRow(0);
            owner.SetRunFinished(false);
            owner.SetRowsFinishedAfterResume({});
            CrawlRunEnd where;
            where.stopped = true;
            owner.CrawlRunEnded(where);
            owner.SetStatusText(std::string(kRunEndedStatus));
            owner.EnableCommandControls(true);
            owner.WorkerFinished();
        });
        return;
    }

    WindowRun run(task, owner, RunPlan{}, &feed);
    // The site is asked again and again: its connections stay open for this run (the engine's
    // threads have ended when Run returns, before the pool goes).
    ConnectionPool connections(task.limits.perHost);
    const ConnectionPoolInUse poolInUse(owner.Probe(), connections);
    CrawlProbe probe(crawl, owner.Probe());
    CheckRunEngine engine(probe, task.limits);
    const CheckRunEnd end = engine.Run(run);
    if (end == CheckRunEnd::Abandoned || run.WindowGone())
        return;

    owner.StopEvent().Reset();
    (void)owner.CallOnWindowThread([&] {
        run.Finish(end);
        owner.SetStatusText(CrawlEndedStatus(feed));
        owner.EnableCommandControls(true);
        owner.WorkerFinished();
    });
}

}  // namespace

void CheckWorker(const CheckTask& task)
{
    if (task.owner == nullptr)
        return;
    CheckRunOwner& owner = *task.owner;
    if (task.crawl) {
        RunSiteCheck(task, owner);
        return;
    }

    RunPlan plan;
    if (!owner.CallOnWindowThread([&] {
            owner.Table().SetNetworkSeemedDown(false);
            plan = PlanRun(task, owner);
        }))
        return;

    WindowRun run(task, owner, std::move(plan));
    // A table's dead pages are asked twice before a bookmark fix may act on them.
    CheckRunLimits limits = task.limits;
    limits.confirmGone = true;
    CheckRunEngine engine(owner.Probe(), limits);
    const CheckRunEnd end = engine.Run(run);
    if (end == CheckRunEnd::Abandoned || run.WindowGone())
        return;

    owner.StopEvent().Reset();
    (void)owner.CallOnWindowThread([&] {
        run.Finish(end);
        owner.SetStatusText(std::string(kRunEndedStatus));
        owner.EnableCommandControls(true);
        owner.WorkerFinished();
    });
}

}  // namespace zarvel
