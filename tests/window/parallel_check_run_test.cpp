// Label: threaded
// Check runs of the window that check several rows at once: the same cells as the run of one
// row after another, Stop and "Keep Checking" that neither re-check a finished row nor skip an
// unfinished one, and Exit in the middle of many probes.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/logic/zarvel_dlg.h"
#include "report/json_lines.h"
#include "probe/check_url_probe.h"
#include "http/w3client.h"
#include "store/session_file.h"
#include "support/fake_main_window.h"
#include "support/http_test_server.h"
#include "support/scoped_temp_dir.h"

namespace zarvel {
namespace {

using namespace std::chrono_literals;
using testing::FakeMainWindow;
using testing::HttpTestServer;

std::string Url(int i)
{
    return "http://h" + std::to_string(i % 6) + ".example/p" + std::to_string(i);
}

// Answers 200 at once, except for the held URLs: their status probes last until the run's
// Stop or the program's exit cuts them short. Records every status probe.
class HoldingProbe final : public LinkProbe {
public:
    explicit HoldingProbe(FakeMainWindow& view) : m_view(view) {}

    void Hold(std::set<std::string> urls)
    {
        const std::lock_guard lock(m_mutex);
        m_held = std::move(urls);
    }
    int Holding() const
    {
        const std::lock_guard lock(m_mutex);
        return m_holding;
    }
    std::vector<std::string> StatusProbes() const
    {
        const std::lock_guard lock(m_mutex);
        return m_statusProbes;
    }
    void ForgetProbes()
    {
        const std::lock_guard lock(m_mutex);
        m_statusProbes.clear();
    }

    std::optional<HostEvidence> ProbeHost(std::string_view, const CancelFlag&) override
    {
        if (IsCancelled())
            return std::nullopt;
        HostEvidence evidence;
        evidence.alive = true;
        return evidence;
    }
    std::optional<StatusAnswer> ProbeStatus(std::string_view url, const CancelFlag& stop) override
    {
        std::unique_lock lock(m_mutex);
        m_statusProbes.emplace_back(url);
        if (m_held.count(std::string(url)) == 0) {
            StatusAnswer answer;
            answer.code = 200;
            return answer;
        }
        ++m_holding;
        m_view.Wake();
        // The stop flag cannot notify: look at it between short waits, as the network code does.
        while (!stop.IsRaised() && !m_cancelled)
            m_changed.wait_for(lock, kCancelPollInterval);
        --m_holding;
        return std::nullopt;
    }
    std::string GetReasonPhrase(int code) override { return code == 200 ? "OK" : ""; }
    void Cancel() override
    {
        {
            const std::lock_guard lock(m_mutex);
            m_cancelled = true;
        }
        m_changed.notify_all();
    }
    bool IsCancelled() const override
    {
        const std::lock_guard lock(m_mutex);
        return m_cancelled;
    }

private:
    FakeMainWindow& m_view;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::set<std::string> m_held;
    std::vector<std::string> m_statusProbes;
    int m_holding = 0;
    bool m_cancelled = false;
};

struct Harness {
    explicit Harness(CheckRunLimits limits, std::optional<std::filesystem::path> session = std::nullopt)
    {
        auto holding = std::make_unique<HoldingProbe>(view);
        probe = holding.get();
        dlg = std::make_unique<CZarvelDlg>(view, std::move(holding), std::move(session));
        dlg->SetCheckRunLimits(limits);
    }
    void AddRows(int count)
    {
        for (int i = 0; i < count; ++i) {
            RowCells cells;
            cells[0] = std::to_string(i + 1);
            cells[1] = Url(i);
            dlg->Table().AppendRow(std::move(cells));
        }
    }
    const std::string& Code(int row) { return dlg->Table().Cell(row, ResultColumn::Code); }
    bool RunToIdle() { return view.RunUntil([&] { return dlg->IsIdle(); }, 60s); }

    FakeMainWindow view;
    HoldingProbe* probe = nullptr;
    std::unique_ptr<CZarvelDlg> dlg;
};

TEST(ParallelCheckRunTest, KeepCheckingAfterAStopChecksExactlyTheRowsThatDidNotFinish)
{
    for (const MessageBoxAnswer answer : {MessageBoxAnswer::Yes, MessageBoxAnswer::No}) {
        SCOPED_TRACE(answer == MessageBoxAnswer::Yes ? "Yes" : "No");
        // The held rows share one host and fill its three turns: the engine holds that host's
        // later rows back, untouched, until the stop.
        Harness h({8, 3, false});
        h.AddRows(60);
        h.probe->Hold({Url(5), Url(17), Url(23)});
        h.dlg->OnRecheck();
        ASSERT_TRUE(h.view.RunUntil([&] { return h.probe->Holding() == 3; }, 60s));
        h.dlg->OnStopCheck();
        ASSERT_TRUE(h.RunToIdle());

        std::vector<std::string> unfinished;
        for (int row = 0; row < 60; ++row) {
            if (h.Code(row).empty()) {
                unfinished.push_back(Url(row));
                EXPECT_EQ(h.dlg->Table().Cell(row, ResultColumn::Status), "");
                EXPECT_EQ(h.dlg->Table().Cell(row, ResultColumn::Redirection), "");
            } else {
                EXPECT_EQ(h.Code(row), "200");
                EXPECT_EQ(h.dlg->Table().Cell(row, ResultColumn::Host), "正常");
            }
        }
        ASSERT_GE(unfinished.size(), 3u);
        EXPECT_EQ(unfinished[0], Url(5));
        EXPECT_EQ(h.dlg->ResumeRow(), 5);
        EXPECT_FALSE(h.dlg->IsRunFinished());
        EXPECT_EQ(h.view.StatusText(), "OK");
        EXPECT_TRUE(h.view.CommandControlsEnabled());

        h.probe->Hold({});
        h.probe->ForgetProbes();
        h.view.AnswerNext(answer);
        h.dlg->OnRecheck();
        ASSERT_TRUE(h.RunToIdle());
        ASSERT_EQ(h.view.Questions().size(), 1u);
        EXPECT_EQ(h.view.Questions()[0].text, "Keep Checking 继续扫描?");
        std::vector<std::string> secondRun = h.probe->StatusProbes();
        std::sort(secondRun.begin(), secondRun.end());
        if (answer == MessageBoxAnswer::Yes) {
            std::sort(unfinished.begin(), unfinished.end());
            EXPECT_EQ(secondRun, unfinished);
            EXPECT_EQ(h.view.ProgressRanges().back(), (std::pair<int, int>{0, 2 * static_cast<int>(unfinished.size())}));
        } else {
            EXPECT_EQ(secondRun.size(), 60u);
        }
        for (int row = 0; row < 60; ++row)
            EXPECT_EQ(h.Code(row), "200") << row;
        EXPECT_TRUE(h.dlg->IsRunFinished());
        EXPECT_EQ(h.view.ProgressPosition(), h.view.ProgressHigh());
    }
}

TEST(ParallelCheckRunTest, ExitInTheMiddleOfManyProbesSavesTheFinishedRowsAndCloses)
{
    testing::ScopedTempDir folder;
    const auto session = folder.Path() / "QANT.ini";
    Harness h({16, 4, true}, session);
    h.AddRows(40);
    h.probe->Hold({Url(2), Url(9), Url(10), Url(33)});
    h.dlg->OnRecheck();
    ASSERT_TRUE(h.view.RunUntil([&] { return h.probe->Holding() == 4; }, 60s));
    h.dlg->OnExit();
    ASSERT_TRUE(h.view.RunUntil([&] { return h.view.IsClosed(); }, 60s));
    EXPECT_TRUE(h.dlg->IsIdle());

    ResultsTable saved;
    ASSERT_TRUE(LoadSession(saved, session));
    ASSERT_EQ(saved.RowCount(), 40);
    for (const int row : {2, 9, 10, 33})
        EXPECT_EQ(saved.Cell(row, ResultColumn::Code), "") << row;
    // Every row the table shows as finished was saved as it stands.
    for (int row = 0; row < 40; ++row)
        EXPECT_EQ(saved.Cell(row, ResultColumn::Code), h.Code(row)) << row;
}

// --- The same cells whatever the number of rows at once, against real servers -------------

// A port on loopback where nothing listens: connections are refused.
std::uint16_t RefusingPort()
{
    const int socketHandle = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    (void)bind(socketHandle, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    (void)getsockname(socketHandle, reinterpret_cast<sockaddr*>(&address), &length);
    close(socketHandle);
    return ntohs(address.sin_port);
}

class LinkFarm {
public:
    LinkFarm()
    {
        for (auto& server : m_servers) {
            server = std::make_unique<HttpTestServer>();
            server->SetHandler([](testing::HttpTestConnection& connection) {
                const std::string target = connection.Request().Target();
                if (target.starts_with("/ok")) {
                    connection.Send("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n");
                } else if (target.starts_with("/slow")) {
                    std::this_thread::sleep_for(20ms);  // a slow server, not a wait of the test
                    connection.Send("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n");
                } else if (target.starts_with("/moved")) {
                    connection.Send("HTTP/1.0 302 Found\r\nLocation: /ok/elsewhere\r\n\r\n");
                } else if (target.starts_with("/busy")) {
                    connection.Send("HTTP/1.1 429 Too Many Requests\r\nRetry-After: 0\r\n\r\n");
                } else if (target.starts_with("/silent")) {
                    connection.WaitForClientToClose();
                } else if (target.starts_with("/hangup")) {
                    return;  // closes the connection without a word
                } else {
                    connection.Send("HTTP/1.0 404 Not Found\r\n\r\n");
                }
            });
        }
    }

    // A table of `count` links of every kind over the servers, the same for the same seed.
    std::vector<std::string> Links(int count, unsigned seed) const
    {
        const char* const kinds[] = {"/ok",    "/ok",   "/ok",   "/ok",  "/ok",  "/ok",     "/slow",    "/slow",
                                     "/moved", "/moved", "/gone", "/gone", "/busy", "refused", "/hangup", "/silent"};
        std::mt19937 random(seed);
        const std::uint16_t refused = RefusingPort();
        std::vector<std::string> links;
        for (int i = 0; i < count; ++i) {
            const std::string kind = kinds[random() % std::size(kinds)];
            const auto& server = m_servers[random() % m_servers.size()];
            const std::string host = random() % 3 == 0 ? "localhost" : "127.0.0.1";
            const std::string port = kind == "refused" ? std::to_string(refused) : std::to_string(server->Port());
            links.push_back("http://" + host + ":" + port + (kind == "refused" ? "/x" : kind) + "/" + std::to_string(i));
        }
        return links;
    }

private:
    std::array<std::unique_ptr<HttpTestServer>, 4> m_servers;
};

// libcurl's error texts tell how long a connection took ("after 4 ms"): that differs from run
// to run and says nothing about the link.
std::string WithoutTimings(std::string text)
{
    static const std::regex kTiming(" after [0-9]+ ms");
    return std::regex_replace(text, kTiming, " after ... ms");
}

// What a run leaves of each row: its cells, and its JSON line (the cells again, the verdict
// class, the Detail text and the evidence).
struct CheckedTable {
    std::vector<RowCells> rows;
    std::vector<std::string> json;
};

CheckedTable CheckTable(const std::vector<std::string>& links, CheckRunLimits limits,
                        std::unique_ptr<LinkProbe> probe = std::make_unique<CCheckUrlProbe>())
{
    FakeMainWindow view;
    CZarvelDlg dlg(view, std::move(probe), std::nullopt);
    dlg.SetCheckRunLimits(limits);
    for (const std::string& link : links) {
        RowCells cells;
        cells[0] = std::to_string(dlg.Table().RowCount() + 1);
        cells[1] = link;
        dlg.Table().AppendRow(std::move(cells));
    }
    dlg.OnRecheck();
    EXPECT_TRUE(view.RunUntil([&] { return dlg.IsIdle(); }, 600s));
    // A host step and a status step a row, and one more for each dead page asked again.
    int confirmed = 0;
    for (int row = 0; row < dlg.Table().RowCount(); ++row)
        confirmed += dlg.Table().Record(row).verdict.proof == GoneProof::Confirmed ? 1 : 0;
    EXPECT_EQ(view.ProgressPosition(), 2 * static_cast<int>(links.size()) + confirmed);
    CheckedTable checked;
    for (int row = 0; row < dlg.Table().RowCount(); ++row) {
        checked.rows.push_back(dlg.Table().RowText(row));
        checked.json.push_back(WithoutTimings(report::BuildJsonLine(dlg.Table(), row)));
    }
    return checked;
}

TEST(ParallelCheckRunTest, ManyAtOnceWritesTheSameCellsAsOneAfterAnother)
{
    // A silent server is given up sooner, so that the run of one row after another stays short;
    // the others answer well within the limits even on a loaded machine.
    W3Client::SetTestTimeLimits(W3TimeLimits{1000ms, 1000ms, 1000ms});
    LinkFarm farm;
    const std::vector<std::string> links = farm.Links(64, 11);
    const CheckedTable sequential = CheckTable(links, SequentialCheckRun());
    for (const CheckRunLimits limits : {CheckRunLimits{32, 4, false}, CheckRunLimits{32, 1000, false}}) {
        SCOPED_TRACE(std::to_string(limits.perHost) + " per host");
        const CheckedTable parallel = CheckTable(links, limits);
        ASSERT_EQ(parallel.rows.size(), sequential.rows.size());
        for (size_t row = 0; row < parallel.rows.size(); ++row) {
            EXPECT_EQ(parallel.rows[row], sequential.rows[row]) << links[row];
            EXPECT_EQ(parallel.json[row], sequential.json[row]) << links[row];
        }
    }
    // The table holds every kind of answer.
    std::set<std::string> codes;
    for (const RowCells& row : sequential.rows)
        codes.insert(row[static_cast<size_t>(ResultColumn::Code)]);
    EXPECT_EQ(codes, (std::set<std::string>{"-1", "200", "302", "404", "429"}));
    W3Client::SetTestTimeLimits(std::nullopt);
}

// --- Rows of one host are judged by the same evidence, whatever finishes first ----------------

// Scripted findings per host and answers per link. In a run of several rows at once, the
// status probe of each host's first link waits until a later link of that host has had its
// answer, so that a later row finishes before the row that probed the host.
class HostKindsProbe final : public LinkProbe {
public:
    explicit HostKindsProbe(bool laterRowsFirst) : m_laterRowsFirst(laterRowsFirst) {}

    static HostEvidence Findings(std::string_view host)
    {
        HostEvidence evidence;
        evidence.probed = true;
        evidence.alive = true;
        evidence.whois = WhoisFinding::NameServers;
        evidence.nameServers = {"ns1.example.net"};
        evidence.nameServer = NameServerFinding::Known;
        if (host == "parked.com") {
            evidence.nameServers = {"ns1.sedoparking.com", "ns2.sedoparking.com"};
        } else if (host == "unregistered.com") {
            evidence = HostEvidence{true, false, WhoisFinding::NoNameServers, {}, NameServerFinding::NotAsked,
                                    ResolverFinding::NotFound};
        } else if (host == "lame.com") {
            evidence.alive = false;
            evidence.nameServers = {"ns1.lame.net"};
            evidence.nameServer = NameServerFinding::Failing;
            evidence.resolver = ResolverFinding::Failed;
        }
        return evidence;
    }

    std::optional<HostEvidence> ProbeHost(std::string_view url, const CancelFlag&) override
    {
        return Findings(HostOf(url));
    }
    std::optional<StatusAnswer> ProbeStatus(std::string_view url, const CancelFlag& stop) override
    {
        const std::string host = HostOf(url);
        StatusAnswer answer;
        answer.code = 200;
        if (!Findings(host).alive) {
            answer.code = -1;
            answer.evidence.failure.kind = TransferFailure::NoSuchHost;
        } else if (host == "walled.com") {
            answer.code = 403;
            answer.evidence.rawHeaders = "HTTP/1.1 403 Forbidden\r\ncf-mitigated: challenge\r\n\r\n";
        }
        std::unique_lock lock(m_mutex);
        if (m_laterRowsFirst && url.ends_with("/1")) {
            while (m_answeredLater.count(host) == 0 && !stop.IsRaised())
                m_changed.wait_for(lock, kCancelPollInterval);
        } else {
            m_answeredLater.insert(host);
            m_changed.notify_all();
        }
        return answer;
    }
    std::string GetReasonPhrase(int code) override { return code == 200 ? "OK" : code == 403 ? "Forbidden" : ""; }
    void Cancel() override {}
    bool IsCancelled() const override { return false; }

private:
    static std::string HostOf(std::string_view url)
    {
        const std::string_view rest = url.substr(url.find("://") + 3);
        return std::string(rest.substr(0, rest.find('/')));
    }

    const bool m_laterRowsFirst;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::set<std::string> m_answeredLater;
};

TEST(ParallelCheckRunTest, EveryLinkOfAHostIsJudgedByTheHostsFindingsWhateverFinishesFirst)
{
    const std::vector<std::pair<std::string, std::string>> hosts = {
        {"parked.com", "parked.name-servers"},
        {"unregistered.com", "dns.not-registered"},
        {"lame.com", "dns.name-servers-failing"},
        {"walled.com", "http.blocked"},
    };
    std::vector<std::string> links;
    for (int i = 1; i <= 3; ++i)
        for (const auto& [host, kind] : hosts)
            links.push_back("http://" + host + "/" + std::to_string(i));

    const CheckedTable sequential = CheckTable(links, SequentialCheckRun(), std::make_unique<HostKindsProbe>(false));
    const CheckedTable parallel = CheckTable(links, CheckRunLimits{32, 4, false}, std::make_unique<HostKindsProbe>(true));
    ASSERT_EQ(sequential.json.size(), links.size());
    ASSERT_EQ(parallel.json.size(), links.size());
    for (size_t row = 0; row < links.size(); ++row) {
        SCOPED_TRACE(links[row]);
        const std::string& kind = hosts[row % hosts.size()].second;
        EXPECT_NE(sequential.json[row].find("\"kind\":\"" + kind + "\""), std::string::npos) << sequential.json[row];
        EXPECT_EQ(parallel.json[row], sequential.json[row]);
    }
}

// --- A run on a machine whose network is down ------------------------------------------------

// Neither the registry nor the resolver can be reached while `offline` holds.
class OfflineProbe final : public LinkProbe {
public:
    std::atomic<bool> offline{true};

    std::optional<HostEvidence> ProbeHost(std::string_view, const CancelFlag&) override
    {
        HostEvidence evidence;
        evidence.probed = true;
        evidence.alive = !offline;
        evidence.whois = offline ? WhoisFinding::Unreachable : WhoisFinding::NotAsked;
        evidence.resolver = offline ? ResolverFinding::Failed : ResolverFinding::Resolved;
        return evidence;
    }
    std::optional<StatusAnswer> ProbeStatus(std::string_view, const CancelFlag&) override
    {
        StatusAnswer answer;
        answer.code = offline ? -1 : 200;
        if (offline) {
            answer.evidence.failure.kind = TransferFailure::NoSuchHost;  // libcurl's error 6
            answer.evidence.failure.curlCode = 6;
        }
        return answer;
    }
    std::string GetReasonPhrase(int code) override { return code == 200 ? "OK" : ""; }
    void Cancel() override {}
    bool IsCancelled() const override { return false; }
};

TEST(ParallelCheckRunTest, OfflineNoLinkIsBrokenAndTheRunSaysTheNetworkSeemsDown)
{
    for (const CheckRunLimits limits : {SequentialCheckRun(), CheckRunLimits{32, 4, false}}) {
        SCOPED_TRACE(limits.jobs);
        FakeMainWindow view;
        auto owned = std::make_unique<OfflineProbe>();
        OfflineProbe& probe = *owned;
        CZarvelDlg dlg(view, std::move(owned), std::nullopt);
        dlg.SetCheckRunLimits(limits);
        // Several links of one host, and links of other hosts.
        for (const char* link : {"http://a.example/1", "http://a.example/2", "http://b.example/", "http://c.example/",
                                 "http://a.example/3"}) {
            RowCells cells;
            cells[0] = std::to_string(dlg.Table().RowCount() + 1);
            cells[1] = link;
            dlg.Table().AppendRow(std::move(cells));
        }
        dlg.OnRecheck();
        ASSERT_TRUE(view.RunUntil([&] { return dlg.IsIdle(); }, 60s));
        for (int row = 0; row < dlg.Table().RowCount(); ++row) {
            const Verdict& verdict = dlg.Table().Record(row).verdict;
            EXPECT_EQ(verdict.verdictClass, VerdictClass::Transient) << row;
            EXPECT_EQ(verdict.kind, VerdictKind::LocalResolverFailed) << row;
        }
        EXPECT_TRUE(dlg.Table().NetworkSeemedDown());

        // Back online: the next run's results are about the links again.
        probe.offline = false;
        dlg.OnRecheck();
        ASSERT_TRUE(view.RunUntil([&] { return dlg.IsIdle(); }, 60s));
        EXPECT_FALSE(dlg.Table().NetworkSeemedDown());
        EXPECT_EQ(dlg.Table().Record(0).verdict.kind, VerdictKind::Ok);
    }
}

}  // namespace
}  // namespace zarvel
