// Label: threaded
// zarvel-check --crawl from end to end against sites on loopback: hostile and broken sites stay
// bounded and send nothing where it must not go, and the crawl works with the reports, the
// rules, the session and an interrupt.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>


#include "store/session_file.h"
#include "support/gzipped_text.h"
#include "support/http_test_server.h"
#include "support/output_schema.h"
#include "support/program_run.h"
#include "support/scoped_temp_dir.h"
#include "support/tls_test_cert.h"
#include "support/zarvel_check_program.h"

namespace zarvel {
namespace {

using testing::RunZarvelCheck;

using testing::HttpTestConnection;
using testing::HttpTestServer;
using testing::ProgramResult;

const std::string kHtml = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n";
const std::string kNotFound = "HTTP/1.0 404 Not Found\r\n\r\n";

// The JSON line of the row with this URL, or a text saying there is none.
std::string RowOf(const std::string& jsonLines, const std::string& url)
{
    for (const std::string& line : testing::OutputLines(jsonLines))
        if (line.find("\"url\":\"" + url + "\"") != std::string::npos)
            return line;
    return "(no row for " + url + ")";
}

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

using testing::ExpectValidAgainstSchema;

std::string Gzipped(const std::string& text)
{
    return testing::Gzipped(text, 9);
}

// `start`, then blanks up to `mebibytes` once inflated; a few dozen KiB as sent.
std::string GzipBomb(const std::string& start, size_t mebibytes)
{
    return Gzipped(start + std::string((mebibytes << 20) - start.size(), ' '));
}

// The site under test, another host it may send visitors to, and an https server; the jar
// holds a cookie for 127.0.0.1, which names both plain servers.
struct Sites {
    testing::ScopedTempDir folder;
    std::filesystem::path cookieJar;
    testing::TlsTestCertificates certificates = testing::MakeTlsTestCertificates();
    HttpTestServer secure{certificates};
    HttpTestServer other;
    HttpTestServer site;  // ended first: its answers name the others

    Sites()
    {
        cookieJar = folder.WriteFile("cookies.txt",
                                     "# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\tcookie-secret\n");
        other.SetAnswer("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n");
    }
};

using SiteHandler = std::function<void(const Sites&, const std::string& target, HttpTestConnection&)>;

struct FaultCase {
    const char* id;
    SiteHandler serve;                                             // the site's answers
    std::function<std::vector<std::string>(const Sites&)> options;  // besides --format json --crawl SITE/site/
    int exitStatus;
    std::vector<std::pair<const char*, const char*>> rows;  // a row's path on the site, and what its line holds
    std::vector<const char*> errors;                        // what standard error holds
    std::vector<const char*> neverAsked;                    // targets the site never gets
    std::function<void(const Sites&)> more = nullptr;       // what else holds afterwards
};

const std::string kSecrets[] = {"header-secret", "cookie-secret", "pw-secret", "cHctc2VjcmV0"};

// Sites that are broken or hostile in one way each.
const FaultCase kFaultCases[] = {
    {"QueryStringsWithoutEnd",  // a page making up links through query strings without end
     [](const Sites&, const std::string& target, HttpTestConnection& connection) {
         if (!target.starts_with("/site/"))
             return (void)connection.Send(kNotFound);
         const size_t at = target.find("?page=");
         const long long number = at == std::string::npos ? 0 : std::stoll(target.substr(at + 6));
         std::string html;
         for (long long next = number * 10 + 1; next <= number * 10 + 10; ++next)
             html += "<a href='?page=" + std::to_string(next) + "'>next</a>\n<a href='?page=1'>first</a>\n";
         connection.Send(kHtml + html);
     },
     [](const Sites&) { return std::vector<std::string>{"--max-pages", "12"}; },
     0,
     {{"/site/?page=1", "\"code\":\"200\""}},
     {"crawl: 12 pages read, "},
     {}},
    {"RedirectLoop",  // a redirect loop inside the scope
     [](const Sites&, const std::string& target, HttpTestConnection& connection) {
         if (target == "/site/")
             connection.Send(kHtml + "<a href=a.html>a</a>");
         else if (target == "/site/a.html")
             connection.Send("HTTP/1.0 302 Found\r\nLocation: /site/b.html\r\n\r\n");
         else if (target == "/site/b.html")
             connection.Send("HTTP/1.0 302 Found\r\nLocation: a.html\r\n\r\n");
         else
             connection.Send(kNotFound);
     },
     [](const Sites&) { return std::vector<std::string>{}; },
     0,
     {{"/site/a.html", "\"code\":\"302\""}, {"/site/b.html", "\"code\":\"302\""}},
     {},
     {}},
    {"PageInflatingWithoutEnd",  // a page that inflates without end
     [](const Sites&, const std::string& target, HttpTestConnection& connection) {
         if (target == "/site/")
             connection.Send(kHtml + "<a href=bomb.html>bomb</a>");
         else if (target == "/site/bomb.html")
             connection.Send("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: gzip\r\n\r\n" +
                             GzipBomb("<a href=inside.html>i</a>", 9));
         else
             connection.Send(kNotFound);
     },
     [](const Sites&) { return std::vector<std::string>{}; },
     1,  // the link before the cut is found and missing
     {{"/site/bomb.html", "page read up to 8 MiB"}, {"/site/inside.html", "\"code\":\"404\""}},
     {},
     {}},
    {"SitemapWithoutEndAndGzipBomb",  // a sitemap without end, and a gzip bomb as sitemap
     [](const Sites&, const std::string& target, HttpTestConnection& connection) {
         if (target == "/site/") {
             connection.Send(kHtml + "<p>home</p>");
         } else if (target == "/site/endless.xml") {
             connection.Send("HTTP/1.0 200 OK\r\nContent-Type: application/xml\r\n\r\n<?xml version='1.0'?>"
                             "<urlset xmlns='http://www.sitemaps.org/schemas/sitemap/0.9'>");
             std::string piece;
             for (int i = 0; i < 1000; ++i)
                 piece += "<url><loc>/site/listed.html</loc></url>\n";
             connection.SendForever(piece);
         } else if (target == "/site/bomb.xml") {
             // (a bomb served as a .gz file is the sitemap reader's own test)
             connection.Send("HTTP/1.0 200 OK\r\nContent-Type: application/xml\r\nContent-Encoding: gzip\r\n\r\n" +
                             GzipBomb("<urlset><url><loc>/site/listed.html</loc></url>", 51));
         } else {
             connection.Send(kNotFound);
         }
     },
     [](const Sites& sites) {
         return std::vector<std::string>{"--sitemap", sites.site.Url("/site/endless.xml"), "--sitemap",
                                         sites.site.Url("/site/bomb.xml")};
     },
     0,
     {{"/site/", "\"code\":\"200\""}},
     {"/site/endless.xml: larger than 50 MiB", "/site/bomb.xml: larger than 50 MiB"},
     {"/site/listed.html"}},
    {"SitemapsWithDtdOrEntities",  // sitemaps with a DTD or entities
     [](const Sites& sites, const std::string& target, HttpTestConnection& connection) {
         const std::string xml = "HTTP/1.0 200 OK\r\nContent-Type: application/xml\r\n\r\n<?xml version='1.0'?>";
         if (target == "/site/")
             connection.Send(kHtml + "<p>home</p>");
         else if (target == "/site/external.xml")
             connection.Send(xml + "<!DOCTYPE urlset SYSTEM '" + sites.site.Url("/site/evil.dtd") +
                             "'><urlset><url><loc>/site/listed.html</loc></url></urlset>");
         else if (target == "/site/entities.xml")
             connection.Send(xml + "<!DOCTYPE urlset [<!ENTITY e SYSTEM '" + sites.site.Url("/site/evil-entity") +
                             "'><!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>]>"
                             "<urlset><url><loc>/site/listed.html?&e;&b;</loc></url></urlset>");
         else
             connection.Send(kNotFound);
     },
     [](const Sites& sites) {
         return std::vector<std::string>{"--sitemap", sites.site.Url("/site/external.xml"), "--sitemap",
                                         sites.site.Url("/site/entities.xml")};
     },
     0,
     {},
     {"/site/external.xml: declares a DTD", "/site/entities.xml: declares a DTD"},
     {"/site/evil.dtd", "/site/evil-entity", "/site/listed.html"}},
    {"RobotsTxtWithoutEndAndGarbage",  // a robots.txt without end and with garbage lines
     [](const Sites&, const std::string& target, HttpTestConnection& connection) {
         if (target == "/robots.txt") {
             std::string head = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n"
                                "User-agent: *\nDisallow: /site/private\n";
             const char garbage[] = "\x00\xff:::\r\nno colon here\nDisallow\nUser-agent:\nCrawl-delay: soon\n";
             head.append(garbage, sizeof garbage - 1);
             head += "Allow: " + std::string(100000, '*') + "\n";
             for (int i = 0; i < 60000; ++i)
                 head += "# only words\n";
             connection.Send(head);
             // Beyond what is read: were it read, nothing would be allowed.
             connection.SendForever("User-agent: *\nDisallow: /\n");
         } else if (target == "/site/") {
             connection.Send(kHtml + "<a href=open.html>o</a><a href=private/p.html>p</a>");
         } else if (target == "/site/open.html") {
             connection.Send(kHtml);
         } else {
             connection.Send(kNotFound);
         }
     },
     [](const Sites&) { return std::vector<std::string>{}; },
     0,
     {{"/site/open.html", "\"code\":\"200\""}, {"/site/private/p.html", "Not checked: robots.txt"}},
     {},
     {"/site/private/p.html"}},
    {"UndeclaredCharset",  // a page in a charset no one declares
     [](const Sites&, const std::string& target, HttpTestConnection& connection) {
         if (target == "/site/")
             connection.Send(kHtml + "<a href=gbk.html>g</a>");
         else if (target == "/site/gbk.html")  // "中文" in GBK
             connection.Send(kHtml + "<p>\n<a href=gone.html>\xD6\xD0\xCE\xC4</a>");
         else
             connection.Send(kNotFound);
     },
     [](const Sites&) { return std::vector<std::string>{}; },
     1,
     {{"/site/gone.html", "\"line\":2,\"text\":\"中文\""}},
     {},
     {}},
    {"HttpScopeForHttpsSite",  // an http:// scope for a site that moved to https://
     [](const Sites& sites, const std::string& target, HttpTestConnection& connection) {
         if (target == "/site/")
             connection.Send("HTTP/1.0 301 Moved\r\nLocation: " + sites.secure.Url("/site/") + "\r\n\r\n");
         else
             connection.Send(kNotFound);
     },
     [](const Sites&) { return std::vector<std::string>{"--user", "alice:pw-secret"}; },
     0,
     {{"/site/", "\"code\":\"301\""}},
     {"redirects to https://127.0.0.1:", ", outside the scope: no page there is read"},
     {}},
    {"CredentialsAndRedirectsToAnotherHost",  // credentials for a site that sends its visitors to another host
     [](const Sites& sites, const std::string& target, HttpTestConnection& connection) {
         if (target == "/robots.txt" || target == "/sitemap.xml")
             connection.Send("HTTP/1.0 302 Found\r\nLocation: " + sites.other.Url(target) + "\r\n\r\n");
         else if (target == "/site/")
             connection.Send(kHtml + "<a href=in.html>in</a><a href=away.html>away</a><a href=" +
                             sites.other.Url("/direct") + ">direct</a>");
         else if (target == "/site/in.html")
             connection.Send(kHtml);
         else if (target == "/site/away.html")
             connection.Send("HTTP/1.0 302 Found\r\nLocation: " + sites.other.Url("/landing") + "\r\n\r\n");
         else
             connection.Send(kNotFound);
     },
     [](const Sites& sites) {
         return std::vector<std::string>{"--user",  "alice:pw-secret",           "--header", "X-Token: header-secret",
                                         "--cookie-jar", sites.cookieJar.string()};
     },
     0,
     {{"/site/away.html", "\"code\":\"302\""}},
     {"--user sends the password unencrypted"},
     {},
     [](const Sites& sites) {
         EXPECT_GE(sites.other.Requests().size(), 3u);  // robots.txt, sitemap.xml, the direct link
         for (const testing::HttpTestRequest& request : sites.site.Requests()) {
             if (request.Target() != "/site/in.html")
                 continue;
             EXPECT_EQ(request.Header("X-Token"), "header-secret");
             EXPECT_EQ(request.Header("Cookie"), "sid=cookie-secret");
             EXPECT_EQ(request.Header("Authorization"), "Basic YWxpY2U6cHctc2VjcmV0");
         }
     }},
};

class ZarvelCheckCrawlFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ZarvelCheckCrawlFaults, StayBoundedClearAndPrivate)
{
    const FaultCase& test = GetParam();
    Sites sites;
    sites.site.SetHandler([&sites, &test](HttpTestConnection& connection) {
        test.serve(sites, connection.Request().Target(), connection);
    });
    std::vector<std::string> arguments = {"--format", "json"};
    for (std::string& option : test.options(sites))
        arguments.push_back(std::move(option));
    arguments.insert(arguments.end(), {"--crawl", sites.site.Url("/site/")});
    const ProgramResult run = RunZarvelCheck(arguments);

    EXPECT_EQ(run.exitStatus, test.exitStatus) << run.output << run.errors;
    ExpectValidAgainstSchema(run.output);
    for (const auto& [path, holds] : test.rows)
        EXPECT_NE(RowOf(run.output, sites.site.Url(path)).find(holds), std::string::npos)
            << RowOf(run.output, sites.site.Url(path));
    for (const char* text : test.errors)
        EXPECT_NE(run.errors.find(text), std::string::npos) << run.errors;

    std::map<std::string, int> asked;
    for (const testing::HttpTestRequest& request : sites.site.Requests())
        ++asked[request.Target()];
    for (const auto& [target, count] : asked)
        EXPECT_EQ(count, 1) << target;  // every page, link, robots.txt and sitemap once
    for (const char* target : test.neverAsked)
        EXPECT_FALSE(asked.contains(target)) << target;
    // Nothing outside the scope was read, nor got what belongs to the site.
    EXPECT_TRUE(sites.secure.Requests().empty());
    for (const testing::HttpTestRequest& request : sites.other.Requests()) {
        EXPECT_EQ(request.Header("Authorization"), std::nullopt) << request.bytes;
        EXPECT_EQ(request.Header("Cookie"), std::nullopt) << request.bytes;
        EXPECT_EQ(request.Header("X-Token"), std::nullopt) << request.bytes;
    }
    for (const std::string& secret : kSecrets) {
        EXPECT_EQ(run.output.find(secret), std::string::npos) << secret;
        EXPECT_EQ(run.errors.find(secret), std::string::npos) << secret;
    }
    if (test.more)
        test.more(sites);
}

INSTANTIATE_TEST_SUITE_P(Sites, ZarvelCheckCrawlFaults, ::testing::ValuesIn(kFaultCases),
                         [](const ::testing::TestParamInfo<FaultCase>& param) { return std::string(param.param.id); });

// A small site with broken links on several pages, a missing anchor and a link elsewhere.
//   /site/        line 1 a.html, line 2 b.html, line 3 gone.html
//   /site/a.html  line 3 gone.html, line 4 ok.html
//   /site/b.html  line 1 gone.html, line 2 c.html#missing, line 3 OTHER/x (answers 404)
void ServeSmallSite(HttpTestServer& site, const HttpTestServer& other)
{
    site.SetAnswers({{"/site/", kHtml + "<a href=a.html>A</a>\n<a href=b.html>B</a>\n<a href=gone.html>gone home</a>"},
                     {"/site/a.html", kHtml + "<p>\n<p>\n<a href=gone.html>gone in a</a>\n<a href=ok.html>ok</a>"},
                     {"/site/b.html", kHtml + "<a href=/site/gone.html>gone in b</a>\n<a href=c.html#missing>c</a>\n"
                                              "<a href=" + other.Url("/x") + ">elsewhere</a>"},
                     {"/site/c.html", kHtml + "<h1 id=here>c</h1>"},
                     {"/site/ok.html", kHtml}},
                    kNotFound);
}

TEST(ZarvelCheckCrawl, ReportsNameEveryPageAndLineOfEachBrokenLink)
{
    HttpTestServer site;
    HttpTestServer other;
    other.SetAnswer(kNotFound);
    ServeSmallSite(site, other);
    const std::string gone = site.Url("/site/gone.html");
    const auto run = [&](const char* format) {
        const ProgramResult result = RunZarvelCheck({"--format", format, "--crawl", site.Url("/site/")});
        EXPECT_EQ(result.exitStatus, 1) << format << result.errors;
        return result.output;
    };

    // Markdown: each problem once (the missing anchor first), with every page, line and text
    // that links to it.
    const std::string markdown = run("markdown");
    EXPECT_TRUE(markdown.starts_with("## Link check: 3 problems in 5 places: 1 missing anchor, 2 broken links (7 links)\n"))
        << markdown;
    const struct {
        std::string target;
        std::string place;
    } places[] = {
        {site.Url("/site/c.html#missing"), "| <" + site.Url("/site/b.html") + "> | 2 | `c` |"},
        {gone, "| <" + site.Url("/site/") + "> | 3 | `gone home` |"},
        {gone, "| <" + site.Url("/site/a.html") + "> | 3 | `gone in a` |"},
        {gone, "| <" + site.Url("/site/b.html") + "> | 1 | `gone in b` |"},
        {other.Url("/x"), "| <" + site.Url("/site/b.html") + "> | 3 | `elsewhere` |"},
    };
    for (const auto& place : places) {
        const size_t section = markdown.find("\n#### <" + place.target + ">\n");
        ASSERT_NE(section, std::string::npos) << place.target << "\n" << markdown;
        const size_t next = markdown.find("\n#### ", section + 1);
        EXPECT_NE(markdown.substr(section, next - section).find(place.place), std::string::npos)
            << place.place << "\n" << markdown;
    }
    EXPECT_LT(markdown.find("\n#### <" + site.Url("/site/c.html#missing") + ">\n"), markdown.find("\n#### <" + gone + ">\n"));
    EXPECT_NE(markdown.find("Anchor not found 锚点不存在 \\#missing — 1 place on 1 page\n"), std::string::npos) << markdown;
    EXPECT_NE(markdown.find("Not found 页面不存在 — 3 places on 3 pages\n"), std::string::npos) << markdown;
    EXPECT_EQ(markdown.find("given directly"), std::string::npos);

    // JUnit: one failed case per problem, its places in the failure text.
    const std::string junit = run("junit");
    EXPECT_EQ(CountOf(junit, "<failure"), 3u) << junit;
    for (const char* suite : {"missing anchors", "broken links"})
        EXPECT_NE(junit.find("<testsuite name=\"" + std::string(suite) + "\""), std::string::npos) << suite;
    const size_t goneCase = junit.find("<testcase classname=\"broken links\" name=\"" + gone + "\"");
    ASSERT_NE(goneCase, std::string::npos) << junit;
    for (const char* text : {"/site/ line 3: gone home", "/site/a.html line 3: gone in a", "/site/b.html line 1: gone in b"})
        EXPECT_NE(junit.find(text, goneCase), std::string::npos) << text;

    // HTML: the problems lead, the broken link with every page that links to it.
    const std::string html = run("html");
    const size_t problems = html.find("<h2>Problems</h2>");
    ASSERT_NE(problems, std::string::npos);
    for (const char* text : {"gone home", "gone in a", "gone in b"})
        EXPECT_NE(html.find(text, problems), std::string::npos) << text;
}

TEST(ZarvelCheckCrawl, ExcludedLinksAndPagesAreNeverRequestedAndAcceptedCodesPass)
{
    HttpTestServer site;
    site.SetAnswers({{"/site/", kHtml + "<a href=skip/>skip</a><a href=logout>out</a><a href=wall.html>wall</a>"
                                         "<a href=ok.html>ok</a>"},
                     {"/site/skip/", kHtml + "<a href=child.html>child</a>"},
                     {"/site/wall.html", "HTTP/1.0 403 Forbidden\r\n\r\n"},
                     {"/site/ok.html", kHtml}},
                    kNotFound);
    const std::vector<std::string> rules = {"--exclude", "/skip/", "--exclude", "logout$", "--crawl",
                                            site.Url("/site/")};
    std::vector<std::string> arguments = {"--format", "json", "--accept", "200..299,403"};
    arguments.insert(arguments.end(), rules.begin(), rules.end());
    const ProgramResult json = RunZarvelCheck(arguments);
    EXPECT_EQ(json.exitStatus, 0) << json.output << json.errors;
    ExpectValidAgainstSchema(json.output);
    for (const char* path : {"/site/skip/", "/site/logout"})
        EXPECT_NE(RowOf(json.output, site.Url(path)).find("\"detail\":\"Excluded 已排除\""), std::string::npos)
            << RowOf(json.output, site.Url(path));
    EXPECT_EQ(RowOf(json.output, site.Url("/site/skip/child.html")), "(no row for " + site.Url("/site/skip/child.html") + ")");
    EXPECT_NE(RowOf(json.output, site.Url("/site/wall.html")).find("\"class\":\"ok\""), std::string::npos);
    for (const testing::HttpTestRequest& request : site.Requests())
        EXPECT_EQ(request.Target().find("/site/skip/"), std::string::npos) << request.Target();
    for (const testing::HttpTestRequest& request : site.Requests())
        EXPECT_NE(request.Target(), "/site/logout");

    // Without --accept the wall fails the run; the excluded rows are not listed in CSV.
    const ProgramResult csv = RunZarvelCheck(rules);
    EXPECT_EQ(csv.exitStatus, 1) << csv.output;
    EXPECT_EQ(csv.output.find("skip"), std::string::npos) << csv.output;
    EXPECT_NE(csv.output.find("\"403\""), std::string::npos) << csv.output;
    EXPECT_EQ(RunZarvelCheck({"--crawl", site.Url("/site/"), "--depth", "none"}).exitStatus, 2);
}

TEST(ZarvelCheckCrawl, ASessionKeepsOutsideLinksThatWereOkAndReadsTheSiteAgain)
{
    HttpTestServer site;
    HttpTestServer other;
    std::mutex mutex;
    std::map<std::string, int> otherAsked;
    other.SetHandler([&](HttpTestConnection& connection) {
        const std::string target = connection.Request().Target();
        {
            const std::lock_guard lock(mutex);
            ++otherAsked[target];
        }
        connection.Send(target == "/gone" ? kNotFound : "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n");
    });
    site.SetAnswers({{"/site/", kHtml + "<a href=page.html>p</a><a href=" + other.Url("/ok") + ">ok</a><a href=" +
                                    other.Url("/gone") + ">gone</a>"},
                     {"/site/page.html", kHtml + "<a href=" + other.Url("/ok-too") + ">ok too</a>"}},
                    kNotFound);
    testing::ScopedTempDir folder;
    const std::string session = (folder.Path() / "crawl.ini").string();
    const std::vector<std::string> arguments = {"--format", "json", "--session", session, "--max-age", "7d",
                                                "--crawl",  site.Url("/site/")};
    const ProgramResult first = RunZarvelCheck(arguments);
    EXPECT_EQ(first.exitStatus, 1) << first.errors;
    const ProgramResult second = RunZarvelCheck(arguments);
    EXPECT_EQ(second.exitStatus, 1) << second.errors;

    std::map<std::string, int> asked;
    {
        // The server's threads count under the lock; the program's end is no sign they are done.
        const std::lock_guard lock(mutex);
        asked = otherAsked;
    }
    EXPECT_EQ(asked["/ok"], 1);
    EXPECT_EQ(asked["/ok-too"], 1);
    EXPECT_EQ(asked["/gone"], 2);  // a failed link is always asked again
    std::map<std::string, int> siteAsked;
    for (const testing::HttpTestRequest& request : site.Requests())
        ++siteAsked[request.Target()];
    EXPECT_EQ(siteAsked["/site/"], 2);
    EXPECT_EQ(siteAsked["/site/page.html"], 2);
    // The kept rows are listed with their cells and their places.
    EXPECT_NE(RowOf(second.output, other.Url("/ok-too")).find("\"code\":\"200\""), std::string::npos) << second.output;
    EXPECT_NE(RowOf(second.output, other.Url("/ok-too")).find("\"page\":\"" + site.Url("/site/page.html") + "\""),
              std::string::npos)
        << second.output;
    EXPECT_EQ(testing::OutputLines(second.output).size(), 5u);
}

// A redirect to "//host/path" goes to that host and path, as a browser goes: the crawl asks
// for the right page and makes up no URL out of the site's host and the target's.
TEST(ZarvelCheckCrawl, FollowsASchemeRelativeRedirect)
{
    HttpTestServer site;
    const std::string authority = "127.0.0.1:" + std::to_string(site.Port());
    site.SetAnswers({{"/", kHtml + "<a href=moved>moved</a>"},
                     {"/moved", "HTTP/1.0 301 Moved\r\nLocation: //" + authority + "/landing\r\n\r\n"},
                     {"/landing", kHtml + "<p>here</p>"}},
                    kNotFound);
    const ProgramResult run = RunZarvelCheck({"--format", "json", "--crawl", site.Url("/")});

    EXPECT_EQ(run.exitStatus, 0) << run.output << run.errors;
    ExpectValidAgainstSchema(run.output);
    EXPECT_NE(RowOf(run.output, site.Url("/moved")).find("\"redirection\":\"" + site.Url("/landing") + "\""),
              std::string::npos)
        << RowOf(run.output, site.Url("/moved"));
    EXPECT_NE(RowOf(run.output, site.Url("/landing")).find("\"code\":\"200\""), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("\"code\":\"404\""), std::string::npos) << run.output;
    std::vector<std::string> asked;
    for (const testing::HttpTestRequest& request : site.Requests())
        asked.push_back(request.Target());
    EXPECT_NE(std::find(asked.begin(), asked.end(), "/landing"), asked.end());
    for (const std::string& target : asked)
        EXPECT_FALSE(target.starts_with("//")) << target;
}

// The zarvel-check this test started (by its parent id), or 0.
pid_t ChildZarvelCheck()
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string pid;
        std::string name;
        std::string state;
        pid_t parent = 0;
        if (stat >> pid >> name >> state >> parent && parent == getpid() && name == "(zarvel-check)")
            return static_cast<pid_t>(std::stol(pid));
    }
    return 0;
}

TEST(ZarvelCheckCrawl, AnInterruptedCrawlSavesWhatItDecided)
{
    HttpTestServer site;
    std::atomic<bool> asked{false};
    site.SetHandler([&](HttpTestConnection& connection) {
        const std::string target = connection.Request().Target();
        if (target == "/site/")
            connection.Send(kHtml + "<a href=a.html>a</a>");
        else if (target == "/site/a.html")
            connection.Send(kHtml + "<a href=slow.html>slow</a>");
        else if (target == "/site/slow.html") {
            asked = true;
            connection.WaitForClientToClose();
        } else {
            connection.Send(kNotFound);
        }
    });
    testing::ScopedTempDir folder;
    const std::filesystem::path session = folder.Path() / "crawl.ini";
    ProgramResult run;
    std::atomic<bool> ended{false};
    std::thread program([&] {
        run = RunZarvelCheck({"--session", session.string(), "--crawl", site.Url("/site/")});
        ended = true;
    });
    pid_t child = 0;
    while (!ended && (!asked || (child = ChildZarvelCheck()) == 0))
        std::this_thread::yield();
    if (child != 0)
        kill(child, SIGINT);
    program.join();
    ASSERT_NE(child, 0) << "the crawl ended before its slow page was asked for: " << run.errors;
    EXPECT_EQ(run.exitStatus, 130) << run.errors;

    std::vector<RowRecord> records;
    const std::optional<std::vector<RowCells>> rows = ParseSessionText(testing::ReadWholeFile(session), &records);
    ASSERT_TRUE(rows.has_value());
    std::map<std::string, std::string> codes;
    for (const RowCells& row : *rows)
        codes[row[ColumnIndex(ResultColumn::Url)]] = row[ColumnIndex(ResultColumn::Code)];
    EXPECT_EQ(codes[site.Url("/site/")], "200");
    EXPECT_EQ(codes[site.Url("/site/a.html")], "200");
    EXPECT_EQ(codes[site.Url("/site/slow.html")], "");  // not decided
}

}  // namespace
}  // namespace zarvel
