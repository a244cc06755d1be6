// Label: threaded
// The command-line checker: its options, and whole runs of the program against a local server.

#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <signal.h>

#include <array>
#include <atomic>
#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/options.h"
#include "sources/bookmark_commands.h"
#include "support/http_test_server.h"
#include "support/argument_vector.h"
#include "support/program_run.h"
#include "support/scoped_temp_dir.h"
#include "support/zarvel_check_program.h"

// Tests zarvel-check at two levels. Option parsing runs inside the test through cli::ParseOptions,
// which gives no value and fills an error text when it refuses. Whole runs start the built program
// against a local server and compare its rows and exit status: 0 when the links answered, 1 when
// one failed, 2 for a wrong call or an unreadable source, and 128 plus the signal number after an
// interrupt. RunningProgram serves the interrupt tests, which must wait until the program handles
// signals, bring it to the wanted phase, and only then send the signal.
extern char** environ;

namespace zarvel {
namespace {

using testing::RunZarvelCheck;

using cli::LinkSourceKind;

TEST(ZarvelCheckOptions, ReadsSourcesInOrder)
{
    std::string error;
    // Options and plain links are mixed on purpose: the sources must come out in the order given,
    // not grouped by kind. A value may follow "=" or be the next argument, "-" stands for standard
    // input, and after "--" even a text with a leading dash is a link.
    const auto options = cli::ParseOptions(
        {"http://a/", "-", "-f", "list.txt", "--html=page.html", "--page", "http://p/", "--bookmarks", "Chrome",
         "--", "-not-an-option"},
        error);
    ASSERT_TRUE(options) << error;
    const std::vector<std::pair<LinkSourceKind, std::string>> expected = {
        {LinkSourceKind::Argument, "http://a/"},   {LinkSourceKind::StandardInput, ""},
        {LinkSourceKind::TextFile, "list.txt"},    {LinkSourceKind::HtmlFile, "page.html"},
        {LinkSourceKind::WebPage, "http://p/"},    {LinkSourceKind::Bookmarks, "Chrome"},
        {LinkSourceKind::Argument, "-not-an-option"},
    };
    // Stops the test on a wrong count, so the loop below cannot read past the end of the parsed
    // sources.
    ASSERT_EQ(options->sources.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(options->sources[i].kind, expected[i].first) << i;
        EXPECT_EQ(options->sources[i].value, expected[i].second) << i;
    }
    EXPECT_EQ(cli::BookmarkCommandOfBrowser("Chrome"), kImportChromeFavoritesCommand);
}

TEST(ZarvelCheckOptions, LinksAreWholeArgumentsAndPagesAreCompletedAsInTheWindow)
{
    struct Case {
        std::vector<std::string> arguments;
        LinkSourceKind kind;
        std::string value;
    };
    const Case cases[] = {
        {{"http://h/a b.html"}, LinkSourceKind::Argument, "http://h/a b.html"},
        {{" \thttp://h/a b.html \r\n"}, LinkSourceKind::Argument, "http://h/a b.html"},
        {{"--", " -x y "}, LinkSourceKind::Argument, "-x y"},
        {{"--page", "example.org/dir/"}, LinkSourceKind::WebPage, "http://example.org/dir/"},
        {{"--page= \texample.org/dir/ \n"}, LinkSourceKind::WebPage, "http://example.org/dir/"},
        {{"--page", "  https://example.org/a b/ "}, LinkSourceKind::WebPage, "https://example.org/a b/"},
        {{"--page", "://example.org"}, LinkSourceKind::WebPage, "http://example.org"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        std::string error;
        const auto options = cli::ParseOptions(c.arguments, error);
        ASSERT_TRUE(options) << error;
        ASSERT_EQ(options->sources.size(), 1u);
        EXPECT_EQ(options->sources[0].kind, c.kind);
        EXPECT_EQ(options->sources[0].value, c.value);
    }
    std::string error;
    EXPECT_FALSE(cli::ParseOptions({"--page", " \t "}, error));
    EXPECT_FALSE(error.empty());
}

TEST(ZarvelCheckOptions, RefusesWhatItDoesNotUnderstand)
{
    // In order: no source at all, an unknown option, -f without its value, an unknown browser, and
    // --page without its value.
    const std::vector<std::vector<std::string>> cases = {
        {}, {"--frobnicate"}, {"-f"}, {"--bookmarks", "netscape"}, {"--page"},
    };
    for (const auto& arguments : cases) {
        std::string error;
        // The message must not touch arguments[0] for the first case, whose list is empty.
        EXPECT_FALSE(cli::ParseOptions(arguments, error)) << (arguments.empty() ? "(none)" : arguments[0]);
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    // Asking for help is accepted without any link, although an empty command line is refused
    // above.
    const auto help = cli::ParseOptions({"--help"}, error);
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->showHelp);
}

TEST(ZarvelCheckOptions, ReadsHowManyLinksAtOnce)
{
    std::string error;
    // These defaults are also what the cases below expect for each setting they leave out.
    const auto defaults = cli::ParseOptions({"http://a/"}, error);
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->jobs, 32);
    EXPECT_EQ(defaults->perHost, 4);
    EXPECT_FALSE(defaults->retryFailed);

    struct Case {
        std::vector<std::string> arguments;
        int jobs;
        int perHost;
        bool retryFailed;
    };
    // Covers the separate, the attached and the "=" form of a value. 256 is the largest accepted
    // number of jobs, and --per-host may exceed the number of jobs: 1000 is accepted beside the
    // default of 32.
    const Case cases[] = {
        {{"-j", "1", "http://a/"}, 1, 4, false},
        {{"-j8", "http://a/"}, 8, 4, false},
        {{"--jobs=256", "--per-host", "2", "http://a/"}, 256, 2, false},
        {{"--per-host=1000", "--retry-failed", "http://a/"}, 32, 1000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        const auto options = cli::ParseOptions(c.arguments, error);
        ASSERT_TRUE(options) << error;
        EXPECT_EQ(options->jobs, c.jobs);
        EXPECT_EQ(options->perHost, c.perHost);
        EXPECT_EQ(options->retryFailed, c.retryFailed);
        // The number after an option must be used up as its value; taken for a link, it would make
        // a second source.
        ASSERT_EQ(options->sources.size(), 1u);
    }
    // 0 and 257 lie just outside the accepted 1 to 256. The number of fourteen digits does not fit
    // a 32-bit int and must be refused, not cut down to some valid value. In the last case -j
    // stands at the end without a value. Every case has at least two arguments, which the message
    // relies on.
    for (const std::vector<std::string>& refused : std::vector<std::vector<std::string>>{
             {"-j", "0", "http://a/"}, {"-j", "257", "http://a/"}, {"-j", "x", "http://a/"},
             {"--per-host", "-1", "http://a/"}, {"--jobs", "99999999999999", "http://a/"}, {"http://a/", "-j"}}) {
        EXPECT_FALSE(cli::ParseOptions(refused, error)) << refused[0] << " " << refused[1];
    }
}

using ProgramRun = testing::ProgramResult;

// Runs zarvel-check with the arguments, standard input from /dev/null, and collects its
// standard output.
TEST(ZarvelCheckProgram, PrintsTheExportFormatAndSaysWhetherEveryLinkAnswered)
{
    testing::HttpTestServer server;
    server.SetAnswers({
        {"/ok", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n"},
        {"/moved", "HTTP/1.0 302 Found\r\nLocation: /ok\r\n\r\n"},
    });
    const std::string ok = server.Url("/ok");
    const std::string moved = server.Url("/moved");

    // The first link is given twice but gets one row, and the ids stay consecutive. A redirect
    // counts as an answer, so the status is 0; its row keeps the 302 and shows the relative
    // Location as a full address.
    const ProgramRun good = RunZarvelCheck({ok, moved, ok});
    EXPECT_EQ(good.exitStatus, 0);
    EXPECT_EQ(good.output, "Id 序号,Url 链接,Host 主机,Code 代码,Status 状态,Redirect 重定向\r\n"
                           "1,\"" + ok + "\",\"正常\",\"200\",\"OK\",\"\"\r\n"
                           "2,\"" + moved + "\",\"正常\",\"302\",\"Found\",\"" + ok + "\"\r\n");

    testing::ScopedTempDir folder;
    // In a text file the link ends at the blank, so the words behind it are not part of the
    // address, and the empty line adds no row. As a command-line argument the same text would be
    // one link.
    const auto list = folder.WriteFile("links.txt", server.Url("/missing") + " a comment\r\n\r\n");
    const ProgramRun bad = RunZarvelCheck({"-f", list.string()});
    EXPECT_EQ(bad.exitStatus, 1);
    EXPECT_NE(bad.output.find("\"404\",\"Not Found\""), std::string::npos) << bad.output;
}

TEST(ZarvelCheckProgram, ChecksALinkWithABlankWhole)
{
    testing::HttpTestServer server;
    server.SetAnswers({{"/a%20b.html", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n"}});
    const std::string link = server.Url("/a b.html");
    // The outer blanks are trimmed and the inner one is kept. The row shows the link as it was
    // typed, while the request carries the blank as %20.
    const ProgramRun run = RunZarvelCheck({" " + link + " "});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_NE(run.output.find("1,\"" + link + "\",\"正常\",\"200\",\"OK\""), std::string::npos) << run.output;
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].Target(), "/a%20b.html");
}

TEST(ZarvelCheckProgram, PageWithoutSchemeKeepsItsRelativeLinks)
{
    testing::HttpTestServer server;
    const std::string ok = "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n";
    // One link is relative to the page's folder and one to the server's root. Both resolve
    // properly only if the completed page address keeps its path "/dir/".
    const std::string page = "<a href=\"x.html\">x</a><img src=\"/img/y.png\">";
    server.SetAnswers({
        {"/dir/", "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(page.size()) + "\r\n\r\n" + page},
        {"/dir/x.html", ok},
        {"/img/y.png", ok},
    });
    const std::string hostAndPort = "127.0.0.1:" + std::to_string(server.Port());
    const ProgramRun run = RunZarvelCheck({"--page", "  " + hostAndPort + "/dir/ "});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    // Ids follow the order of the links on the page. The first one already belongs to x.html, so
    // the page itself gets no row.
    EXPECT_NE(run.output.find("1,\"http://" + hostAndPort + "/dir/x.html\",\"正常\",\"200\""), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("2,\"http://" + hostAndPort + "/img/y.png\",\"正常\",\"200\""), std::string::npos)
        << run.output;
}

TEST(ZarvelCheckProgram, ChecksInternationalNamesAsTheWindowDoes)
{
    testing::HttpTestServer server;
    // Full-width letters map to plain ones, so this name is "localhost" once converted.
    const std::string link = "http://ｌｏｃａｌｈｏｓｔ:" + std::to_string(server.Port()) + "/";
    // The connection reaches the local server only if the name is converted first; the row still
    // shows the full-width spelling that was given.
    const ProgramRun run = RunZarvelCheck({link});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_NE(run.output.find("1,\"" + link + "\",\"正常\",\"200\",\"OK\""), std::string::npos) << run.output;
}

TEST(ZarvelCheckProgram, NoControlByteOfAServerReachesTheOutput)
{
    testing::HttpTestServer server;
    // Control bytes can arrive by two ways, a link on a page and a Location header, and both are
    // tried. A hex escape in a C++ string runs on through every following hex digit, so the
    // character behind each one here has to be something else.
    const std::string page = "<a href=\"/to\x1B[31mred\x07\">x</a>";
    server.SetAnswers({
        {"/moved", "HTTP/1.0 301 Moved\r\nLocation: /t\x1B]0;title\x07\x7F\r\n\r\n"},
        {"/page", "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(page.size()) + "\r\n\r\n" + page},
    });
    const ProgramRun run = RunZarvelCheck({server.Url("/moved"), "--page", server.Url("/page")});
    // Each control byte appears percent-encoded in the printed address: 0x1B as %1B, 0x07 as %07
    // and 0x7F as %7F. The brackets stay as they are.
    EXPECT_NE(run.output.find("\"" + server.Url("/t%1B]0;title%07%7F") + "\""), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"" + server.Url("/to%1B[31mred%07") + "\""), std::string::npos) << run.output;
    // Rows end with CR LF; no other control byte may stand anywhere.
    std::string rest = run.output;
    for (size_t end = rest.find("\r\n"); end != std::string::npos; end = rest.find("\r\n"))
        rest.erase(end, 2);
    // The cast matters where char is signed: the UTF-8 bytes of the Chinese headings would be
    // negative there and would pass for values below 0x20.
    for (const char c : rest)
        EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << static_cast<int>(c) << " in " << run.output;
}

TEST(ZarvelCheckProgram, UsageErrorsAndUnreadableSources)
{
    // A wrong call and a source that cannot be read share the status 2, apart from the 1 that
    // means a link failed.
    EXPECT_EQ(RunZarvelCheck({}).exitStatus, 2);
    EXPECT_EQ(RunZarvelCheck({"--nonsense"}).exitStatus, 2);
    EXPECT_EQ(RunZarvelCheck({"-f", "/nonexistent/links.txt"}).exitStatus, 2);
    EXPECT_EQ(RunZarvelCheck({"--html", "/nonexistent/page.html"}).exitStatus, 2);
    // Help that was asked for is a success and goes to standard output.
    const ProgramRun help = RunZarvelCheck({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_NE(help.output.find("usage: zarvel-check"), std::string::npos);
}

// libcurl's error texts tell how long a connection took ("after 4 ms"): that differs from run
// to run and says nothing about the link.
std::string WithoutTimings(std::string text)
{
    // Static, so the pattern is compiled only once. "after 4 ms" and "after 11 ms" both become
    // "after ... ms", which makes texts from two runs comparable.
    static const std::regex kTiming(" after [0-9]+ ms");
    return std::regex_replace(text, kTiming, " after ... ms");
}

TEST(ZarvelCheckProgram, PrintsTheSameRowsInTheSameOrderWhateverTheNumberAtOnce)
{
    testing::HttpTestServer server;
    server.SetHandler([](testing::HttpTestConnection& connection) {
        const std::string target = connection.Request().Target();
        // Delays 12 of the 60 links, so that with many at once later links are answered before
        // earlier ones. Rows printed in the order of completion would then differ from the run
        // with -j 1.
        if (target.starts_with("/slow"))
            std::this_thread::sleep_for(std::chrono::milliseconds(30));  // a slow server
        if (target.starts_with("/moved"))
            connection.Send("HTTP/1.0 301 Moved Permanently\r\nLocation: /ok\r\n\r\n");
        else if (target.starts_with("/gone"))
            connection.Send("HTTP/1.0 404 Not Found\r\n\r\n");
        else
            connection.Send("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n");
    });
    testing::ScopedTempDir folder;
    std::string list;
    const char* const kinds[] = {"/slow", "/ok", "/moved", "/gone", "/ok"};
    for (int i = 0; i < 60; ++i) {
        // Two names for the same server give the run two hosts to balance. As 3 and 5 share no
        // factor, every kind of answer occurs under both names.
        const std::string host = i % 3 == 0 ? "localhost" : "127.0.0.1";
        list += "http://" + host + ":" + std::to_string(server.Port()) + kinds[i % 5] + "/" + std::to_string(i) + "\n";
    }
    // The test counts on nothing listening on port 1, so this link is refused and adds a row
    // without any HTTP status.
    list += "http://127.0.0.1:1/refused\n";
    const auto file = folder.WriteFile("links.txt", list);

    // One link at a time gives the reference order that the parallel run has to reproduce byte for
    // byte.
    const ProgramRun one = RunZarvelCheck({"-j", "1", "-f", file.string()});
    const ProgramRun many = RunZarvelCheck({"-j", "32", "--per-host", "8", "-f", file.string()});
    EXPECT_EQ(one.exitStatus, 1);
    EXPECT_EQ(many.exitStatus, 1);
    EXPECT_EQ(many.output, one.output);
    // The verdicts too: class, Detail text and evidence.
    const ProgramRun oneJson = RunZarvelCheck({"-j", "1", "--format", "json", "-f", file.string()});
    const ProgramRun manyJson = RunZarvelCheck({"-j", "32", "--per-host", "8", "--format", "json", "-f", file.string()});
    // Makes sure the detail texts are really there; without them the comparison below would say
    // nothing about the verdicts.
    EXPECT_NE(oneJson.output.find("\"detail\":\"Connection refused"), std::string::npos);
    // The JSON details contain connection times, which the rows compared above do not show, so
    // only here the timings are taken out first.
    EXPECT_EQ(WithoutTimings(manyJson.output), WithoutTimings(oneJson.output));
    // Every link, in the order given.
    std::istringstream lines(many.output);
    std::string line;
    // Drops the heading line, so that the first line seen by the loop is row 1.
    std::getline(lines, line);
    int id = 1;
    for (; std::getline(lines, line); ++id)
        EXPECT_TRUE(line.starts_with(std::to_string(id) + ",")) << line;
    // 60 generated links and the refused one make 61 rows, and the counter stands one past the
    // last.
    EXPECT_EQ(id, 62);
    EXPECT_NE(many.output.find("\"-1\",\"连接失败\""), std::string::npos);
}

// --- Interrupts -----------------------------------------------------------------------------

// A running zarvel-check whose standard input is a pipe the test keeps open.
class RunningProgram {
public:
    explicit RunningProgram(const std::vector<std::string>& arguments)
    {
        std::array<int, 2> input{};
        std::array<int, 2> output{};
        // EXPECT and not ASSERT: the fatal form returns from the function, which GoogleTest does
        // not allow in a constructor.
        EXPECT_EQ(pipe(input.data()), 0);
        EXPECT_EQ(pipe(output.data()), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child reads from the first pipe and writes to the second. It closes the test's two
        // ends, so that it does not hold them open itself. Standard error is not redirected and
        // goes where the test's own goes.
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, input[1]);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        std::vector<std::string> texts = {ZARVEL_CHECK_PROGRAM};
        texts.insert(texts.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv = testing::ArgumentVector(texts);
        EXPECT_EQ(posix_spawn(&m_child, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // The test gives up the child's ends. Keeping output[1] open would stop its reads from
        // ever seeing the end of the output.
        close(input[0]);
        close(output[1]);
        // Nothing is ever written to this end. It is held open so that a program reading standard
        // input waits for more and does not meet its end.
        m_input = input[1];
        m_output = output[0];
    }
    ~RunningProgram()
    {
        // A child already waited for has set m_child to 0. Its process id may belong to another
        // process by then and must not be signalled. For one still running, the waitpid after the
        // kill leaves no zombie behind.
        if (m_child > 0) {
            kill(m_child, SIGKILL);
            waitpid(m_child, nullptr, 0);
        }
        close(m_input);
        close(m_output);
    }

    // Waits until the program has set up its interrupt handling (its main thread blocks
    // SIGINT), so that a signal sent now is its to handle.
    [[nodiscard]] bool WaitUntilItHandlesInterrupts() const
    {
        // 6,000 rounds of 10 ms make about a minute. The file is opened anew each time, because
        // its text is a snapshot of the process.
        for (int i = 0; i < 6000; ++i) {
            std::ifstream status("/proc/" + std::to_string(m_child) + "/status");
            std::string line;
            while (std::getline(status, line)) {
                // The line holds a hexadecimal mask in which signal n has bit n - 1. SIGINT is 2,
                // so its bit is 1ULL << 1, or 0x2. substr(7) skips the label, and stoull skips the
                // white space behind it.
                if (line.starts_with("SigBlk:") && (std::stoull(line.substr(7), nullptr, 16) & (1ULL << (SIGINT - 1))))
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));  // polls the process's state
        }
        return false;
    }

    // Reads the program's output until it holds `text`; false at the end of the output.
    bool WaitForOutput(const std::string& text)
    {
        std::array<char, 4096> chunk{};
        // The search covers all text collected so far, so a match split over two reads is still
        // found. What is read here stays in m_collected for Interrupt to return.
        while (m_collected.find(text) == std::string::npos) {
            const ssize_t count = read(m_output, chunk.data(), chunk.size());
            if (count <= 0)
                return false;
            m_collected.append(chunk.data(), static_cast<size_t>(count));
        }
        return true;
    }

    // Waits until the program's main thread is writing to a pipe that holds at least half of
    // what it can: a write that waits for a reader. False after a minute.
    [[nodiscard]] bool WaitUntilItWaitsToWrite() const
    {
        // The size belongs to the pipe and not to one end of it, so it can be asked through the
        // end the test holds.
        const int capacity = fcntl(m_output, F_GETPIPE_SZ);
        for (int i = 0; i < 6000; ++i) {
            int waiting = 0;
            // Linux shows here the number of the system call the main thread is blocked in,
            // followed by its arguments in hexadecimal. "0x1" as the first argument of a write is
            // standard output. While the thread is running, the file gives no number and the round
            // does not match.
            std::ifstream syscall("/proc/" + std::to_string(m_child) + "/syscall");
            std::string call;
            std::string descriptor;
            syscall >> call >> descriptor;
            // FIONREAD tells how many bytes wait in the pipe without taking any out, which matters
            // because reading would release the writer. With a pipe of 65,536 bytes at least
            // 32,768 must be waiting. Half is enough because a write can block before the last
            // byte of the capacity is used.
            if (ioctl(m_output, FIONREAD, &waiting) == 0 && capacity > 0 && waiting >= capacity / 2 &&
                call == std::to_string(SYS_write) && descriptor == "0x1")
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));  // polls the program's state
        }
        return false;
    }
    // Sends the signal and waits for the end without reading a byte of the output; -1 when
    // the program had not ended after a minute (then it is killed).
    int InterruptWithoutReading(int signal)
    {
        kill(m_child, signal);
        int status = 0;
        for (int i = 0; i < 6000; ++i) {
            // WNOHANG makes waitpid return 0 at once while the child still runs, so the loop can
            // keep its time limit.
            if (waitpid(m_child, &status, WNOHANG) == m_child) {
                // The child has been reaped, and the destructor must no longer signal its id.
                m_child = 0;
                // A normal exit gives its own status; a program killed by the signal gives -1, so
                // it cannot pass for one that handled it.
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

    // Sends the signal and collects the output and the exit status; -1 when the program had
    // not ended after a minute (then it is killed).
    ProgramRun Interrupt(int signal)
    {
        kill(m_child, signal);
        ProgramRun run;
        // Starts with what WaitForOutput has already taken from the pipe, so the caller gets the
        // whole output from its first byte.
        run.output = std::exchange(m_collected, {});
        std::array<char, 4096> chunk{};
        ssize_t count = 0;
        // The output is drained before the wait below, because a program blocked on a full pipe
        // could not get to its exit.
        while ((count = read(m_output, chunk.data(), chunk.size())) > 0)
            run.output.append(chunk.data(), static_cast<size_t>(count));
        int status = 0;
        for (int i = 0; i < 6000; ++i) {
            if (waitpid(m_child, &status, WNOHANG) == m_child) {
                m_child = 0;
                run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return run;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return run;
    }

private:
    // 0 means that there is no child left to kill or wait for.
    pid_t m_child = 0;
    int m_input = -1;
    int m_output = -1;
    // Output read but not yet handed to the caller: WaitForOutput adds to it and Interrupt empties
    // it.
    std::string m_collected;
};

// Every phase ends on SIGINT (130) or SIGTERM (143) and prints the rows checked so far.
TEST(ZarvelCheckProgram, InterruptsEndEveryPhase)
{
    {
        SCOPED_TRACE("reading a standard input that stays open");
        RunningProgram program({"-"});
        ASSERT_TRUE(program.WaitUntilItHandlesInterrupts());
        // The pipe on standard input stays open and silent, so only the signal can end this read.
        // The heading is printed even though no link was ever read.
        const ProgramRun run = program.Interrupt(SIGINT);
        EXPECT_EQ(run.exitStatus, 130);
        EXPECT_EQ(run.output, "Id 序号,Url 链接,Host 主机,Code 代码,Status 状态,Redirect 重定向\r\n");
    }
    {
        SCOPED_TRACE("reading a page whose body never comes");
        testing::HttpTestServer server;
        std::atomic<bool> asked{false};
        server.SetHandler([&](testing::HttpTestConnection& connection) {
            // HTTP/1.0 without a Content-Length: the body lasts until the connection closes, so
            // the client goes on waiting inside an unfinished tag.
            connection.Send("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<a href=");
            asked = true;
            connection.WaitForClientToClose();
        });
        RunningProgram program({"--page", server.Url("/page.html")});
        ASSERT_TRUE(program.WaitUntilItHandlesInterrupts());
        // Holds the signal back until the page was requested; an earlier one would test a
        // different phase.
        while (!asked)
            std::this_thread::yield();
        const ProgramRun run = program.Interrupt(SIGTERM);
        // 143 is 128 + 15, the number of SIGTERM.
        EXPECT_EQ(run.exitStatus, 143);
    }
    // Runs the same case with one link at a time and with many, as both must stop in the middle of
    // a check.
    for (const char* jobs : {"1", "32"}) {
        SCOPED_TRACE(std::string("checking, -j ") + jobs);
        testing::HttpTestServer server;
        std::atomic<bool> asked{false};
        server.SetHandler([&](testing::HttpTestConnection& connection) {
            if (connection.Request().Target() == "/ok") {
                connection.Send("HTTP/1.0 200 OK\r\n\r\n");
                return;
            }
            // Set only for "/silent", so it tells that the second link is being waited for.
            asked = true;
            connection.WaitForClientToClose();
        });
        RunningProgram program({"-j", jobs, server.Url("/ok"), server.Url("/silent")});
        ASSERT_TRUE(program.WaitUntilItHandlesInterrupts());
        // Both conditions are awaited, since with 32 at once the second request may arrive before
        // the first row is printed.
        ASSERT_TRUE(program.WaitForOutput("\"200\",\"OK\""));  // the first row is printed
        while (!asked)
            std::this_thread::yield();
        const ProgramRun run = program.Interrupt(SIGINT);
        EXPECT_EQ(run.exitStatus, 130);
        // Compares the whole output: the decided row is there in full, and the link still waiting
        // leaves no row, not even a partial one.
        EXPECT_EQ(run.output, "Id 序号,Url 链接,Host 主机,Code 代码,Status 状态,Redirect 重定向\r\n"
                              "1,\"" + server.Url("/ok") + "\",\"正常\",\"200\",\"OK\",\"\"\r\n");
    }
}

// A reader that stopped reading (a paused pager) holds the program in a write; an interrupt
// still ends it, with the interrupt's status.
TEST(ZarvelCheckProgram, InterruptsEndAProgramStuckWritingToAPipeNobodyReads)
{
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        std::vector<std::string> arguments;
        // Each address has at least 321 characters, so 400 rows exceed 128,000 bytes. That is more
        // than the usual Linux pipe of 65,536 bytes can hold, and without a reader the program has
        // to block.
        const std::string longPath(300, 'x');
        for (int i = 0; i < 400; ++i)
            arguments.push_back("http://127.0.0.1:1/" + longPath + "/" + std::to_string(i));  // refused at once
        RunningProgram program(arguments);
        ASSERT_TRUE(program.WaitUntilItHandlesInterrupts());
        // Must come before the signal: only then is the program known to be held in a write. The
        // check itself reads nothing, so it does not set the program free.
        ASSERT_TRUE(program.WaitUntilItWaitsToWrite());
        EXPECT_EQ(program.InterruptWithoutReading(signal), 128 + signal);
    }
}

TEST(ZarvelCheckProgram, VersionNeedsNoLinks)
{
    const ProgramRun version = RunZarvelCheck({"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    // Only the major number is fixed, so a new minor version does not break the test.
    EXPECT_TRUE(version.output.starts_with("zarvel-check 1.")) << version.output;
    // The first line end is also the last character: the version is exactly one line.
    EXPECT_EQ(version.output.find('\n'), version.output.size() - 1) << version.output;
}

}  // namespace
}  // namespace zarvel
