#pragma once
// What a check run needs from the window that owns it.
//
// Threads: the run's worker calls the first group from its own thread. Everything else it
// reaches only from inside CallOnWindowThread, which runs the work on the window thread and
// waits for it; that is the only way a worker touches the table, the run state or the view.

#include <functional>
#include <string>
#include <vector>

namespace zarvel {

struct CrawlRunEnd;
class AutoResetEvent;
class LinkProbe;
class ResultsTable;

class CheckRunOwner {
public:
    virtual ~CheckRunOwner() = default;

    // Any thread. Runs `work` on the window thread and returns once it has run (at once when
    // called on the window thread). False when the window is being torn down: the work did not
    // run, and the worker must end without touching anything more.
    [[nodiscard]] virtual bool CallOnWindowThread(const std::function<void()>& work) = 0;
    // Any thread.
    [[nodiscard]] virtual AutoResetEvent& StopEvent() = 0;
    [[nodiscard]] virtual LinkProbe& Probe() = 0;

    // Window thread only.
    [[nodiscard]] virtual ResultsTable& Table() = 0;
    [[nodiscard]] virtual bool IsSelectedOnly() const = 0;
    [[nodiscard]] virtual const std::vector<int>& SelectedRows() const = 0;
    virtual void SetResumeRow(int row) = 0;
    virtual void SetRunFinished(bool finished) = 0;
    // After a stopped run: the rows behind the resume row that it finished (ascending), so
    // that continuing does not check them again.
    virtual void SetRowsFinishedAfterResume(std::vector<int> rows) = 0;
    virtual void SetStatusText(const std::string& text) = 0;
    virtual void SetProgressRange(int low, int high) = 0;
    virtual void SetProgressPosition(int position) = 0;
    virtual void StepProgress() = 0;
    // Whether Stop or Exit was pressed since the run began: the progress bar they emptied
    // stays empty, even for results the run gathered before it saw the request.
    [[nodiscard]] virtual bool StopPressed() const = 0;
    virtual void EnableCommandControls(bool enable) = 0;
    // A whole-site check's run has ended: where it left its crawl.
    virtual void CrawlRunEnded(const CrawlRunEnd& end) = 0;
    // The worker's last act, right after it enabled the command controls.
    virtual void WorkerFinished() = 0;
};

}  // namespace zarvel
