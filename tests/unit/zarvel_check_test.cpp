// Label: threaded
// The command-line checker: its options, and whole runs of the program against a local server.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "cli/options.h"
#include "sources/bookmark_commands.h"
#include "support/http_test_server.h"
#include "support/scoped_temp_dir.h"

// POSIX leaves the declaration of this variable to the program. It is handed to posix_spawn so
// that the child gets the environment of the test.
extern char** environ;

namespace zarvel {
namespace {

using cli::LinkSourceKind;

// Covers the ways to write a source in one command line: a bare link, "-" for standard input, an
// option with its value as the next argument or after "=", and "--", after which even an argument
// with a leading dash is a link.
TEST(ZarvelCheckOptions, ReadsSourcesInOrder)
{
    std::string error;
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
    // Must stop the test on a mismatch, because the loop below indexes both lists by the expected
    // size.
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
        // Names the case by its last argument, which holds the value under test whether or not an
        // option stands before it.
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
    // An empty command line, an unknown option, options that lack their value, and a value that is
    // not accepted as a browser. Each must both fail and fill in the error.
    const std::vector<std::vector<std::string>> cases = {
        {}, {"--frobnicate"}, {"-f"}, {"--bookmarks", "netscape"}, {"--page"},
    };
    for (const auto& arguments : cases) {
        std::string error;
        // The first case has no arguments, so reading arguments[0] without the check would go out
        // of range.
        EXPECT_FALSE(cli::ParseOptions(arguments, error)) << (arguments.empty() ? "(none)" : arguments[0]);
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    // Help is accepted without any source, although the empty command line above is refused for
    // having none.
    const auto help = cli::ParseOptions({"--help"}, error);
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->showHelp);
}

struct ProgramRun {
    // Stays -1 when the program could not be started, and is also -1 when it ended by a signal.
    // Neither can be mistaken for one of the program's own exit codes.
    int exitStatus = -1;
    std::string output;
};

// Runs zarvel-check with the arguments, standard input from /dev/null, and collects its
// standard output.
ProgramRun RunZarvelCheck(const std::vector<std::string>& arguments)
{
    std::array<int, 2> pipeEnds{};
    EXPECT_EQ(pipe(pipeEnds.data()), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Gives the program an immediate end of file, so a run can never wait for somebody to type.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    // The child has no use for the reading end, which belongs to the parent.
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);

    // Owns the argument strings, as posix_spawn wants pointers to writable characters. All strings
    // are added before the first pointer is taken, because a growing vector would move them and
    // leave argv dangling.
    std::vector<std::string> texts = {ZARVEL_CHECK_PROGRAM};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    // The argument list has no length of its own and must end with a null pointer.
    argv.push_back(nullptr);

    pid_t child = 0;
    // The program is started by its path, without a search in PATH. Errors come back as the return
    // value and not through errno, so anything but 0 means that no child exists to be waited for.
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to close its writing end before reading. While it stays open, read never
    // reports the end of the output and the loop below would hang after the child has exited.
    close(pipeEnds[1]);
    ProgramRun run;
    if (spawned != 0) {
        close(pipeEnds[0]);
        ADD_FAILURE() << "cannot start " << argv[0];
        return run;
    }
    std::array<char, 4096> chunk{};
    ssize_t count = 0;
    // Reads until the end of the output before waiting for the child. The other way round, a child
    // with more output than the pipe holds would block on writing while the parent blocks on its
    // exit.
    while ((count = read(pipeEnds[0], chunk.data(), chunk.size())) > 0)
        run.output.append(chunk.data(), static_cast<size_t>(count));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The exit status is 0 when every link answered well, with a redirect counted as good, and 1 when
// a link is broken.
TEST(ZarvelCheckProgram, PrintsTheExportFormatAndSaysWhetherEveryLinkAnswered)
{
    testing::HttpTestServer server;
    server.SetAnswers({
        {"/ok", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n"},
        {"/moved", "HTTP/1.0 302 Found\r\nLocation: /ok\r\n\r\n"},
    });
    const std::string ok = server.Url("/ok");
    const std::string moved = server.Url("/moved");

    // The first link is given twice, yet the output has only two rows, so a repeated link is
    // checked and printed once.
    const ProgramRun good = RunZarvelCheck({ok, moved, ok});
    EXPECT_EQ(good.exitStatus, 0);
    // The Location header says "/ok", but the last column must show it as a full address, resolved
    // against the link that sent it.
    EXPECT_EQ(good.output, "Id 序号,Url 链接,Host 主机,Code 代码,Status 状态,Redirect 重定向\r\n"
                           "1,\"" + ok + "\",\"正常\",\"200\",\"OK\",\"\"\r\n"
                           "2,\"" + moved + "\",\"正常\",\"302\",\"Found\",\"" + ok + "\"\r\n");

    testing::ScopedTempDir folder;
    // A line of the list may carry text after the link, and blank lines are passed over. The path
    // has no answer set, so the server's 404 is what makes the exit status 1.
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
    // The outer blanks are trimmed and the inner one is kept. The row shows the link as typed,
    // while the request must carry "%20", the only path for which the server has an answer set.
    const ProgramRun run = RunZarvelCheck({" " + link + " "});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_NE(run.output.find("1,\"" + link + "\",\"正常\",\"200\",\"OK\""), std::string::npos) << run.output;
    // Exactly one request also shows that the link was not split at its blank into two.
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].Target(), "/a%20b.html");
}

TEST(ZarvelCheckProgram, PageWithoutSchemeKeepsItsRelativeLinks)
{
    testing::HttpTestServer server;
    const std::string ok = "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n";
    // One link is relative to the page's folder and one to the host's root. They must become
    // /dir/x.html and /img/y.png, which goes wrong if the page's address is not completed before
    // its links are resolved.
    const std::string page = "<a href=\"x.html\">x</a><img src=\"/img/y.png\">";
    server.SetAnswers({
        {"/dir/", "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(page.size()) + "\r\n\r\n" + page},
        {"/dir/x.html", ok},
        {"/img/y.png", ok},
    });
    const std::string hostAndPort = "127.0.0.1:" + std::to_string(server.Port());
    const ProgramRun run = RunZarvelCheck({"--page", "  " + hostAndPort + "/dir/ "});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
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
    // The row must repeat the name as it was typed, although the connection is made to the
    // converted one.
    const ProgramRun run = RunZarvelCheck({link});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_NE(run.output.find("1,\"" + link + "\",\"正常\",\"200\",\"OK\""), std::string::npos) << run.output;
}

TEST(ZarvelCheckProgram, NoControlByteOfAServerReachesTheOutput)
{
    testing::HttpTestServer server;
    // The page carries an escape sequence and a bell inside a link, bytes that would act on a
    // terminal if they were printed as they are.
    const std::string page = "<a href=\"/to\x1B[31mred\x07\">x</a>";
    server.SetAnswers({
        {"/moved", "HTTP/1.0 301 Moved\r\nLocation: /t\x1B]0;title\x07\x7F\r\n\r\n"},
        {"/page", "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(page.size()) + "\r\n\r\n" + page},
    });
    const ProgramRun run = RunZarvelCheck({server.Url("/moved"), "--page", server.Url("/page")});
    // Only the control bytes are percent-encoded: 1B, 07 and 7F turn into %1B, %07 and %7F, while
    // "]" and ";" stay as they were.
    EXPECT_NE(run.output.find("\"" + server.Url("/t%1B]0;title%07%7F") + "\""), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"" + server.Url("/to%1B[31mred%07") + "\""), std::string::npos) << run.output;
    // Rows end with CR LF; no other control byte may stand anywhere.
    std::string rest = run.output;
    // Takes out the row ends as whole pairs, so that a CR or LF standing alone remains and is
    // caught below.
    for (size_t end = rest.find("\r\n"); end != std::string::npos; end = rest.find("\r\n"))
        rest.erase(end, 2);
    // The cast matters because char may be signed. The bytes of the Chinese headings are above
    // 0x7F and would otherwise be negative, and so count as less than 0x20.
    for (const char c : rest)
        EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << static_cast<int>(c) << " in " << run.output;
}

// Status 2 means that the run could not be carried out as asked, which keeps it apart from 1, the
// status for a broken link. An unreadable file belongs here and not with the broken links.
TEST(ZarvelCheckProgram, UsageErrorsAndUnreadableSources)
{
    EXPECT_EQ(RunZarvelCheck({}).exitStatus, 2);
    EXPECT_EQ(RunZarvelCheck({"--nonsense"}).exitStatus, 2);
    EXPECT_EQ(RunZarvelCheck({"-f", "/nonexistent/links.txt"}).exitStatus, 2);
    EXPECT_EQ(RunZarvelCheck({"--html", "/nonexistent/page.html"}).exitStatus, 2);
    // Only standard output is collected, so finding the text also shows that requested help goes
    // there.
    const ProgramRun help = RunZarvelCheck({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_NE(help.output.find("usage: zarvel-check"), std::string::npos);
}

}  // namespace
}  // namespace zarvel
