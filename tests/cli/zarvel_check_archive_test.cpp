// Label: threaded
// zarvel-check --suggest-archive against loopback fakes of a site and of the archive's
// availability service: the archive is asked beside the run, so a question the service has not
// answered yet holds no link back, and the output is what it was when each question held the
// run up: rows in link order, each broken one with its own archive answer.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "support/http_test_server.h"
#include "support/program_run.h"
#include "support/scoped_temp_dir.h"

namespace zarvel {
namespace {

using namespace std::chrono_literals;
using testing::HttpTestConnection;
using testing::HttpTestServer;

// Bounds every wait of the fakes, so that a program that stalls fails the test instead of
// hanging it.
constexpr auto kLongestWait = 25s;

class Latch {
public:
    void Open()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_opened.notify_all();
    }
    // True when it opened; false when the wait ran out first.
    bool Wait()
    {
        std::unique_lock lock(m_mutex);
        return m_opened.wait_for(lock, kLongestWait, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

constexpr int kBroken = 3;
constexpr int kSlow = 3;

// The archive's copy of /broken-N: its own, so that an answer given to another row shows.
std::string CopyOf(int broken)
{
    return "http://web.archive.org/web/20190102030405/broken-" + std::to_string(broken);
}

// A site of broken links and then slow ones: a slow link answers only once the archive has a
// question open. The archive answers each question only once the site has seen a request for
// every link; with the questions on the run's own thread that never happens.
class HeldArchive {
public:
    HeldArchive()
    {
        m_site.SetHandler([this](HttpTestConnection& connection) {
            const std::string target = connection.Request().Target();
            bool holding = false;
            if (target.starts_with("/broken-") || target.starts_with("/slow-")) {
                const std::lock_guard lock(m_mutex);
                holding = m_holding;
                m_seen.insert(target);
                if (holding && m_seen.size() == static_cast<size_t>(kBroken + kSlow))
                    m_siteSawEveryLink.Open();
            }
            if (target.starts_with("/slow-")) {
                if (holding)
                    (void)m_questionOpen.Wait();
                connection.Send("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nfine");
            } else {
                connection.Send("HTTP/1.0 404 Not Found\r\n\r\n");
            }
        });
        m_archive.SetHandler([this](HttpTestConnection& connection) {
            m_questionOpen.Open();
            const bool sawEveryLink = m_siteSawEveryLink.Wait();
            {
                const std::lock_guard lock(m_mutex);
                m_answeredAfterEveryLink.push_back(sawEveryLink);
            }
            const std::string target = connection.Request().Target();
            const size_t at = target.find("broken-");
            const int broken = at == std::string::npos ? -1 : target[at + 7] - '0';
            connection.Send("HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n\r\n"
                            R"({"archived_snapshots":{"closest":{"available":true,"status":"200","url":")" +
                            CopyOf(broken) + R"(","timestamp":"20190102030405"}}})");
        });
    }

    std::vector<std::string> Links() const
    {
        std::vector<std::string> links;
        for (int i = 0; i < kBroken; ++i)
            links.push_back(m_site.Url("/broken-" + std::to_string(i)));
        for (int i = 0; i < kSlow; ++i)
            links.push_back(m_site.Url("/slow-" + std::to_string(i)));
        return links;
    }
    std::string Endpoint() const { return m_archive.Url("/wayback/available"); }
    // Until now the site answers every link at once (for a run without the archive).
    void StartHolding()
    {
        const std::lock_guard lock(m_mutex);
        m_holding = true;
        m_seen.clear();
    }
    // For each question, whether the site had seen every link before its answer went out.
    std::vector<bool> AnsweredAfterEveryLink()
    {
        const std::lock_guard lock(m_mutex);
        return m_answeredAfterEveryLink;
    }

private:
    std::mutex m_mutex;
    bool m_holding = false;
    std::set<std::string> m_seen;
    std::vector<bool> m_answeredAfterEveryLink;
    Latch m_siteSawEveryLink;
    Latch m_questionOpen;
    // Last: their threads end before the latches and records they use go.
    HttpTestServer m_site;
    HttpTestServer m_archive;
};

testing::ProgramResult RunZarvelCheck(std::vector<std::string> arguments, const std::vector<std::string>& links)
{
    const testing::ScopedTempDir home;
    arguments.insert(arguments.begin(), ZARVEL_CHECK_PROGRAM);
    // One link of the site at a time: rows are decided in link order, so the notes on
    // standard error come in a known order too.
    arguments.insert(arguments.end(), {"--per-host", "1"});
    arguments.insert(arguments.end(), links.begin(), links.end());
    return testing::RunProgram(std::move(arguments), home.Path());
}

// The JSON line of a broken row without the archive, as the archive's answer changes it.
std::string WithArchivedCopy(std::string line, int broken)
{
    const std::string note = " · Archived copy 存档: " + CopyOf(broken) + " (2019-01-02 03:04:05)";
    const size_t detail = line.find("\"detail\":\"");
    EXPECT_NE(detail, std::string::npos) << line;
    line.insert(line.find('"', detail + 10), note);
    line.insert(line.size() - 1, ",\"archived\":{\"url\":\"" + CopyOf(broken) + "\",\"timestamp\":\"20190102030405\"}");
    return line;
}

std::vector<std::string> Lines(const std::string& text)
{
    EXPECT_TRUE(text.empty() || text.back() == '\n') << "the last line has no line end";
    return testing::OutputLines(text);
}

TEST(ZarvelCheckArchive, QuestionsStillOpenHoldNoLinkBackAndTheOutputStaysAsItWas)
{
    for (const char* format : {"csv", "json"}) {
        SCOPED_TRACE(format);
        HeldArchive held;
        const std::vector<std::string> links = held.Links();
        // What the run prints without the archive: the archive adds to it, and changes nothing else.
        const testing::ProgramResult plain = RunZarvelCheck({"--format", format}, links);
        held.StartHolding();
        const testing::ProgramResult asked =
            RunZarvelCheck({"--format", format, "--suggest-archive", "--archive-endpoint", held.Endpoint()}, links);

        EXPECT_EQ(held.AnsweredAfterEveryLink(), std::vector<bool>(kBroken, true));
        EXPECT_EQ(plain.exitStatus, 1);
        EXPECT_EQ(asked.exitStatus, 1);
        std::string expectedOutput = plain.output;
        std::string expectedErrors = plain.errors;
        if (std::string(format) == "csv") {
            // CSV rows have no Detail: the answers go to standard error, in the order asked.
            std::string notes;
            for (int i = 0; i < kBroken; ++i)
                notes += links[static_cast<size_t>(i)] + ": Archived copy 存档: " + CopyOf(i) + " (2019-01-02 03:04:05)\n";
            expectedErrors = notes + expectedErrors;
        } else {
            const std::vector<std::string> lines = Lines(plain.output);
            ASSERT_EQ(lines.size(), links.size());
            expectedOutput.clear();
            for (size_t i = 0; i < lines.size(); ++i)
                expectedOutput += (i < kBroken ? WithArchivedCopy(lines[i], static_cast<int>(i)) : lines[i]) + "\n";
        }
        EXPECT_EQ(asked.output, expectedOutput);
        EXPECT_EQ(asked.errors, expectedErrors);
    }
}

}  // namespace
}  // namespace zarvel
