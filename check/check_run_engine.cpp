#include "check/check_run_engine.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "probe/host_resolver.h"
#include "probe/link_probe.h"
#include "verdict/retry_after.h"
#include "net/url_text.h"

namespace zarvel {

namespace {

using Clock = std::chrono::steady_clock;

struct Job {
    RowToCheck row;
    long long sequence = 0;     // the order in which the caller handed the row over
    std::string hostKey;
    KnownHost reusableHost;     // the Host cell and findings to use instead of a host probe
    bool ownsHostProbe = false; // this row's host probe answers for its host key
    bool hostReported = false;  // HostKnown was sent (a later try of the row)
    bool lastChance = false;    // the retry of a link that got no answer, or the second request of a gone page
    bool confirming = false;    // the second request of a page found gone
    int tries = 0;
};

enum class EventKind { HostKnown, Finished, Cut };

struct Event {
    EventKind kind = EventKind::Cut;
    Job job;
    KnownHost host;                       // HostKnown
    std::optional<RowStatusCells> cells;  // Finished
};

// One answer of a host probe for every row of the run that would copy the owner row's Host
// cell (the same-host rule) or that asks while the probe is in progress. The findings travel
// with the cell, so every row of the host is judged by the same evidence.
struct HostProbeSlot {
    int ownerRow = -1;
    bool done = false;
    KnownHost host;
};

struct HostState {
    int inProgress = 0;
    Clock::time_point notBefore{};
};

// Answers by which a host may ask for a pause (Retry-After).
bool IsRateLimited(const RowStatusCells& cells)
{
    return cells.statusCode == 429 || cells.statusCode == 503;
}

// What the pool and the coordinator share.
class WorkQueue {
public:
    void Push(Job job)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_jobReady.notify_one();
    }
    // Blocks until a job comes or the queue closes (then nothing).
    std::optional<Job> Pop()
    {
        std::unique_lock lock(m_mutex);
        m_jobReady.wait(lock, [&] { return !m_jobs.empty() || m_closed; });
        if (m_jobs.empty())
            return std::nullopt;
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        return job;
    }
    void Close()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_jobReady.notify_all();
    }

    void Report(Event event)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_events.push_back(std::move(event));
        }
        m_eventReady.notify_one();
    }
    // Waits until an event comes or `deadline`; takes every event there is.
    std::deque<Event> TakeEvents(Clock::time_point deadline)
    {
        std::unique_lock lock(m_mutex);
        m_eventReady.wait_until(lock, deadline, [&] { return !m_events.empty(); });
        return std::exchange(m_events, {});
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_jobReady;
    std::condition_variable m_eventReady;
    std::deque<Job> m_jobs;
    std::deque<Event> m_events;
    bool m_closed = false;
};

class RunCoordinator {
public:
    RunCoordinator(LinkProbe& probe, const CheckRunLimits& limits, CheckRunCallbacks& callbacks)
        : m_probe(probe),
          m_callbacks(callbacks),
          m_jobs(std::clamp(limits.jobs, 1, kMostCheckJobs)),
          m_perHost(std::max(limits.perHost, 1)),
          m_retryFailed(limits.retryFailed),
          m_confirmGone(limits.confirmGone),
          m_notFoundPages(limits.notFoundPages),
          m_keepsRowOrder(callbacks.KeepsRowOrder())
    {
    }
    ~RunCoordinator() { EndPool(); }
    RunCoordinator(const RunCoordinator&) = delete;
    RunCoordinator& operator=(const RunCoordinator&) = delete;

    CheckRunEnd Run()
    {
        StartThreads();
        for (;;) {
            if (!m_stopped && PollStop())
                Stop();
            if (!m_stopped && !m_abandoned)
                Dispatch();
            if (m_abandoned)
                return Abandon();
            if (m_inProgress == 0 && (m_stopped || IsEverythingDone()))
                break;
            if (!m_callbacks.Flush())
                return Abandon();
            // The wait is short so that a stop request is seen within one poll interval.
            for (Event& event : m_queue.TakeEvents(Clock::now() + kCancelPollInterval))
                Handle(std::move(event));
        }
        if (!m_callbacks.Flush())
            return Abandon();
        return m_stopped ? CheckRunEnd::Stopped : CheckRunEnd::Completed;
    }

private:
    // With one row at a time the rows are checked here, on the coordinator, and one thread
    // watches for the stop request meanwhile; otherwise a pool of workers checks them.
    void StartThreads()
    {
        try {
            if (m_jobs == 1) {
                m_stopWatcher = std::thread([this] { WatchForStop(); });
                return;
            }
            for (int i = 0; i < m_jobs; ++i)
                m_pool.emplace_back([this] { WorkerLoop(); });
        } catch (const std::system_error&) {
            // Fewer threads than asked for; with none, rows are checked here.
        }
    }

    void EndPool()
    {
        m_queue.Close();
        for (std::thread& thread : m_pool)
            if (thread.joinable())
                thread.join();
        m_pool.clear();
        {
            const std::lock_guard lock(m_watchMutex);
            m_watchEnded = true;
        }
        m_watchChanged.notify_all();
        if (m_stopWatcher.joinable())
            m_stopWatcher.join();
    }

    void WatchForStop()
    {
        std::unique_lock lock(m_watchMutex);
        while (!m_watchEnded) {
            lock.unlock();
            (void)PollStop();
            lock.lock();
            m_watchChanged.wait_for(lock, kCancelPollInterval);
        }
    }

    // Any thread: asks the caller whether to stop; a yes raises the run's stop flag, which
    // every probe of the run honours.
    bool PollStop()
    {
        if (m_stop.IsRaised())
            return true;
        if (m_callbacks.StopRequested()) {
            m_stop.Raise();
            return true;
        }
        return false;
    }

    void Stop()
    {
        m_stopped = true;
        m_stop.Raise();
    }

    CheckRunEnd Abandon()
    {
        Stop();
        EndPool();  // the probes in progress end at once; their results are dropped
        return CheckRunEnd::Abandoned;
    }

    [[nodiscard]] bool IsEverythingDone() const
    {
        return m_rowsExhausted && m_held.empty() && m_lastChances.empty();
    }

    void WorkerLoop()
    {
        while (std::optional<Job> job = m_queue.Pop())
            m_queue.Report(CheckJob(std::move(*job)));
    }

    // The check of one row on a pool thread. Reports HostKnown on the way.
    Event CheckJob(Job job)
    {
        RowCheckHooks hooks;
        hooks.stop = &m_stop;
        if (m_notFoundPages)
            hooks.madeUpPaths = &m_madeUpPaths;
        const bool here = std::this_thread::get_id() == m_coordinator;
        hooks.hostKnown = [&](const KnownHost& host) {
            job.reusableHost = host;  // a later try of this row need not probe the host again
            Event event;
            event.kind = EventKind::HostKnown;
            event.job.row.row = job.row.row;
            event.job.hostKey = job.hostKey;
            event.job.ownsHostProbe = job.ownsHostProbe;
            event.job.hostReported = job.hostReported;
            event.host = host;
            if (!here) {
                m_queue.Report(std::move(event));
                return true;
            }
            // Checked on the coordinator: the Host cell shows while the status probe runs.
            Handle(std::move(event));
            if (!m_callbacks.Flush())
                m_abandoned = true;
            return !m_abandoned;
        };
        hooks.stopAfterStatus = [&] { return PollStop(); };
        ++job.tries;
        Event event;
        event.cells = CheckOneRow(job.row.url, job.reusableHost, m_probe, hooks);
        event.kind = event.cells ? EventKind::Finished : EventKind::Cut;
        event.job = std::move(job);
        return event;
    }

    // Hands rows to the pool: first the held ones that may go now, in their order, then new
    // rows from the caller.
    void Dispatch()
    {
        const Clock::time_point now = Clock::now();
        for (auto it = m_held.begin(); it != m_held.end() && m_inProgress < m_jobs;) {
            if (MayStart(it->second, now)) {
                Job job = std::move(it->second);
                it = m_held.erase(it);
                Start(std::move(job));
            } else {
                ++it;
            }
        }
        if (m_rowsExhausted && m_held.empty() && m_inProgress == 0 && !m_lastChances.empty()) {
            // The end of the run: links that got no answer get their second try now, after
            // every other link, so that a moment's outage of their host has passed.
            for (Job& job : m_lastChances) {
                m_unfinished.insert(job.sequence);
                m_held.emplace(job.sequence, std::move(job));
            }
            m_lastChances.clear();
            Dispatch();
            return;
        }
        while (!m_rowsExhausted && m_inProgress < m_jobs && MayTakeAnotherRow()) {
            // The stop request is looked at before every row, as the sequential run does.
            if (PollStop()) {
                Stop();
                return;
            }
            std::optional<RowToCheck> row = m_callbacks.NextRow();
            if (!row) {
                if (!m_callbacks.RowsMayStillCome())
                    m_rowsExhausted = true;
                break;
            }
            if (std::optional<RowStatusCells> cells = m_callbacks.DecidedWithoutProbe(*row)) {
                m_callbacks.RowFinished(row->row, *cells);
                continue;
            }
            Job job;
            job.hostKey = SameHostKey(row->url);
            job.row = std::move(*row);
            job.sequence = m_nextSequence++;
            m_unfinished.insert(job.sequence);
            if (MayStart(job, Clock::now()))
                Start(std::move(job));
            else
                m_held.emplace(job.sequence, std::move(job));
        }
    }

    [[nodiscard]] bool MayTakeAnotherRow() const
    {
        if (m_jobs == 1)
            return m_inProgress == 0 && m_held.empty();  // strictly one row after another
        if (static_cast<int>(m_held.size()) >= kCheckRunLookahead)
            return false;
        if (!m_keepsRowOrder)
            return true;
        return m_unfinished.empty() || m_nextSequence - *m_unfinished.begin() < kOrderedRunLookahead;
    }

    // Whether the job may start now; settles where its Host cell comes from on the way.
    bool MayStart(Job& job, Clock::time_point now)
    {
        HostState& host = m_hosts[job.hostKey];
        if (host.inProgress >= m_perHost || now < host.notBefore)
            return false;
        if (job.hostReported || !job.reusableHost.cell.empty())
            return true;
        if (!job.row.sameHostCell.empty()) {
            job.reusableHost = KnownHost{job.row.sameHostCell, job.row.sameHostEvidence};
            return true;
        }
        if (job.hostKey.empty())
            return true;  // no key, no sharing: the row probes its own host
        const auto slot = m_hostProbes.find(job.hostKey);
        if (slot != m_hostProbes.end()) {
            const bool copiesOwner = job.row.sameHostRow >= 0 && slot->second.ownerRow == job.row.sameHostRow;
            if (!slot->second.done)
                return false;  // that host's probe is in progress: wait for its answer
            if (copiesOwner) {
                job.reusableHost = slot->second.host;
                return true;
            }
        }
        // This row probes the host; rows that come while it does wait for its answer.
        m_hostProbes[job.hostKey] = HostProbeSlot{job.row.row, false, {}};
        job.ownsHostProbe = true;
        return true;
    }

    void Start(Job job)
    {
        ++m_inProgress;
        ++m_hosts[job.hostKey].inProgress;
        if (job.tries == 0)
            m_callbacks.RowStarted(job.row);
        m_callbacks.TryStarted(job.row.row);
        if (!m_pool.empty()) {
            m_queue.Push(std::move(job));
            return;
        }
        // Checked here: the caller shows the row's start before its probes begin.
        if (!m_callbacks.Flush()) {
            m_abandoned = true;
            Stop();
        }
        m_queue.Report(CheckJob(std::move(job)));
    }

    void Handle(Event event)
    {
        Job& job = event.job;
        if (event.kind == EventKind::HostKnown) {
            if (job.ownsHostProbe) {
                HostProbeSlot& slot = m_hostProbes[job.hostKey];
                slot.done = true;
                slot.host = event.host;
            }
            if (!job.hostReported)
                m_callbacks.HostKnown(job.row.row, event.host.cell);
            return;
        }

        --m_inProgress;
        --m_hosts[job.hostKey].inProgress;
        m_callbacks.TryEnded(job.row.row);
        if (m_stop.IsRaised() && !m_stopped)
            Stop();
        job.hostReported = true;
        if (event.kind == EventKind::Cut) {
            // Cut short by a stop or the program's exit: the row stays unfinished.
            if (job.ownsHostProbe) {
                const auto slot = m_hostProbes.find(job.hostKey);
                if (slot != m_hostProbes.end() && !slot->second.done)
                    m_hostProbes.erase(slot);
            }
            job.ownsHostProbe = false;
            if (!m_stopped)
                Stop();
            return;
        }
        job.ownsHostProbe = false;
        const RowStatusCells& cells = *event.cells;
        if (IsRateLimited(cells) && TryAgainLater(job, cells))
            return;
        const bool gone = m_confirmGone && cells.verdict.proof == GoneProof::Unconfirmed;
        if (!m_stopped && !job.lastChance && ((m_retryFailed && cells.code == kNoAnswerCode) || gone)) {
            job.lastChance = true;
            job.confirming = gone;
            m_unfinished.erase(job.sequence);
            m_callbacks.RowPutAside(job.row.row);
            m_lastChances.push_back(std::move(job));
            return;
        }
        m_unfinished.erase(job.sequence);
        if (job.confirming) {
            RowStatusCells confirmed = cells;
            confirmed.verdict = ConfirmedGoneVerdict(std::move(confirmed.verdict));
            m_callbacks.RowFinished(job.row.row, confirmed);
            return;
        }
        m_callbacks.RowFinished(job.row.row, cells);
    }

    // A host that asked for a pause: it gets one, and the link another try. False when the
    // link has had its tries. A link due for another try has not finished: a stopped run
    // leaves it unfinished, and a continued run checks it again.
    bool TryAgainLater(Job& job, const RowStatusCells& cells)
    {
        const std::optional<std::chrono::seconds> retryAfter =
            RetryAfterOf(cells.evidence.rawHeaders, std::chrono::system_clock::now());
        Clock::duration pause{};
        if (retryAfter) {
            if (job.tries >= 2)
                return false;
            pause = std::min<Clock::duration>(*retryAfter, kMostRetryAfter);
        } else {
            if (cells.statusCode != 429 || job.tries >= kMostRateLimitTries)
                return false;
            pause = kFirstRateLimitBackOff * (1 << (job.tries - 1));
        }
        if (m_stopped)
            return true;
        HostState& host = m_hosts[job.hostKey];
        host.notBefore = std::max(host.notBefore, Clock::now() + pause);
        m_held.emplace(job.sequence, std::move(job));
        return true;
    }

    LinkProbe& m_probe;
    CheckRunCallbacks& m_callbacks;
    const int m_jobs;
    const int m_perHost;
    const bool m_retryFailed;
    const bool m_confirmGone;
    const bool m_notFoundPages;
    MadeUpPathAnswers m_madeUpPaths;  // shared by the run's threads
    const bool m_keepsRowOrder;

    CancelFlag m_stop;  // raised once: every probe of the run ends at once
    bool m_stopped = false;
    bool m_abandoned = false;
    const std::thread::id m_coordinator = std::this_thread::get_id();
    WorkQueue m_queue;
    std::vector<std::thread> m_pool;
    std::thread m_stopWatcher;
    std::mutex m_watchMutex;
    std::condition_variable m_watchChanged;
    bool m_watchEnded = false;

    std::map<long long, Job> m_held;     // taken from the caller, not started yet, in order
    std::set<long long> m_unfinished;    // taken and not finished (last chances aside)
    std::vector<Job> m_lastChances;      // no answer yet: tried again at the end
    std::unordered_map<std::string, HostState> m_hosts;
    std::unordered_map<std::string, HostProbeSlot> m_hostProbes;
    long long m_nextSequence = 0;
    int m_inProgress = 0;
    bool m_rowsExhausted = false;
};

}  // namespace

CheckRunEngine::CheckRunEngine(LinkProbe& probe, CheckRunLimits limits) noexcept : m_probe(probe), m_limits(limits) {}

CheckRunEnd CheckRunEngine::Run(CheckRunCallbacks& callbacks)
{
    // The system resolver's lookups are bounded like the rows: no more threads wait in it
    // than rows are checked at once.
    SetMostSystemResolverThreads(std::clamp(m_limits.jobs, 1, kMostCheckJobs));
    RunCoordinator coordinator(m_probe, m_limits, callbacks);
    return coordinator.Run();
}

}  // namespace zarvel
