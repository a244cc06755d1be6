// Label: threaded
// The run engine on its own: limits, the one host probe per host, lazy taking of rows,
// politeness towards hosts that ask for a pause, the second try of failed links, and the
// small parsers and gates it relies on.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "check/check_run_engine.h"
#include "probe/link_probe.h"
#include "verdict/retry_after.h"
#include "probe/whois_server_gate.h"
#include "net/url_text.h"

namespace zarvel {
namespace {

using namespace std::chrono_literals;

// Answers per URL, tries counted; records how many probes ran at once, overall and per host.
class CountingProbe final : public LinkProbe {
public:
    // Without a script a URL answers 200 with no headers.
    struct Answer {
        int code = 200;
        std::string rawHeaders;
    };

    // The answers of successive tries of a URL; the last one repeats.
    void Script(const std::string& url, std::vector<Answer> answers)
    {
        const std::lock_guard lock(m_mutex);
        m_scripts[url] = std::move(answers);
    }
    // The status probe of `url` raises `flag` (a stop pressed while it runs).
    void StopDuring(const std::string& url, std::atomic<bool>* flag)
    {
        // The flag is only pointed to and must outlive the run.
        const std::lock_guard lock(m_mutex);
        m_stopDuring[url] = flag;
    }
    // Set this before the run starts: ProbeStatus reads it without the lock.
    void SetWork(std::chrono::microseconds work) { m_work = work; }
    // The status probe of `url` stalls until `release()` holds (or half a minute passes).
    void StallUntil(const std::string& url, std::function<bool()> release)
    {
        // The release function is called on the probing thread without this lock, so it may call
        // the probe's own getters, but what it reads must be safe across threads.
        const std::lock_guard lock(m_mutex);
        m_stalls[url] = std::move(release);
    }

    // Every host is alive here. What matters is the count, kept under the same host key that
    // ListRun uses for grouping rows.
    std::optional<HostEvidence> ProbeHost(std::string_view url, const CancelFlag&) override
    {
        const std::lock_guard lock(m_mutex);
        ++m_hostProbes[SameHostKey(url)];
        HostEvidence evidence;
        evidence.alive = true;
        return evidence;
    }
    // Works in three steps: it registers the try and picks its answer under the lock, waits
    // without the lock, then takes itself off the counts and returns.
    std::optional<StatusAnswer> ProbeStatus(std::string_view url, const CancelFlag&) override
    {
        const std::string key(url);
        const std::string host = SameHostKey(url);
        Answer answer;
        std::atomic<bool>* stop = nullptr;
        std::function<bool()> release;
        {
            const std::lock_guard lock(m_mutex);
            // Raised before any waiting, so probes that overlap see each other and the two maxima
            // record the real overlap.
            const int now = ++m_inFlight;
            const int hostNow = ++m_inFlightOfHost[host];
            m_mostInFlight = std::max(m_mostInFlight, now);
            m_mostInFlightOfHost = std::max(m_mostInFlightOfHost, hostNow);
            const int tries = m_tries[key]++;
            m_order.push_back(key);
            // Try number t takes answer min(t, size - 1): for the script 429, 200 the first try
            // gets 429 and all later ones 200.
            if (const auto found = m_scripts.find(key); found != m_scripts.end() && !found->second.empty())
                answer = found->second[std::min<size_t>(static_cast<size_t>(tries), found->second.size() - 1)];
            if (const auto found = m_stopDuring.find(key); found != m_stopDuring.end())
                stop = found->second;
            if (const auto found = m_stalls.find(key); found != m_stalls.end())
                release = found->second;
        }
        // Raised before this probe returns, so the stop is already set when its answer reaches the
        // engine.
        if (stop != nullptr)
            *stop = true;
        if (release) {
            // The deadline makes a release that never comes fail the test instead of hanging it.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!release() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Sleeping under the lock would let one probe through at a time, and the limits would
        // never be put to the test.
        if (m_work.count() > 0)
            std::this_thread::sleep_for(m_work);  // the server's time to answer
        const std::lock_guard lock(m_mutex);
        --m_inFlight;
        --m_inFlightOfHost[host];
        StatusAnswer status;
        status.evidence.rawHeaders = answer.rawHeaders;
        status.code = answer.code;
        return status;
    }
    std::string GetReasonPhrase(int code) override { return code == 200 ? "OK" : ""; }
    void Cancel() override {}
    // These runs are stopped through the callbacks, so the probe itself never reports a cancel.
    bool IsCancelled() const override { return false; }

    int MostInFlight() const { return Locked(m_mostInFlight); }
    int MostInFlightOfHost() const { return Locked(m_mostInFlightOfHost); }
    std::map<std::string, int> HostProbes() const { return Locked(m_hostProbes); }
    int Tries(const std::string& url) const
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_tries.find(url);
        // Looks up without inserting, so asking about a URL that was never probed gives 0 and
        // leaves the map as it is.
        return found == m_tries.end() ? 0 : found->second;
    }
    std::vector<std::string> Order() const { return Locked(m_order); }

private:
    // Takes a reference and copies only once the lock is held. Passing the member by value would
    // read it before the lock.
    template <typename T>
    T Locked(const T& value) const
    {
        const std::lock_guard lock(m_mutex);
        return value;
    }

    mutable std::mutex m_mutex;
    std::chrono::microseconds m_work{0};
    std::map<std::string, std::vector<Answer>> m_scripts;
    std::map<std::string, std::atomic<bool>*> m_stopDuring;
    std::map<std::string, std::function<bool()>> m_stalls;
    std::map<std::string, int> m_tries;
    std::map<std::string, int> m_hostProbes;
    std::unordered_map<std::string, int> m_inFlightOfHost;
    std::vector<std::string> m_order;
    int m_inFlight = 0;
    int m_mostInFlight = 0;
    int m_mostInFlightOfHost = 0;
};

// Hands the engine a list of URLs, as the command line does, and records what comes back.
class ListRun final : public CheckRunCallbacks {
public:
    // Prepares the link from each row to the first row of its host, which the engine is given with
    // the row. For hosts a, b, a the values are -1, -1 and 0.
    explicit ListRun(std::vector<std::string> urls, bool keepsRowOrder = false)
        : m_urls(std::move(urls)), m_keepsRowOrder(keepsRowOrder)
    {
        std::map<std::string, int> firstOfHost;
        for (size_t i = 0; i < m_urls.size(); ++i) {
            // try_emplace keeps the existing entry, so found is always the first row of that host.
            const auto [found, added] = firstOfHost.try_emplace(SameHostKey(m_urls[i]), static_cast<int>(i));
            m_sameHostRow.push_back(added ? -1 : found->second);
        }
        m_hosts.resize(m_urls.size());
        m_cells.resize(m_urls.size());
    }

    // Hands out the rows in list order and returns nothing once the list is used up, which ends
    // the supply.
    std::optional<RowToCheck> NextRow() override
    {
        if (m_next >= m_urls.size())
            return std::nullopt;
        RowToCheck row;
        row.row = static_cast<int>(m_next);
        row.url = m_urls[m_next];
        row.sameHostRow = m_sameHostRow[m_next];
        ++m_next;
        // Rows taken minus rows finished, with the row just taken included, so a strictly
        // sequential run has a maximum of 1.
        m_mostTakenAhead = std::max(m_mostTakenAhead, static_cast<int>(m_next) - m_finished);
        return row;
    }
    void RowStarted(const RowToCheck& row) override { m_started.push_back(row.row); }
    void HostKnown(int row, const std::string& host) override
    {
        // A second report for the same row fails here, provided the first one was not an empty
        // text.
        EXPECT_TRUE(m_hosts[static_cast<size_t>(row)].empty()) << "Host twice for row " << row;
        m_hosts[static_cast<size_t>(row)] = host;
    }
    void RowFinished(int row, const RowStatusCells& cells) override
    {
        // A row may be finished once at most. A row that a stop leaves behind keeps its empty
        // entry.
        EXPECT_FALSE(m_cells[static_cast<size_t>(row)]) << "finished twice: row " << row;
        m_cells[static_cast<size_t>(row)] = cells;
        ++m_finished;
        ++finishedCount;
        m_finishOrder.push_back(row);
    }
    bool Flush() override { return true; }
    // Reading the request also clears it, so one press is reported exactly once.
    bool StopRequested() override { return stop.exchange(false); }
    bool KeepsRowOrder() const override { return m_keepsRowOrder; }

    // Atomic because probing threads and a separate stopping thread set it while the run reads it.
    std::atomic<bool> stop{false};
    std::atomic<int> finishedCount{0};  // for a thread other than the run's
    const std::vector<std::optional<RowStatusCells>>& Cells() const { return m_cells; }
    const std::vector<std::string>& Hosts() const { return m_hosts; }
    const std::vector<int>& Started() const { return m_started; }
    const std::vector<int>& FinishOrder() const { return m_finishOrder; }
    int MostTakenAhead() const { return m_mostTakenAhead; }

private:
    std::vector<std::string> m_urls;
    bool m_keepsRowOrder;
    std::vector<int> m_sameHostRow;
    size_t m_next = 0;
    int m_finished = 0;
    int m_mostTakenAhead = 0;
    std::vector<std::string> m_hosts;
    std::vector<std::optional<RowStatusCells>> m_cells;
    std::vector<int> m_started;
    std::vector<int> m_finishOrder;
};

std::vector<std::string> Links(int count, int hosts)
{
    std::vector<std::string> urls;
    for (int i = 0; i < count; ++i)
        urls.push_back("http://h" + std::to_string(i % hosts) + ".example:8080/p" + std::to_string(i));
    return urls;
}

TEST(CheckRunEngineTest, KeepsItsLimitsAndDecidesEveryRowOnce)
{
    struct Case {
        const char* name;
        CheckRunLimits limits;
        int hosts;
    };
    // The limit of 1000 per host lies above the 32 jobs and therefore never takes effect. The last
    // case puts all 400 rows on one host, where only the host limit of 4 counts.
    const Case cases[] = {
        {"one after another", SequentialCheckRun(), 7},
        {"8 at once, 2 per host", {8, 2, false}, 7},
        {"32 at once, 4 per host", {32, 4, false}, 7},
        {"32 at once, no host limit", {32, 1000, false}, 7},
        {"every row one host", {32, 4, false}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingProbe probe;
        // Gives each probe some duration, so that probes overlap and could go over a limit.
        probe.SetWork(300us);
        ListRun run(Links(400, c.hosts));
        EXPECT_EQ(CheckRunEngine(probe, c.limits).Run(run), CheckRunEnd::Completed);

        for (size_t row = 0; row < run.Cells().size(); ++row) {
            // Stops the test at a missing row before the lines below read its cells.
            ASSERT_TRUE(run.Cells()[row]) << row;
            EXPECT_EQ(run.Cells()[row]->code, "200");
            EXPECT_EQ(run.Hosts()[row], "正常");
        }
        // Upper bounds only: how many probes really overlap depends on the scheduler.
        EXPECT_LE(probe.MostInFlight(), c.limits.jobs);
        EXPECT_LE(probe.MostInFlightOfHost(), c.limits.perHost);
        // Each host is probed once, however many rows name it at the same moment.
        EXPECT_EQ(probe.HostProbes().size(), static_cast<size_t>(c.hosts));
        for (const auto& [host, probes] : probe.HostProbes())
            EXPECT_EQ(probes, 1) << host;
        EXPECT_LE(run.MostTakenAhead(), kCheckRunLookahead + c.limits.jobs);
        // With one job the order is fully determined, so it is compared exactly and not by bounds.
        if (c.limits.jobs == 1) {
            // Strictly in order, each row finished before the next one starts.
            std::vector<int> inOrder(400);
            for (int i = 0; i < 400; ++i)
                inOrder[static_cast<size_t>(i)] = i;
            EXPECT_EQ(run.Started(), inOrder);
            EXPECT_EQ(run.FinishOrder(), inOrder);
            EXPECT_EQ(run.MostTakenAhead(), 1);
        }
    }
}

// A hundred thousand rows of one host: rows are taken only a bounded way ahead of the oldest
// one in progress, however many wait.
TEST(CheckRunEngineTest, TakesRowsLazilyFromAHugeTableOfOneHost)
{
    CountingProbe probe;
    ListRun run(Links(100'000, 1));
    EXPECT_EQ(CheckRunEngine(probe, {32, 4, false}).Run(run), CheckRunEnd::Completed);
    EXPECT_EQ(run.FinishOrder().size(), 100'000u);
    // The bound does not depend on the number of rows; taking the whole table at once would give
    // 100000 here.
    EXPECT_LE(run.MostTakenAhead(), kCheckRunLookahead + 32);
    EXPECT_LE(probe.MostInFlightOfHost(), 4);
    // There is one host, so the first entry is the only one.
    EXPECT_EQ(probe.HostProbes().begin()->second, 1);
}

// A link whose server stalls: a caller that takes rows as they come gets every other row
// checked meanwhile; one that writes rows in order gets rows only a bounded way past it.
TEST(CheckRunEngineTest, AStalledLinkHoldsBackOnlyACallerThatKeepsRowOrder)
{
    // The table is 2000 rows longer than the ordered window, so it is the window and not the end
    // of the table that holds the run back.
    constexpr int kRows = kOrderedRunLookahead + 2000;
    for (const bool keepsOrder : {false, true}) {
        SCOPED_TRACE(keepsOrder ? "rows in order" : "rows as they come");
        CountingProbe probe;
        std::vector<std::string> urls = Links(kRows, 50);
        // The stalled link has a host to itself and so uses up no place of another host's limit.
        urls[0] = "http://stalled.example/";
        ListRun run(urls, keepsOrder);
        // Released once every row that may be checked past it is done.
        const int checkablePast = keepsOrder ? kOrderedRunLookahead - 1 : kRows - 1;
        // Runs on the probing thread, which is why it reads the atomic finishedCount and not the
        // run's plain lists.
        probe.StallUntil(urls[0], [&run, checkablePast] { return run.finishedCount >= checkablePast; });
        EXPECT_EQ(CheckRunEngine(probe, {32, 4, false}).Run(run), CheckRunEnd::Completed);
        ASSERT_EQ(run.FinishOrder().size(), static_cast<size_t>(kRows));
        const auto rowZero = std::find(run.FinishOrder().begin(), run.FinishOrder().end(), 0);
        // The index of row 0 in the finish order is the number of rows finished before it. If the
        // engine let fewer rows pass, the release would never hold, the stall would last until the
        // probe's own deadline, and the index would come out too small.
        EXPECT_EQ(rowZero - run.FinishOrder().begin(), checkablePast) << "rows finished before the stalled one";
    }
}

TEST(CheckRunEngineTest, HostsThatAskForAPauseGetItAndTheLinkAnotherTry)
{
    struct Case {
        const char* name;
        std::vector<CountingProbe::Answer> answers;
        int tries;
        const char* finalCode;
    };
    // A pause of zero seconds asks for the retry without making the test wait. The 503 variant has
    // a lower-case name and extra spaces, which must be read the same way.
    const std::string retryNow = "HTTP/1.1 429 Too Many Requests\r\nRetry-After: 0\r\n\r\n";
    const std::string unavailableNow = "HTTP/1.1 503 Service Unavailable\r\nretry-after:  0 \r\n\r\n";
    // A script with one answer repeats it on every try, so the expected number of tries shows
    // where the engine gives up: after two with Retry-After, after three for a 429 without it. A
    // 503 is tried again only when it has the header.
    const Case cases[] = {
        {"429 with Retry-After, then an answer", {{429, retryNow}, {200, ""}}, 2, "200"},
        {"429 with Retry-After twice: one retry only", {{429, retryNow}}, 2, "429"},
        {"503 with Retry-After", {{503, unavailableNow}, {200, ""}}, 2, "200"},
        {"503 without Retry-After is an answer", {{503, "HTTP/1.1 503 x\r\n\r\n"}, {200, ""}}, 1, "503"},
        {"429 without Retry-After: three tries in all", {{429, "HTTP/1.1 429 x\r\n\r\n"}}, 3, "429"},
        {"429 without, then an answer", {{429, "HTTP/1.1 429 x\r\n\r\n"}, {200, ""}}, 2, "200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingProbe probe;
        const std::string url = "http://busy.example/x";
        probe.Script(url, c.answers);
        // The busy link is row 1, between two links of another host that answer at once.
        ListRun run({"http://calm.example/a", url, "http://calm.example/b"});
        EXPECT_EQ(CheckRunEngine(probe, {4, 4, false}).Run(run), CheckRunEnd::Completed);
        EXPECT_EQ(probe.Tries(url), c.tries);
        ASSERT_TRUE(run.Cells()[1]);
        EXPECT_EQ(run.Cells()[1]->code, c.finalCode);
        EXPECT_EQ(run.Hosts()[1], "正常");  // reported once, however many tries
    }
}

// A host that asks for a pause of days holds its link at most a minute, and Stop ends the
// wait at once: the link is left unfinished, whether the stop comes during the pause or just
// before its answer is handled.
TEST(CheckRunEngineTest, StopEndsTheWaitForAHostThatAskedForAVeryLongPause)
{
    CountingProbe probe;
    const std::string url = "http://busy.example/x";
    // The single answer repeats, so a second try would not finish the link with a 200 either; only
    // the stop can end this quickly.
    probe.Script(url, {{429, "HTTP/1.1 429 Too Many Requests\r\nRetry-After: 999999\r\n\r\n"}});
    ListRun run({"http://calm.example/a", url, "http://calm.example/b"});
    // Stops from another thread, because Run occupies this one until the end. Both things it polls
    // can be read during the run: an atomic and a getter that locks.
    std::thread stopper([&run, &probe, &url] {
        // Stop once the other rows are done and the busy one had its first answer.
        while (run.finishedCount < 2 || probe.Tries(url) < 1)
            std::this_thread::yield();
        run.stop = true;
    });
    EXPECT_EQ(CheckRunEngine(probe, {4, 4, false}).Run(run), CheckRunEnd::Stopped);
    stopper.join();
    // Still one try: the stop ended the wait without sending the question again.
    EXPECT_EQ(probe.Tries(url), 1);
    EXPECT_FALSE(run.Cells()[1]);
    // The calm rows finished before the stop and keep their results.
    EXPECT_TRUE(run.Cells()[0] && run.Cells()[2]);
}

TEST(CheckRunEngineTest, LinksWithoutAnAnswerAreTriedOnceMoreAfterEveryOtherLink)
{
    for (const bool retryFailed : {false, true}) {
        SCOPED_TRACE(retryFailed ? "with the second try" : "without");
        CountingProbe probe;
        const std::string flaky = "http://flaky.example/";
        // Code -1 stands for a link that gave no answer at all; the second try would succeed.
        probe.Script(flaky, {{-1, ""}, {200, ""}});
        std::vector<std::string> urls = Links(40, 5);
        // Placed near the front, so that being last in the order below can only come from the
        // engine holding it back.
        urls.insert(urls.begin() + 3, flaky);
        ListRun run(urls);
        EXPECT_EQ(CheckRunEngine(probe, {8, 4, retryFailed}).Run(run), CheckRunEnd::Completed);
        ASSERT_TRUE(run.Cells()[3]);
        if (retryFailed) {
            EXPECT_EQ(run.Cells()[3]->code, "200");
            // The second try is the very last probe, and the row is finished only then, with the
            // result of that try.
            EXPECT_EQ(probe.Order().back(), flaky);
            EXPECT_EQ(run.FinishOrder().back(), 3);
        } else {
            EXPECT_EQ(run.Cells()[3]->code, "-1");
            EXPECT_EQ(run.Cells()[3]->status, "连接失败");
        }
        // Without the option the failure is final after one try, although a second one would have
        // worked.
        EXPECT_EQ(probe.Tries(flaky), retryFailed ? 2 : 1);
    }
}

TEST(CheckRunEngineTest, DeadPagesAreAskedOnceMoreAtTheEndBeforeTheyCountAsProof)
{
    struct Case {
        const char* name;
        std::vector<CountingProbe::Answer> answers;
        bool confirm;
        GoneProof proof;
        const char* code;
    };
    // The code shown is that of the last answer, so 410 then 404 gives 404. Proof needs two dead
    // answers: a 200 or no answer on the second request takes it back to None. With confirmGone
    // off a single 404 stays Unconfirmed, and a 500 is neither proof nor a reason to ask again.
    const Case cases[] = {
        {"404 twice", {{404, ""}}, true, GoneProof::Confirmed, "404"},
        {"410 then 404", {{410, ""}, {404, ""}}, true, GoneProof::Confirmed, "404"},
        {"404, then back", {{404, ""}, {200, ""}}, true, GoneProof::None, "200"},
        {"404, then no answer", {{404, ""}, {-1, ""}}, true, GoneProof::None, "-1"},
        {"without the second request", {{404, ""}}, false, GoneProof::Unconfirmed, "404"},
        {"500 is never asked again", {{500, ""}}, true, GoneProof::None, "500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingProbe probe;
        const std::string gone = "http://gone.example/page";
        probe.Script(gone, c.answers);
        std::vector<std::string> urls = Links(20, 4);
        // Inserted as row 2, so asking it last cannot be a result of its place in the list.
        urls.insert(urls.begin() + 2, gone);
        ListRun run(urls);
        // The second try of failed links is off, so a repeated request can only come from
        // confirmGone.
        CheckRunLimits limits{8, 4, false};
        limits.confirmGone = c.confirm;
        EXPECT_EQ(CheckRunEngine(probe, limits).Run(run), CheckRunEnd::Completed);
        ASSERT_TRUE(run.Cells()[2]);
        EXPECT_EQ(run.Cells()[2]->verdict.proof, c.proof);
        EXPECT_EQ(run.Cells()[2]->code, c.code);
        // The first answer decides: among these cases only the 500 is not a dead page.
        const bool askedAgain = c.confirm && c.answers.front().code != 500;
        EXPECT_EQ(probe.Tries(gone), askedAgain ? 2 : 1);
        if (askedAgain) {
            EXPECT_EQ(probe.Order().back(), gone);
        }
    }
}

TEST(CheckRunEngineTest, StopLeavesRowsInProgressUnfinished)
{
    CountingProbe probe;
    // Keeps several probes in progress at the moment of the stop.
    probe.SetWork(200us);
    std::vector<std::string> urls = Links(300, 6);
    ListRun run(urls);
    // The stop comes from within the probe of row 150, in the middle of the table, so rows remain
    // both in progress and not yet taken.
    probe.StopDuring(urls[150], &run.stop);
    EXPECT_EQ(CheckRunEngine(probe, {16, 4, false}).Run(run), CheckRunEnd::Stopped);
    EXPECT_FALSE(run.Cells()[150]);  // its answer came after the stop
    size_t finished = 0;
    for (const auto& cells : run.Cells())
        finished += cells ? 1 : 0;
    // How many rows finish depends on timing, so only an upper bound is checked.
    EXPECT_LT(finished, urls.size());
    // Each finished row appears once in both records, which rules out cells without a finish
    // report.
    EXPECT_EQ(finished, run.FinishOrder().size());
}

TEST(RetryAfterTest, ReadsSecondsAndDates)
{
    // A fixed present makes the dates comparable: 08:50:07 is 30 seconds after 08:49:37.
    const auto now = std::chrono::system_clock::from_time_t(784111777);  // Sun, 06 Nov 1994 08:49:37 GMT
    struct Case {
        const char* headers;
        std::optional<long long> seconds;
    };
    // Covers plain seconds and the three date forms HTTP allows. A date in the past gives 0 and a
    // number too large is capped at 1000000000, while words, negative numbers and a longer header
    // name that merely ends in Retry-After give no value.
    const Case cases[] = {
        {"HTTP/1.1 429 x\r\nRetry-After: 120\r\n\r\n", 120},
        {"HTTP/1.1 429 x\r\nretry-after:7\r\n\r\n", 7},
        {"HTTP/1.1 429 x\r\nRetry-After: Sun, 06 Nov 1994 08:50:07 GMT\r\n\r\n", 30},
        {"HTTP/1.1 429 x\r\nRetry-After: Sunday, 06-Nov-94 08:49:47 GMT\r\n\r\n", 10},
        {"HTTP/1.1 429 x\r\nRetry-After: Sun Nov  6 08:49:39 1994\r\n\r\n", 2},
        {"HTTP/1.1 429 x\r\nRetry-After: Sat, 05 Nov 1994 08:49:37 GMT\r\n\r\n", 0},  // in the past
        {"HTTP/1.1 429 x\r\nRetry-After: 99999999999999999999\r\n\r\n", 1'000'000'000},
        {"HTTP/1.1 429 x\r\nRetry-After: soon\r\n\r\n", std::nullopt},
        {"HTTP/1.1 429 x\r\nRetry-After: -5\r\n\r\n", std::nullopt},
        {"HTTP/1.1 429 x\r\nX-Retry-After: 5\r\n\r\n", std::nullopt},
        {"Retry-After: 5\r\n\r\n", std::nullopt},  // a status line is no header
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headers);
        const auto wait = RetryAfterOf(c.headers, now);
        // Checked first, because the count below may only be read when both sides have a value.
        ASSERT_EQ(wait.has_value(), c.seconds.has_value());
        if (wait) {
            EXPECT_EQ(wait->count(), *c.seconds);
        }
    }
}

TEST(WhoisServerGateTest, LetsTwoQuestionsInAtOncePerServerAndEndsAWaitOnCancel)
{
    // Two places for each server; the calls without a cancel flag below must get theirs or wait
    // for one.
    WhoisServerGate gate(2);
    ASSERT_TRUE(gate.Enter("whois.a:43", nullptr));
    ASSERT_TRUE(gate.Enter("whois.a:43", nullptr));
    ASSERT_TRUE(gate.Enter("whois.b:43", nullptr));  // another server has turns of its own

    CancelFlag cancel;
    cancel.Raise();
    // Both places of whois.a are taken, so Enter would have to wait, and the raised flag turns
    // that into false. No place was gained, so no Leave belongs to this call.
    EXPECT_FALSE(gate.Enter("whois.a:43", &cancel));

    std::atomic<bool> entered{false};
    // Cannot get in until the Leave below frees a place, whichever thread runs first.
    std::thread third([&] {
        EXPECT_TRUE(gate.Enter("whois.a:43", nullptr));
        entered = true;
        gate.Leave("whois.a:43");
    });
    gate.Leave("whois.a:43");
    // Returns only once the third question got in; if Leave woke nobody, the test would hang here.
    third.join();
    EXPECT_TRUE(entered);
    // Gives back the last place held, so that each successful Enter has had its Leave.
    gate.Leave("whois.a:43");
    gate.Leave("whois.b:43");
}

}  // namespace
}  // namespace zarvel
