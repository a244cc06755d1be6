// The row menu's "Find Archived Copy 查找存档": the nearest archived copy of each broken row
// chosen, from the archive's availability service, one question a second, on a worker.

#include <chrono>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/logic/zarvel_dlg.h"
#include "archive/archive_lookup.h"

namespace zarvel {

namespace {

struct RowToLookUp {
    int row = -1;
    std::string url;
};

constexpr std::string_view kNoBrokenRow = "No broken link chosen 未选中失效链接";
constexpr std::string_view kLookingUp = "Finding archived copies 正在查找存档 ";
constexpr std::string_view kFoundPrefix = "Archived copies found 找到存档: ";

}  // namespace

void CZarvelDlg::FindArchivedCopies()
{
    if (m_bWorkerActive || m_bClosing)
        return;
    std::vector<int> chosen = m_listResults.SelectedRows();
    if (chosen.empty() && m_listResults.IsValidRow(m_nContextRow))
        chosen.push_back(m_nContextRow);
    std::vector<RowToLookUp> rows;
    for (const int row : chosen)
        if (m_listResults.Record(row).verdict.verdictClass == VerdictClass::Broken)
            rows.push_back({row, m_listResults.Cell(row, ResultColumn::Url)});
    if (rows.empty()) {
        SetStatusText(std::string(kNoBrokenRow));
        return;
    }

    EnableCommandControls(false);
    m_stopEvent.Reset();
    SetProgressRange(0, static_cast<int>(rows.size()));
    SetProgressPosition(0);
    const bool started = StartWorker([this, rows = std::move(rows), endpoint = m_archiveEndpoint] {
        // Stop (the stop event) and Exit end the wait for a turn and a question in progress.
        CancelFlag stopped;
        const CancelFlag cancel(&stopped, &m_exitRequested);
        std::jthread stopWatcher([&](const std::stop_token& ended) {
            while (!ended.stop_requested() && !cancel.IsRaised())
                if (m_stopEvent.Wait(kCancelPollInterval))
                    stopped.Raise();
        });
        ArchiveLookup lookup(endpoint, &cancel);
        int found = 0;
        int asked = 0;
        for (const RowToLookUp& item : rows) {
            if (cancel.IsRaised())
                break;
            if (!CallOnWindowThread([&] {
                    SetStatusText(std::string(kLookingUp) + std::to_string(asked + 1) + "/" +
                                  std::to_string(rows.size()) + " " + item.url);
                }))
                break;
            // The date the bookmark was added is not kept in the table: the newest copy.
            const ArchiveLookupResult result = lookup.Find(item.url, {});
            if (result.status == ArchiveLookupStatus::Cancelled)
                break;
            ++asked;
            if (result.status == ArchiveLookupStatus::Found)
                ++found;
            const bool alive = CallOnWindowThread([&] {
                // The rows cannot move meanwhile (the controls are off); the URL check keeps a
                // copy from landing on another link all the same.
                if (m_listResults.Cell(item.row, ResultColumn::Url) == item.url) {
                    RowRecord record = m_listResults.Record(item.row);
                    NoteArchiveLookup(record, result);
                    m_listResults.SetRecord(item.row, std::move(record));
                }
                StepProgress();
            });
            if (!alive)
                break;
        }
        stopWatcher.request_stop();
        stopWatcher.join();
        m_stopEvent.Reset();
        (void)CallOnWindowThread([&] {
            SetStatusText(std::string(kFoundPrefix) + std::to_string(found) + "/" + std::to_string(asked));
            SetProgressRange(0, 0);
            SetProgressPosition(0);
            AutosaveSession();
            EnableCommandControls(true);
            WorkerFinished();
        });
    });
    if (!started)
        EnableCommandControls(true);
}

}  // namespace zarvel
