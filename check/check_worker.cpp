/*
 * Walks the rows of a run one at a time: it plans the range, reads a row's URL and a Host cell to
 * reuse, lets CheckOneRow probe, and writes the result. Table, controls and run state are touched
 * only inside CallOnWindowThread, and when that returns false the worker leaves without the
 * closing steps. A stop request breaks the loop instead, so the closing steps still record where
 * to resume.
 */
#include "check/check_worker.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "check/check_run_owner.h"
#include "check/link_probe.h"
#include "check/results_table.h"
#include "check/row_cells_writer.h"
#include "check/row_check.h"
#include "platform/auto_reset_event.h"
#include "platform/text.h"

namespace zarvel {

namespace {

// Polls the stop event without waiting; a seen request is reset by the poll.
bool StopRequested(CheckRunOwner& owner)
{
    return owner.StopEvent().Wait(std::chrono::milliseconds(0));
}

// The rows from start up to but not including end, taken once on the window thread so that the
// worker's loop need not ask the controls again.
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
        // A row is worth two steps, one when its host is known and one when its status is written.
        // With 10 rows, a start of 4 and 2 unselected rows among the rest, 6 - 2 = 4 rows make 8
        // steps.
        int count = plan.end - plan.start;
        if (plan.selectedOnly)
            for (int r = std::max(plan.start, 0); r < plan.end; ++r)
                if (!table.IsSelected(r))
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

}  // namespace

std::string CheckingStatusText(std::string_view url)
{
    constexpr std::string_view kPrefix = "Checking ";
    constexpr std::string_view kSuffix = " ...";
    // The fixed text takes 9 + 4 bytes and one more is held back, so a limit of 100 would leave 86
    // bytes for the URL.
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
    LinkProbe& probe = owner.Probe();

    RunPlan plan;
    if (!owner.CallOnWindowThread([&] { plan = PlanRun(task, owner); }))
        return;

    // Needs selectedRows in ascending order: the cursor only moves forward beside i. With rows 2,
    // 5 and 9 selected and a start of 4, it begins at 5 and row 4 is skipped.
    auto cursor = std::lower_bound(plan.selectedRows.begin(), plan.selectedRows.end(), plan.start);
    int i = plan.start;
    for (; i < plan.end; ++i) {
        if (plan.selectedOnly) {
            if (cursor == plan.selectedRows.end())
                break;
            if (*cursor != i)
                continue;
            ++cursor;
        }
        if (StopRequested(owner))
            break;

        std::string url = task.singleUrl;
        std::string reusableHost;
        const bool windowAlive = owner.CallOnWindowThread([&] {
            ResultsTable& table = owner.Table();
            owner.SetResumeRow(i);
            if (url.empty())
                url = table.Cell(i, ResultColumn::Url);
            owner.SetStatusText(CheckingStatusText(url));
            const int sameHostRow = table.FindRowWithSameHost(url, i);
            if (sameHostRow >= 0)
                reusableHost = table.Cell(sameHostRow, ResultColumn::Host);
        });
        if (!windowAlive)
            return;

        // CheckOneRow returns nothing both for a stop and for a lost window; this flag tells them
        // apart, since only a stop may go on to the closing steps.
        bool windowGone = false;
        RowCheckHooks hooks;
        hooks.hostKnown = [&](const std::string& host) {
            windowGone = !owner.CallOnWindowThread([&] {
                owner.Table().SetCell(i, ResultColumn::Host, host);
                owner.StepProgress();
            });
            return !windowGone;
        };
        // The poll uses up the request, so a true result has to end the row here; a later poll
        // would not see it again.
        hooks.stopAfterStatus = [&] { return StopRequested(owner); };

        const std::optional<RowStatusCells> cells = CheckOneRow(url, reusableHost, probe, hooks);
        if (windowGone)
            return;
        if (!cells)
            break;
        if (!owner.CallOnWindowThread([&] {
                ResultsTable& table = owner.Table();
                owner.StepProgress();
                WriteStatusCells(table, i, *cells);
            }))
            return;
    }

    // Drops a request that came after the last poll, which would otherwise stop the next run at
    // its first row.
    owner.StopEvent().Reset();
    (void)owner.CallOnWindowThread([&] {
        // A start beyond the end of the table (rows removed since the run was planned) has
        // nothing left to check: that counts as the end.
        if (i >= plan.end) {
            owner.SetResumeRow(0);
            owner.SetRunFinished(true);
        } else {
            // A stop during row 7 leaves i at 7, so that row, whose status was not written, is the
            // one to resume from.
            owner.SetResumeRow(i);
            owner.SetRunFinished(false);
        }
        owner.SetStatusText(std::string(kRunEndedStatus));
        owner.EnableCommandControls(true);
        owner.WorkerFinished();
    });
}

}  // namespace zarvel
