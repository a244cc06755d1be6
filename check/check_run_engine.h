#pragma once
// The run engine: checks the rows a caller hands it, several at once, politely per host. Both
// the window's check worker and zarvel-check drive it; they supply the rows and receive the
// cells through CheckRunCallbacks and keep everything else (table, run state, output).
//
// Concurrency happens here and only here:
//   - Run() is called on one thread, the run's "coordinator". Every callback except
//     StopRequested runs on it, so callers need no locks of their own.
//   - A pool of `jobs` worker threads checks rows with CheckOneRow; workers talk to the
//     coordinator only through the engine's own queue. No thread is made per link.
// Scheduling rules:
//   - At most `jobs` rows in progress, at most `perHost` of them for one host key.
//   - One host is probed once per run at a time: a row whose earlier same-host row is being
//     probed (or any row of a host whose probe is in progress) waits for that answer.
//   - Rows are taken from the caller lazily: at most kCheckRunLookahead of them wait for
//     their host, so memory does not grow with the rows waiting. A caller that writes rows
//     in their order (KeepsRowOrder) gets rows at most kOrderedRunLookahead ahead of the
//     oldest unfinished one, which bounds the finished rows it holds back; any other caller
//     gets rows past a stalled one for as long as there is work for the pool.
//   - With jobs = 1 rows go strictly one after another, in the caller's order.
//   - A 429 or 503 answer with Retry-After holds the host back for that long (at most
//     kMostRetryAfter) and checks the link once more; a 429 without it backs off from 0.5 s,
//     doubling, for at most three tries in all.
//   - With `retryFailed`, links that got no answer are checked once more at the end of the
//     run, after every other link.
//   - With `confirmGone`, a link whose page is gone by its answer (404, 410, a dead page that
//     answers 200) is asked once more at the end of the run too; when the second answer says
//     the same, the row's verdict is Confirmed (what a bookmark fix needs before it acts).
//   - A 200 page that says it is not there gets its host asked about a made-up path, once
//     per host in the run (MadeUpPathAnswers), unless limits.notFoundPages is off.
//   - Stop (StopRequested) cuts every probe in progress short; rows not finished get no cells
//     beyond a Host cell that was already known.

#include <chrono>
#include <optional>
#include <string>

#include "check/row_check.h"

namespace zarvel {

class LinkProbe;

inline constexpr int kDefaultCheckJobs = 32;
inline constexpr int kDefaultChecksPerHost = 4;
inline constexpr int kMostCheckJobs = 256;
inline constexpr int kCheckRunLookahead = 1024;
inline constexpr int kOrderedRunLookahead = 4096;
inline constexpr std::chrono::seconds kMostRetryAfter{60};
inline constexpr std::chrono::milliseconds kFirstRateLimitBackOff{500};
inline constexpr int kMostRateLimitTries = 3;

struct CheckRunLimits {
    int jobs = kDefaultCheckJobs;          // rows in progress at once (1: the sequential run)
    int perHost = kDefaultChecksPerHost;   // rows of one host key in progress at once
    bool retryFailed = false;              // one more try for links that got no answer
    // Reads the page of a 200 answer and tells a dead page that still answers 200 (one
    // made-up path per host and run at most).
    bool notFoundPages = true;
    bool confirmGone = false;              // a second request for pages found gone
};

// The sequential run of one row after another, as the window does it without settings.
[[nodiscard]] constexpr CheckRunLimits SequentialCheckRun() noexcept { return {1, 1, false, true}; }

struct RowToCheck {
    int row = -1;               // the caller's row number, handed back in every callback
    std::string url;
    // The first earlier row with the same host key (-1 for none) and its Host cell when the
    // row was handed over; an empty cell means "not known", as in the sequential run. The
    // host probe's findings behind that cell come with it: the row is judged by them.
    int sameHostRow = -1;
    std::string sameHostCell;
    HostEvidence sameHostEvidence;
};

class CheckRunCallbacks {
public:
    virtual ~CheckRunCallbacks() = default;

    // The next row of the run in its order, or nothing when there is none left. Not called
    // again after it returned nothing.
    [[nodiscard]] virtual std::optional<RowToCheck> NextRow() = 0;
    // The row's check begins (its first try).
    virtual void RowStarted(const RowToCheck& row) = 0;
    // The row's Host cell is known (once per row).
    virtual void HostKnown(int row, const std::string& host) = 0;
    // The row's status cells (once per row, after its last try).
    virtual void RowFinished(int row, const RowStatusCells& cells) = 0;
    // The engine is about to wait: a good moment to hand over what has gathered. False ends
    // the run at once (the caller is going away).
    [[nodiscard]] virtual bool Flush() = 0;
    // Any thread: has the user asked to stop? A true answer is remembered by the engine.
    [[nodiscard]] virtual bool StopRequested() = 0;
    // Whether the caller hands rows on in their order, holding finished rows back behind an
    // unfinished one (see the top of this file).
    [[nodiscard]] virtual bool KeepsRowOrder() const { return false; }

    // For a caller that shows what the run is doing now. Each try of a row (the first, a try
    // after a host's pause, the second try at the end) begins with TryStarted and ends with
    // TryEnded, before RowFinished or RowPutAside. A row that got no answer and waits for its
    // second try at the end of the run is reported with RowPutAside.
    virtual void TryStarted(int /*row*/) {}
    virtual void TryEnded(int /*row*/) {}
    virtual void RowPutAside(int /*row*/) {}

    // A row the caller decides by its own rule, without any request (a whole-site check's
    // robots.txt, a fragment of a page already read): its cells go to RowFinished at once.
    // Nothing: the row is checked as usual.
    [[nodiscard]] virtual std::optional<RowStatusCells> DecidedWithoutProbe(const RowToCheck& /*row*/)
    {
        return std::nullopt;
    }
    // NextRow had nothing now, but rows may still come when rows in progress finish (a crawl
    // finds links on the pages it checks): the engine asks NextRow again after the next event.
    [[nodiscard]] virtual bool RowsMayStillCome() { return false; }
};

enum class CheckRunEnd {
    Completed,  // every row handed over was finished
    Stopped,    // StopRequested said so
    Abandoned,  // Flush said false: nothing more was reported
};

class CheckRunEngine {
public:
    CheckRunEngine(LinkProbe& probe, CheckRunLimits limits) noexcept;

    // Runs to the end on the calling thread (see the top of this file).
    [[nodiscard]] CheckRunEnd Run(CheckRunCallbacks& callbacks);

private:
    LinkProbe& m_probe;
    CheckRunLimits m_limits;
};

}  // namespace zarvel
