// Label: threaded
// zarvel-check's results kept between runs (--session, --max-age), a run interrupted while it
// checks, and the outputs written to a file (--output, the report formats).

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/output_schema.h"
#include "support/program_run.h"

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/options.h"
#include "store/session_file.h"
#include "store/session_lock.h"
#include "support/argument_vector.h"
#include "support/http_test_server.h"
#include "support/scoped_temp_dir.h"

// Drives the built zarvel-check program against a local HTTP server and checks what a session file
// carries from one run to the next. The tests that run the program start their own server and
// temporary folder, then compare the requests the server received, the text the program printed
// and the rows parsed back from the saved file. Later runs in a test build on the file left by
// earlier ones, so their order matters. The interrupted run is spawned by hand, since the test
// must act while the program is still working.
extern char** environ;

namespace zarvel {
namespace {

using testing::ReadWholeFile;

using ProgramRun = testing::ProgramResult;

// Runs zarvel-check with standard input from /dev/null and collects both its outputs.
ProgramRun RunZarvelCheck(const std::vector<std::string>& arguments)
{
    std::vector<std::string> texts = {ZARVEL_CHECK_PROGRAM};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    return testing::RunProgram(std::move(texts));
}

using testing::ExpectValidAgainstSchema;

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    // The search resumes behind the whole match, so overlapping matches count once: "aa" is found
    // twice in "aaaa". `part` must not be empty, or the position would not move on.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The two vectors run in parallel: the same index gives a link's printed cells and its verdict and
// history.
struct SessionRows {
    std::vector<RowCells> rows;
    std::vector<RowRecord> records;
};

SessionRows ReadSession(const std::filesystem::path& path)
{
    SessionRows session;
    // A text that does not parse leaves `rows` empty. Callers therefore assert the number of rows
    // before they index into them.
    if (auto rows = ParseSessionText(ReadWholeFile(path), &session.records))
        session.rows = std::move(*rows);
    return session;
}

TEST(ZarvelCheckSession, DurationsAreAWholeNumberAndAUnit)
{
    using std::chrono::seconds;
    struct Case {
        const char* text;
        std::optional<seconds> age;
    };
    // The number is multiplied by its unit: "2w" is 2 * 7 * 86,400 = 1,209,600 seconds. Zero is a
    // valid age. A missing number or unit, a sign, a fraction, a capital unit letter and an
    // excessive number all give no value.
    const Case cases[] = {
        {"30m", seconds(1800)}, {"12h", seconds(43200)}, {"7d", seconds(604800)}, {"2w", seconds(1209600)},
        {"45s", seconds(45)},   {"0h", seconds(0)},      {"12", std::nullopt},    {"h", std::nullopt},
        {"-1d", std::nullopt},  {"1.5h", std::nullopt},  {"7D", std::nullopt},    {"99999999999d", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cli::ParseDuration(c.text), c.age) << c.text;
}

// 6,000 bookmarks of which 300 are gone: the second run with --max-age asks the 300 again
// and no other, prints every row all the same, and counts the new check in the history.
TEST(ZarvelCheckSession, ASecondRunAsksOnlyTheLinksThatFailed)
{
    testing::HttpTestServer server;
    server.SetHandler([](testing::HttpTestConnection& connection) {
        connection.Send(connection.Request().Target().starts_with("/gone/") ? "HTTP/1.0 404 Not Found\r\n\r\n"
                                                                            : "HTTP/1.0 200 OK\r\n\r\n");
    });
    testing::ScopedTempDir folder;
    std::string bookmarks = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n";
    for (int i = 0; i < 6000; ++i)
        bookmarks += "<DT><A HREF=\"" + server.Url((i % 20 == 3 ? "/gone/" : "/ok/") + std::to_string(i)) +
                     "\">Bookmark " + std::to_string(i) + "</A>\n";
    bookmarks += "</DL><p>\n";
    const auto file = folder.WriteFile("bookmarks.html", bookmarks);
    const std::string session = (folder.Path() / "links.ini").string();

    // All links share one host, so the per-host limit, 4 by default, would hold the run back more
    // than the number of jobs does.
    const ProgramRun first = RunZarvelCheck({"--per-host", "32", "--html", file.string(), "--session", session});
    EXPECT_EQ(first.exitStatus, 1) << first.errors;
    // Exactly one request for each link: a failed link is not tried a second time within the run.
    EXPECT_EQ(server.Requests().size(), 6000u);
    EXPECT_EQ(first.errors, "5,700 OK · 300 broken · 0 blocked · 0 redirected\n");

    // The results of the first run are well under an hour old, so age alone would let all of them
    // stand; only failure makes a link due again.
    const ProgramRun second = RunZarvelCheck({"--per-host", "32", "--html", file.string(), "--session", session,
                                              "--max-age", "1h", "--format", "json"});
    EXPECT_EQ(second.exitStatus, 1) << second.errors;
    // The server lists the requests of both runs together: the first 6,000 belong to the first
    // run, and whatever follows index 5999 was sent by the second.
    const std::vector<testing::HttpTestRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 6300u);
    for (size_t i = 6000; i < requests.size(); ++i)
        EXPECT_TRUE(requests[i].Target().starts_with("/gone/")) << requests[i].Target();
    // JSON output holds one object per line, so line ends count the rows. The "kept" mark closes
    // the object of a reused result, and 5,700 of them leaves none for the 300 links asked again.
    EXPECT_EQ(CountOf(second.output, "\n"), 6000u);
    EXPECT_EQ(CountOf(second.output, "\"code\":\"200\""), 5700u);
    EXPECT_EQ(CountOf(second.output, ",\"kept\":true}\n"), 5700u);
    ExpectValidAgainstSchema(second.output);
    EXPECT_EQ(CountOf(second.output, "broken since"), 300u);
    EXPECT_EQ(second.errors, "5,700 OK · 300 broken · 0 blocked · 0 redirected\n");

    const SessionRows saved = ReadSession(session);
    ASSERT_EQ(saved.rows.size(), 6000u);
    // Index 3 is "/gone/3", the first failing link, and has been asked twice. Index 0 is "/ok/0":
    // reusing its result does not count as a check, so its history stays at 1.
    EXPECT_EQ(saved.rows[3][ColumnIndex(ResultColumn::Code)], "404");
    EXPECT_EQ(saved.records[3].history.checks, 2);
    EXPECT_EQ(saved.records[0].history.checks, 1);
    EXPECT_EQ(saved.records[0].verdict.verdictClass, VerdictClass::Ok);
}

// One session file passes through all the runs below, and the expected counts add up along the
// way: "/b" reaches 1, 2 and then 3 checks.
TEST(ZarvelCheckSession, WithoutOtherLinksTheSessionsOwnAreCheckedAndFailedOnesAlways)
{
    testing::HttpTestServer server;
    // Atomic because the server's handler reads it while the test changes it.
    std::atomic<bool> gone{true};
    server.SetHandler([&](testing::HttpTestConnection& connection) {
        connection.Send(gone && connection.Request().Target() == "/b" ? "HTTP/1.0 404 Not Found\r\n\r\n"
                                                                      : "HTTP/1.0 200 OK\r\n\r\n");
    });
    testing::ScopedTempDir folder;
    // Nothing here creates the "deep" folder, so the first run has to make it for the session to
    // be saved.
    const std::string session = (folder.Path() / "deep" / "QANT.ini").string();
    EXPECT_EQ(RunZarvelCheck({"--session", session, server.Url("/a"), server.Url("/b")}).exitStatus, 1);
    EXPECT_EQ(server.Requests().size(), 2u);

    // A link that failed is asked again however young its result; then it works.
    gone = false;
    // No link is given, so both come from the file. "/a" answered and is young enough to be kept,
    // which leaves "/b" as the third request in total.
    const ProgramRun again = RunZarvelCheck({"--session", session, "--max-age", "7d"});
    EXPECT_EQ(again.exitStatus, 0) << again.errors;
    ASSERT_EQ(server.Requests().size(), 3u);
    EXPECT_EQ(server.Requests()[2].Target(), "/b");
    EXPECT_EQ(again.output, "Id 序号,Url 链接,Host 主机,Code 代码,Status 状态,Redirect 重定向\r\n"
                            "1,\"" + server.Url("/a") + "\",\"正常\",\"200\",\"OK\",\"\"\r\n"
                            "2,\"" + server.Url("/b") + "\",\"正常\",\"200\",\"OK\",\"\"\r\n");
    // The window reads the file as its own.
    ResultsTable table;
    ASSERT_TRUE(LoadSession(table, session));
    EXPECT_EQ(table.RowCount(), 2);
    EXPECT_EQ(table.Record(1).history.checks, 2);
    EXPECT_TRUE(table.Record(1).history.lastOk.has_value());

    // Links given with the session replace its rows; each keeps its own history.
    EXPECT_EQ(RunZarvelCheck({"--session", session, server.Url("/b"), server.Url("/c")}).exitStatus, 0);
    ASSERT_TRUE(LoadSession(table, session));
    ASSERT_EQ(table.RowCount(), 2);
    EXPECT_EQ(table.Cell(0, ResultColumn::Url), server.Url("/b"));
    EXPECT_EQ(table.Record(0).history.checks, 3);
    EXPECT_EQ(table.Record(1).history.checks, 1);

    // A window holding the session file keeps a run from writing it.
    SessionLock window(session);
    ASSERT_EQ(window.GetState(), SessionLock::State::Held);
    const ProgramRun refused = RunZarvelCheck({"--session", session});
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_NE(refused.errors.find("is open in a Zarvel window"), std::string::npos) << refused.errors;
}

TEST(ZarvelCheckSession, AnInterruptedRunSavesWhatItDecidedAndKeepsTheRest)
{
    testing::HttpTestServer server;
    std::atomic<bool> asked{false};
    server.SetHandler([&](testing::HttpTestConnection& connection) {
        if (connection.Request().Target() == "/ok") {
            connection.Send("HTTP/1.0 200 OK\r\n\r\n");
            return;
        }
        asked = true;
        // Never answers, so this link stays undecided until the program itself drops the
        // connection.
        connection.WaitForClientToClose();
    });
    testing::ScopedTempDir folder;
    // "/ok" starts without any result, while "/silent" carries an old broken verdict with 4
    // checks. That shows afterwards whether the undecided row was touched.
    const auto session = folder.WriteFile("s.ini", "[RESULT]\r\nCOUNT=2\r\n[1]\r\nURL=\"" + server.Url("/ok") +
                                                       "\"\r\n[2]\r\nURL=\"" + server.Url("/silent") +
                                                       "\"\r\nCode=\"404\"\r\nVerdict=\"broken\"\r\nChecks=\"4\"\r\n");

    std::array<int, 2> output{};
    ASSERT_EQ(pipe(output.data()), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    std::vector<std::string> texts = {ZARVEL_CHECK_PROGRAM, "-j", "2", "--session", session.string(), "--format",
                                      "json"};
    std::vector<char*> argv = testing::ArgumentVector(texts);
    pid_t child = 0;
    // posix_spawn does not search PATH, so the first argument has to be the program's path.
    ASSERT_EQ(posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The test must give up its own copy of the write end; otherwise the read loop below would
    // never see the end of the output.
    close(output[1]);
    // The first row is printed once decided; then the second is still waiting for its answer.
    std::string printed;
    std::array<char, 4096> chunk{};
    ssize_t count = 0;
    // JSON has no heading line, so the first line end closes the first row. The loop also stops if
    // the program ends early and read returns 0.
    while (printed.find('\n') == std::string::npos && (count = read(output[0], chunk.data(), chunk.size())) > 0)
        printed.append(chunk.data(), static_cast<size_t>(count));
    // The signal may go out only when the second request has reached the server; otherwise the run
    // might be cut off before that link was begun.
    while (!asked)
        std::this_thread::yield();
    kill(child, SIGINT);
    // Reads until the program closes its output, so that it cannot block on a full pipe while it
    // is ending.
    while ((count = read(output[0], chunk.data(), chunk.size())) > 0)
        printed.append(chunk.data(), static_cast<size_t>(count));
    close(output[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // 130 is 128 + 2, the number of SIGINT. A program killed by the signal itself would give -1
    // here, so this also shows that it ended by its own exit.
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 130);
    EXPECT_EQ(CountOf(printed, "\n"), 1u) << printed;  // only the decided row
    EXPECT_NE(printed.find("\"code\":\"200\""), std::string::npos) << printed;

    const SessionRows saved = ReadSession(session);
    ASSERT_EQ(saved.rows.size(), 2u);
    EXPECT_EQ(saved.rows[0][ColumnIndex(ResultColumn::Code)], "200");  // decided
    EXPECT_EQ(saved.records[0].verdict.verdictClass, VerdictClass::Ok);
    EXPECT_EQ(saved.rows[1][ColumnIndex(ResultColumn::Code)], "404");  // not decided: as it was
    EXPECT_EQ(saved.records[1].history.checks, 4);
}

TEST(ZarvelCheckOutput, AnyFormatGoesToAFileWholeAndReportsComeAtTheEnd)
{
    testing::HttpTestServer server;
    server.SetAnswers({{"/ok", "HTTP/1.0 200 OK\r\n\r\n"}});
    testing::ScopedTempDir folder;
    const std::vector<std::string> links = {server.Url("/ok"), server.Url("/gone")};

    const ProgramRun printed = RunZarvelCheck(links);
    const std::string csvFile = (folder.Path() / "out.csv").string();
    std::vector<std::string> toFile = {"--output", csvFile};
    toFile.insert(toFile.end(), links.begin(), links.end());
    const ProgramRun written = RunZarvelCheck(toFile);
    EXPECT_EQ(written.exitStatus, 1);
    EXPECT_EQ(written.output, "");
    // The same two links are run once to standard output and once to a file, and the bytes must
    // agree.
    EXPECT_EQ(ReadWholeFile(csvFile), printed.output);

    struct Case {
        const char* format;
        const char* starts;
        const char* holds;
    };
    // One of the two links is broken in each report. `starts` pins the very first bytes, so
    // nothing may come before the heading or declaration, and `holds` is a part expected further
    // on.
    const Case reports[] = {
        {"markdown", "## Link check: 1 problem in 1 place: 1 broken link (2 links)\n", "| given directly | |"},
        {"junit", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites", "<testsuite name=\"broken links\""},
        {"html", "<!DOCTYPE html>\n", "<section id=\"problem-1\">"},
    };
    for (const Case& c : reports) {
        SCOPED_TRACE(c.format);
        std::vector<std::string> arguments = {"--format", c.format};
        arguments.insert(arguments.end(), links.begin(), links.end());
        const ProgramRun report = RunZarvelCheck(arguments);
        EXPECT_EQ(report.exitStatus, 1);
        EXPECT_TRUE(report.output.starts_with(c.starts)) << report.output;
        EXPECT_NE(report.output.find(c.holds), std::string::npos) << report.output;
    }

    // A file that cannot be written is an error, and the old one stays.
    const ProgramRun unwritable = RunZarvelCheck({"--output", (folder.Path() / "no" / "such" / "x.md").string(),
                                                  "--format", "markdown", server.Url("/ok")});
    EXPECT_EQ(unwritable.exitStatus, 2);
    EXPECT_NE(unwritable.errors.find("cannot write"), std::string::npos) << unwritable.errors;

    struct Refused {
        std::vector<std::string> arguments;
        const char* says;
    };
    // Each case is refused with status 2, which keeps a wrong call apart from the 1 of a broken
    // link. `says` is only a part of the message.
    const Refused refused[] = {
        {{"--max-age", "1d", server.Url("/ok")}, "--max-age needs --session"},
        {{"--session", csvFile, "--max-age", "soon"}, "needs a duration"},
        {{"--format", "xml", server.Url("/ok")}, "unknown format"},
        {{"--output", "", server.Url("/ok")}, "needs a file name"},
    };
    for (const Refused& r : refused) {
        const ProgramRun run = RunZarvelCheck(r.arguments);
        EXPECT_EQ(run.exitStatus, 2) << r.says;
        EXPECT_NE(run.errors.find(r.says), std::string::npos) << run.errors;
    }
}

}  // namespace
}  // namespace zarvel
