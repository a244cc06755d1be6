// Label: threaded
// zarvel-check's verdicts: the JSON output checked against its schema in docs/, the summary
// line on standard error, and the exit status by verdict class.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/availability_answer.h"
#include "support/http_test_server.h"
#include "support/output_schema.h"
#include "support/program_run.h"
#include "support/scoped_temp_dir.h"
#include "support/zarvel_check_program.h"

namespace zarvel {
namespace {

using testing::RunZarvelCheck;

using ProgramRun = testing::ProgramResult;

// Each test sets up a local HTTP server that answers by request target, runs zarvel-check through
// RunZarvelCheck and looks at the exit status, standard output and standard error it left. JSON
// output is first held against the schema and then split by Lines, so that a row can be picked by
// its index or by its url. Rows are mostly checked by fragments, and whole where the exact form is
// the point. The servers keep the requests they received, which lets a test also prove that a link
// was not asked for.
std::vector<std::string> Lines(const std::string& text)
{
    // Empty output has no last line, so it passes and gives no rows. A failed EXPECT still lets
    // the caller have its lines; ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(text.empty() || text.back() == '\n') << "the last line has no line end";
    return testing::OutputLines(text);
}

using testing::ExpectValidAgainstSchema;

// The five links in `passing` give the verdicts that leave the exit status at 0: ok twice,
// redirect, blocked and transient. The same five give 1 under --strict, and a single 404 gives 1
// without it.
TEST(ZarvelCheckVerdicts, JsonLinesFollowTheSchemaAndOnlyBrokenLinksFailTheRun)
{
    testing::HttpTestServer server;
    server.SetHandler([](testing::HttpTestConnection& connection) {
        // "/control" is matched by its beginning because that link's target goes on with a query,
        // whose quotes and backslash may arrive in another form than they were given in.
        const std::string target = connection.Request().Target();
        if (target == "/moved")
            connection.Send("HTTP/1.0 301 Moved\r\nLocation: /ok\r\n\r\n");
        else if (target == "/wall")
            connection.Send("HTTP/1.0 403 Forbidden\r\nServer: cloudflare\r\nCF-RAY: 1\r\n\r\n");
        else if (target == "/busy")
            connection.Send("HTTP/1.0 503 Busy\r\n\r\n");
        else if (target == "/ok" || target.starts_with("/control"))
            connection.Send("HTTP/1.0 200 OK\r\n\r\n");
        else
            connection.Send("HTTP/1.0 404 Not Found\r\n\r\n");
    });
    // The order matters: lines[0] to lines[4] below are the rows of these links in turn. The last
    // link holds quotes and a backslash, which a JSON string must escape.
    const std::vector<std::string> passing = {server.Url("/ok"), server.Url("/moved"), server.Url("/wall"),
                                              server.Url("/busy"), server.Url("/control?\"q\"\\")};

    std::vector<std::string> arguments = {"--format", "json"};
    arguments.insert(arguments.end(), passing.begin(), passing.end());
    const ProgramRun json = RunZarvelCheck(arguments);
    EXPECT_EQ(json.exitStatus, 0);
    ExpectValidAgainstSchema(json.output);
    const std::vector<std::string> lines = Lines(json.output);
    ASSERT_EQ(lines.size(), 5u);
    // One row is compared whole, which pins the order of the members, the id as a string and the
    // empty values that are still written. The other rows are checked by the members that differ.
    EXPECT_EQ(lines[0], "{\"id\":\"1\",\"url\":\"" + server.Url("/ok") +
                            "\",\"host\":\"正常\",\"code\":\"200\",\"status\":\"OK\",\"redirection\":\"\",\"title\":\"\","
                            "\"referer\":\"\",\"class\":\"ok\",\"detail\":\"OK 正常\",\"evidence\":{\"kind\":\"http.ok\","
                            "\"facts\":[]}}");
    EXPECT_NE(lines[1].find("\"class\":\"redirect\""), std::string::npos);
    EXPECT_NE(lines[2].find("\"class\":\"blocked\""), std::string::npos);
    // The fact comes from the CF-RAY header that the handler sends for "/wall".
    EXPECT_NE(lines[2].find("\"facts\":[\"Cloudflare: cf-ray header\"]"), std::string::npos);
    EXPECT_NE(lines[3].find("\"class\":\"transient\""), std::string::npos);
    // Unescaped, this reads control?\"q\"\\" in the output: both quotes and the backslash are
    // escaped, and the last quote closes the string.
    EXPECT_NE(lines[4].find("control?\\\"q\\\"\\\\\""), std::string::npos);
    // The redirected link is not counted as OK although its target answers 200: /ok and /control
    // are the 2, and 2 + 0 + 1 + 1 + 1 makes the five links.
    EXPECT_EQ(json.errors, "2 OK · 0 broken · 1 blocked · 1 transient · 1 redirected\n");

    std::vector<std::string> strict = {"--strict"};
    strict.insert(strict.end(), passing.begin(), passing.end());
    EXPECT_EQ(RunZarvelCheck(strict).exitStatus, 1);

    // CSV stays the default, byte for byte.
    const ProgramRun csv = RunZarvelCheck({server.Url("/ok")});
    const ProgramRun csvAsked = RunZarvelCheck({"--format=csv", server.Url("/ok")});
    // The lines end in CRLF, and the id stands without quotes while the other fields of the row
    // have them.
    EXPECT_EQ(csv.output, "Id 序号,Url 链接,Host 主机,Code 代码,Status 状态,Redirect 重定向\r\n1,\"" + server.Url("/ok") +
                              "\",\"正常\",\"200\",\"OK\",\"\"\r\n");
    EXPECT_EQ(csvAsked.output, csv.output);

    const ProgramRun broken = RunZarvelCheck({"--format", "json", server.Url("/ok"), server.Url("/gone")});
    EXPECT_EQ(broken.exitStatus, 1);
    ExpectValidAgainstSchema(broken.output);
    // With no transient link that part is left out of the summary, whereas blocked and redirected
    // are printed with a count of 0.
    EXPECT_EQ(broken.errors, "1 OK · 1 broken · 0 blocked · 0 redirected\n");
}

// A list that cannot be found and one with the wrong content are treated alike: a message on
// standard error, and a run that still ends with status 0.
TEST(ZarvelCheckVerdicts, AMissingParkingListIsReportedAndTheRunGoesOn)
{
    testing::HttpTestServer server;
    server.SetAnswer("HTTP/1.0 200 OK\r\n\r\n");
    testing::ScopedTempDir folder;
    // This file lacks the "zarvel-parking-list 1" line that the accepted list below begins with.
    const auto corrupt = folder.WriteFile("parking.txt", "just some words\n");
    for (const std::string& list : {std::string("/nonexistent/parking.txt"), corrupt.string()}) {
        SCOPED_TRACE(list);
        const ProgramRun run = RunZarvelCheck({"--parking-list", list, "--format", "json", server.Url("/")});
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_NE(run.errors.find("is not a list of parking services"), std::string::npos) << run.errors;
        // The link stays OK, but its detail must say that the parking check gave no answer, so
        // that the row does not claim more than was checked.
        EXPECT_NE(run.output.find("\"detail\":\"OK 正常 · parking check unknown 停放检查未知\""), std::string::npos)
            << run.output;
    }
    const auto custom = folder.WriteFile("custom.txt", "zarvel-parking-list 1\nsite 127.0.0.1.example Test\n");
    EXPECT_EQ(RunZarvelCheck({"--parking-list", custom.string(), server.Url("/")}).exitStatus, 0);
}

TEST(ZarvelCheckVerdicts, DeadPagesThatAnswer200AndTheirArchivedCopies)
{
    // A site that shows one error page, with status 200, for every path it does not have.
    testing::HttpTestServer site;
    // The last branch puts the path into the page, so the error pages of two different paths are
    // not the same byte for byte.
    site.SetHandler([](testing::HttpTestConnection& connection) {
        const std::string target = connection.Request().Target();
        if (target == "/ok")
            connection.Send("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<title>Welcome</title>Hello");
        else if (target == "/missing")
            connection.Send("HTTP/1.0 404 Not Found\r\n\r\n");
        else
            connection.Send("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<title>Page not found</title>"
                            "<p>Sorry, " + target + " is not here.</p>");
    });
    testing::HttpTestServer archive;
    archive.SetHandler([](testing::HttpTestConnection& connection) {
        // The archive's answer hangs on "gone" in its own request target, so the program must pass
        // on the link it asks about. For /missing the answer is an empty list of snapshots.
        const bool known = connection.Request().Target().find("gone") != std::string::npos;
        connection.Send(std::string("HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n\r\n") +
                        (known ? R"({"archived_snapshots":{"closest":{"available":true,"status":"200",)"
                                 R"("url":"http://web.archive.org/web/2019/x","timestamp":"20190102030405"}}})"
                               : R"({"archived_snapshots":{}})"));
    });
    const std::vector<std::string> links = {site.Url("/ok"), site.Url("/gone"), site.Url("/missing")};

    std::vector<std::string> arguments = {"--format", "json", "--suggest-archive", "--archive-endpoint",
                                          archive.Url("/wayback/available")};
    arguments.insert(arguments.end(), links.begin(), links.end());
    const ProgramRun json = RunZarvelCheck(arguments);
    // Both /gone and /missing are broken; either would be enough for status 1.
    EXPECT_EQ(json.exitStatus, 1);
    ExpectValidAgainstSchema(json.output);
    const std::vector<std::string> lines = Lines(json.output);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].find("archived"), std::string::npos);
    // The code and status members keep what the server answered. The verdict on the page shows in
    // class, detail and evidence.
    EXPECT_NE(lines[1].find("\"code\":\"200\",\"status\":\"OK\""), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("\"class\":\"broken\",\"detail\":\"Page not found (answers 200) 页面不存在（返回200）"),
              std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("\"kind\":\"http.soft-not-found\""), std::string::npos);
    // The detail shows the archive's timestamp in readable form: 20190102030405 becomes 2019-01-02
    // 03:04:05.
    EXPECT_NE(lines[1].find(" · Archived copy 存档: http://web.archive.org/web/2019/x (2019-01-02 03:04:05)"),
              std::string::npos) << lines[1];
    // In the archived member the timestamp stays as the archive gave it, and that member is the
    // last of the row.
    EXPECT_TRUE(lines[1].ends_with(
        ",\"archived\":{\"url\":\"http://web.archive.org/web/2019/x\",\"timestamp\":\"20190102030405\"}}"));
    EXPECT_NE(lines[2].find("Not found 页面不存在 · No archived copy 无存档\""), std::string::npos) << lines[2];
    EXPECT_EQ(archive.Requests().size(), 2u);  // only the broken links are asked about

    // CSV has no Detail: the archive's answers go to standard error. The endpoint may come
    // from the environment.
    setenv(kArchiveEndpointVariable, archive.Url("/wayback/available").c_str(), 1);
    const ProgramRun csv = RunZarvelCheck({"--suggest-archive", links[1]});
    // Removed straight after the run, or later runs started from this process could pick up the
    // endpoint too.
    unsetenv(kArchiveEndpointVariable);
    EXPECT_EQ(csv.exitStatus, 1);
    EXPECT_NE(csv.errors.find(links[1] + ": Archived copy 存档: http://web.archive.org/web/2019/x"), std::string::npos)
        << csv.errors;

    // Without the page check the dead page counts as OK; a bad endpoint is a usage error.
    const ProgramRun plain = RunZarvelCheck({"--no-soft-404", "--format", "json", links[1]});
    EXPECT_EQ(plain.exitStatus, 0);
    EXPECT_NE(plain.output.find("\"class\":\"ok\""), std::string::npos);
    // The refusal comes from the endpoint's scheme: the link itself is good, and --suggest-archive
    // is not even given.
    EXPECT_EQ(RunZarvelCheck({"--archive-endpoint", "file:///etc/passwd", links[0]}).exitStatus, 2);
}

// A small site with one trap per page: a charset declared in the page, a body without end, a
// redirect to itself, a path closed by robots.txt, a missing anchor and a page outside the start
// folder.
TEST(ZarvelCheckCrawl, EveryLinkOfTheSiteWithItsPlacesAndFaultsBounded)
{
    testing::HttpTestServer server;
    server.SetHandler([&server](testing::HttpTestConnection& connection) {
        const std::string target = connection.Request().Target();
        const std::string html = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n";
        if (target == "/robots.txt") {
            connection.Send("HTTP/1.0 200 OK\r\n\r\nUser-agent: *\nDisallow: /site/private\n");
        } else if (target == "/site/") {
            // gbk.html is linked twice, once plain and once with a fragment that the page does not
            // have. That makes two rows but must cost one request.
            connection.Send(html + "<a href=gbk.html>GBK</a>\n<a href=endless.html>endless</a>\n"
                                   "<a href=loop.html>loop</a>\n<a href=private/p.html>private</a>\n"
                                   "<a href=gbk.html#nowhere>anchor</a>\n<a href=" + server.Url("/outside/") + ">out</a>");
        } else if (target == "/site/gbk.html") {
            // "中文" in GBK, declared only by the page itself.
            connection.Send(html + "<meta charset=gbk><a href=gone.html>\xD6\xD0\xCE\xC4</a>");
        } else if (target == "/site/endless.html") {
            connection.Send(html);
            // A piece is 4096 times 17 bytes, or 68 KiB, so the 8 MiB limit is reached after about
            // 121 pieces. Since the body never ends, the limit on reading is what lets the crawl
            // finish.
            std::string piece;
            for (int i = 0; i < 4096; ++i)
                piece += "<p>more and more ";
            connection.SendForever(piece);
        } else if (target == "/site/loop.html") {
            connection.Send("HTTP/1.0 302 Found\r\nLocation: /site/loop.html\r\n\r\n");
        } else if (target == "/outside/") {
            // This page lies outside /site/, so it is checked as a link but its own links are not
            // followed, even though this one leads back into the site.
            connection.Send(html + "<a href=/site/never.html>never read</a>");
        } else {
            connection.Send("HTTP/1.0 404 Not Found\r\n\r\n");
        }
    });
    const ProgramRun run = RunZarvelCheck({"--format", "json", "--crawl", server.Url("/site/")});
    EXPECT_EQ(run.exitStatus, 1);  // gone.html and the missing anchor
    ExpectValidAgainstSchema(run.output);
    const std::vector<std::string> lines = Lines(run.output);
    // The closing quote is part of the search, so "/site/gbk.html" does not find the row of
    // "/site/gbk.html#nowhere". A path without a row gives a text that says so, which serves both
    // the failure messages and the check on never.html.
    const auto lineOf = [&](const std::string& path) {
        for (const std::string& line : lines)
            if (line.find("\"url\":\"" + server.Url(path) + "\"") != std::string::npos)
                return line;
        return std::string("(no row for " + path + ")");
    };
    // The link text is 中文 in UTF-8 although the page sent the bytes D6 D0 CE C4, so the charset of
    // the page's meta tag was used. The line number counts from 1.
    EXPECT_NE(lineOf("/site/gone.html").find("\"sources\":[{\"page\":\"" + server.Url("/site/gbk.html") +
                                             "\",\"line\":1,\"text\":\"中文\"}]"),
              std::string::npos)
        << lineOf("/site/gone.html");
    EXPECT_NE(lineOf("/site/gbk.html#nowhere").find("Anchor not found 锚点不存在 #nowhere"), std::string::npos);
    EXPECT_NE(lineOf("/site/endless.html").find("page read up to 8 MiB"), std::string::npos);
    EXPECT_NE(lineOf("/site/loop.html").find("\"code\":\"302\""), std::string::npos);
    // A link closed by robots.txt still gets a row; the loop over the requests below checks that
    // it was not fetched.
    EXPECT_NE(lineOf("/site/private/p.html").find("Not checked: robots.txt"), std::string::npos);
    EXPECT_NE(lineOf("/outside/").find("\"code\":\"200\""), std::string::npos);
    EXPECT_EQ(lineOf("/site/never.html"), "(no row for /site/never.html)");
    int pageRequests = 0;
    for (const auto& request : server.Requests()) {
        EXPECT_NE(request.Target(), "/site/private/p.html");
        EXPECT_NE(request.Target(), "/site/never.html");
        // The comparison adds 1 or 0. A second fetch of one page could hide a missing fetch of the
        // other here, but both rows were checked above.
        pageRequests += request.Target() == "/site/gbk.html" || request.Target() == "/site/loop.html";
    }
    EXPECT_EQ(pageRequests, 2);  // each page once, its fragment links and the loop's target included
}

}  // namespace
}  // namespace zarvel
