#include "app/logic/check_worker.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "check/check_run_engine.h"
#include "check/local_failure_tally.h"
#include "app/logic/check_run_owner.h"
#include "table/results_table.h"
#include "check/row_cells_writer.h"
#include "platform/auto_reset_event.h"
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
    owner.SetProgressRange(0, steps);
    owner.SetResumeRow(plan.start);
    owner.SetProgressPosition(0);
    return plan;
}

// The window's side of a run: hands the engine the task's rows in order and puts what comes
// back into the table, the progress bar, the status line and the run state. Every touch of
// those happens inside one window call per batch.
class WindowRun final : public CheckRunCallbacks {
public:
    WindowRun(const CheckTask& task, CheckRunOwner& owner, RunPlan plan)
        : m_task(task),
          m_owner(owner),
          m_plan(std::move(plan)),
          m_oneAtATime(task.limits.jobs <= 1),
          m_scanRow(m_plan.start)
    {
        m_cursor = std::lower_bound(m_plan.selectedRows.begin(), m_plan.selectedRows.end(), m_plan.start);
    }

    [[nodiscard]] bool WindowGone() const noexcept { return m_windowGone; }

    std::optional<RowToCheck> NextRow() override
    {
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
        return row;
    }

    void RowStarted(const RowToCheck& row) override
    {
        m_statusText = CheckingStatusText(row.url);
        ++m_pendingCount;
    }

    void HostKnown(int row, const std::string& host) override
    {
        m_pendingHosts.emplace_back(row, host);
        ++m_pendingCount;
    }

    void RowFinished(int row, const RowStatusCells& cells) override
    {
        m_localFailures.Add(cells.verdict);
        m_pendingCells.emplace_back(row, cells);
        m_inProgress.erase(row);
        if (!m_inProgress.empty() && row > *m_inProgress.begin())
            m_finishedAhead.insert(row);
        ++m_pendingCount;
    }

    bool Flush() override
    {
        if (m_windowGone)
            return false;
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

    bool StopRequested() override { return m_owner.StopEvent().Wait(std::chrono::milliseconds(0)); }

    // The run state once the run has ended (window thread).
    void Finish(CheckRunEnd end)
    {
        ApplyPending();
        m_owner.Table().SetNetworkSeemedDown(m_localFailures.NetworkSeemsDown());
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
        ResultsTable& table = m_owner.Table();
        if (!m_statusText.empty()) {
            m_owner.SetStatusText(m_statusText);
            m_statusText.clear();
        }
        for (const auto& [row, host] : m_pendingHosts) {
            table.SetCell(row, ResultColumn::Host, host);
            m_owner.StepProgress();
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

    const CheckTask& m_task;
    CheckRunOwner& m_owner;
    RunPlan m_plan;
    const bool m_oneAtATime;
    std::vector<int>::const_iterator m_cursor;
    int m_scanRow;  // the next row the scan looks at
    bool m_scanEnded = false;
    bool m_windowGone = false;
    std::vector<RowToCheck> m_ready;  // read from the table, not handed to the engine yet

    std::set<int> m_inProgress;    // handed to the engine, not finished
    std::set<int> m_finishedAhead; // finished while an earlier row was still in progress

    std::string m_statusText;
    std::vector<std::pair<int, std::string>> m_pendingHosts;
    std::vector<std::pair<int, RowStatusCells>> m_pendingCells;
    size_t m_pendingCount = 0;
    Clock::time_point m_lastUpdate{};
    LocalFailureTally m_localFailures;
};

}  // namespace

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

void CheckWorker(const CheckTask& task)
{
    if (task.owner == nullptr)
        return;
    CheckRunOwner& owner = *task.owner;

    RunPlan plan;
    if (!owner.CallOnWindowThread([&] {
            owner.Table().SetNetworkSeemedDown(false);
            plan = PlanRun(task, owner);
        }))
        return;

    WindowRun run(task, owner, std::move(plan));
    CheckRunEngine engine(owner.Probe(), task.limits);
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
