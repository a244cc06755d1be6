// Label: threaded
// Dead pages that still answer 200: the phrases a page says it is not there with, comparing
// two error pages, and whole runs against loopback sites that show one error page for
// everything (the made-up path asked once per host, shared by the run's threads).

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "check/check_run_engine.h"
#include "probe/check_url_probe.h"
#include "probe/host_probe_settings.h"
#include "support/http_test_server.h"
#include "verdict/not_found_page.h"

namespace zarvel {
namespace {

using namespace std::chrono_literals;
using testing::HttpTestConnection;
using testing::HttpTestServer;

// Only numeric hosts resolve, without asking any registry.
HostProbeSettings NumericOnlyResolver()
{
    HostProbeSettings settings;
    settings.systemResolver = [](const std::string& name) {
        const ResolveResult result = ResolveWithSystemResolver(name, 1s, nullptr);
        return result.status == ResolveStatus::Resolved ? result : ResolveResult{ResolveStatus::NotFound, {}};
    };
    return settings;
}

std::optional<NotFoundSign> SignOf(std::string_view body, std::string_view type = "text/html")
{
    return FindNotFoundSign(PageStart{body, type});
}

TEST(NotFoundSign, TitleOrFirstWordsInSeveralLanguages)
{
    struct Case {
        const char* name;
        std::string body;
        std::string type;
        const char* place;  // nullptr: no sign
        const char* phrase;
    };
    const std::string gbkNotFound = "<html><head><meta charset=\"gbk\"></head><body><h1>\xD2\xB3\xC3\xE6\xB2\xBB"
                                    "\xB4\xE6\xD4\xDA</h1></body></html>";  // 页面不存在 in GBK
    const std::string farDown = "<body><p>" + std::string(600, 'w') + " not found</p></body>";
    const std::vector<Case> cases = {
        {"english_title", "<html><head><title>Page Not Found | Shop</title></head><body>Hi</body></html>",
         "text/html", "title", "page not found"},
        {"chinese_heading", "<html><body><div class=x><h1>抱歉，页面不存在！</h1></div></body></html>", "",
         "text", "抱歉，页面不存在"},
        {"gbk_page_by_its_meta", gbkNotFound, "text/html", "text", "页面不存在"},
        {"charset_of_the_answer", "<p>\xD5\xD2\xB2\xBB\xB5\xBD\xD2\xB3\xC3\xE6</p>", "text/html; charset=GB2312",
         "text", "找不到页面"},
        {"german", "<title>Fehler</title><p>Seite nicht gefunden.</p>", "text/html", "text", "seite nicht gefunden"},
        {"plain_text_404", "404: nothing here", "text/plain", "text", "404"},
        {"entity_in_the_title", "<title>Page&nbsp;not&#32;found</title>", "text/html", "title", "page not found"},
        // Look-alikes and places that do not count.
        {"digits_inside_a_number", "<title>Top 4040 ideas</title><p>x14045</p>", "text/html", nullptr, nullptr},
        {"words_far_down_the_page", farDown, "text/html", nullptr, nullptr},
        {"inside_a_script", "<script>var e='page not found'</script><p>Welcome</p>", "text/html", nullptr, nullptr},
        {"inside_a_comment", "<!-- 404 page not found --><p>Welcome</p>", "text/html", nullptr, nullptr},
        {"live_page", "<title>Annual report 2024</title><p>Our results</p>", "text/html", nullptr, nullptr},
        {"empty", "", "text/html", nullptr, nullptr},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::optional<NotFoundSign> sign = SignOf(test.body, test.type);
        if (test.place == nullptr) {
            EXPECT_FALSE(sign.has_value()) << sign->phrase;
            continue;
        }
        ASSERT_TRUE(sign.has_value());
        EXPECT_EQ(sign->place, test.place);
        EXPECT_EQ(sign->phrase, test.phrase);
    }
}

TEST(NotFoundSign, HostileBytesGiveValidShortText)
{
    std::string body = "<title>Not found \x01\x1b[31m\xff\xfe";
    body += std::string(70000, 'a');  // no end of the title within the bytes looked at
    const std::optional<NotFoundSign> sign = SignOf(body);
    ASSERT_TRUE(sign.has_value());
    EXPECT_LE(sign->shown.size(), 100u);
    EXPECT_EQ(sign->shown.find('\x1b'), std::string::npos);
    EXPECT_EQ(sign->shown.find('\x01'), std::string::npos);
    // An unclosed tag, a lone "<" and a bare "&" at the very end do not trip the reader.
    for (const std::string_view tail : {"<p", "<", "&", "&#", "&#x110000;", "<!--"})
        (void)SignOf(std::string("<title>x</title>") + std::string(tail));
}

TEST(SharedPageText, SameErrorPageForOtherPathsAndOtherPages)
{
    const auto errorPage = [](const std::string& path) {
        return "<html><head><title>Page not found</title></head><body><h1>Sorry</h1><p>The page " + path +
               " does not exist. Go back to the <a href=/>home page</a>.</p></body></html>";
    };
    const std::string a = errorPage("/docs/old-guide.html");
    const std::string b = errorPage("/k3j4h5g6f7d8s9a0q1w2");
    EXPECT_GE(SharedPageText({a, "text/html"}, {b, "text/html"}, "http://h/docs/old-guide.html",
                             "http://h/k3j4h5g6f7d8s9a0q1w2"),
              kSameNotFoundPageShare);
    const std::string home = "<title>Welcome</title><p>News, products and the page not found yesterday.</p>";
    EXPECT_LT(SharedPageText({a, "text/html"}, {home, "text/html"}, "http://h/docs/old-guide.html", "http://h/x"),
              0.5);
}

// A run of the real probes over loopback; the cells of each row by URL.
class RecordingRun : public CheckRunCallbacks {
public:
    explicit RecordingRun(std::vector<std::string> urls) : m_urls(std::move(urls)) {}

    std::optional<RowToCheck> NextRow() override
    {
        if (m_next >= m_urls.size())
            return std::nullopt;
        RowToCheck row;
        row.row = static_cast<int>(m_next);
        row.url = m_urls[m_next++];
        return row;
    }
    void RowStarted(const RowToCheck&) override {}
    void HostKnown(int, const std::string&) override {}
    void RowFinished(int row, const RowStatusCells& cells) override
    {
        m_cells[m_urls[static_cast<size_t>(row)]] = cells;
    }
    bool Flush() override { return true; }
    bool StopRequested() override { return false; }

    std::map<std::string, RowStatusCells> m_cells;

private:
    std::vector<std::string> m_urls;
    size_t m_next = 0;
};

std::string Page(std::string_view title, std::string_view text)
{
    return "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<html><head><title>" +
           std::string(title) + "</title></head><body><p>" + std::string(text) + "</p></body></html>";
}

// Targets the site's own links do not name: the made-up paths.
size_t MadeUpRequests(const HttpTestServer& server, const std::vector<std::string>& known)
{
    size_t count = 0;
    for (const auto& request : server.Requests())
        if (std::find(known.begin(), known.end(), request.Target()) == known.end())
            ++count;
    return count;
}

TEST(NotFoundPageRun, OneErrorPageForEverythingIsDeadOtherSitesAreNot)
{
    const ScopedHostProbeSettings scoped(NumericOnlyResolver());
    // Every path answers 200 with an error page that repeats the path asked for.
    HttpTestServer softSite;
    softSite.SetHandler([](HttpTestConnection& connection) {
        const std::string path = connection.Request().Target();
        if (path == "/about")
            connection.Send(Page("About us", "We make tea."));
        else
            connection.Send(Page("404 - Page not found", "The page " + path + " could not be found on this site."));
    });
    // Says "not found" in its title, but a made-up path gets a real 404.
    HttpTestServer honestSite;
    honestSite.SetAnswers({{"/lost-and-found", Page("Not found? Lost and found office", "Open daily.")}});
    // Its made-up path gets 200, but another page: the home page.
    HttpTestServer homeSite;
    homeSite.SetAnswers({{"/search", Page("Nothing found", "Try other words.")}},
                        Page("Welcome home", "Latest news from the village and many more articles to read."));

    const std::vector<std::string> softPaths = {"/gone/1.html", "/gone/2.html", "/gone/3.html", "/gone/4.html",
                                                "/about"};
    std::vector<std::string> urls;
    for (const std::string& path : softPaths)
        urls.push_back(softSite.Url(path));
    urls.push_back(honestSite.Url("/lost-and-found"));
    urls.push_back(homeSite.Url("/search"));

    CCheckUrlProbe probe;
    RecordingRun run(urls);
    CheckRunEngine engine(probe, CheckRunLimits{4, 4, false, true});
    ASSERT_EQ(engine.Run(run), CheckRunEnd::Completed);
    ASSERT_EQ(run.m_cells.size(), urls.size());

    for (size_t i = 0; i < 4; ++i) {
        const RowStatusCells& cells = run.m_cells.at(urls[i]);
        SCOPED_TRACE(urls[i]);
        EXPECT_EQ(cells.code, "200");  // the cells stay the answer's
        EXPECT_EQ(cells.status, "OK");
        EXPECT_EQ(cells.verdict.kind, VerdictKind::SoftNotFound);
        EXPECT_EQ(cells.verdict.verdictClass, VerdictClass::Broken);
        EXPECT_EQ(cells.verdict.detail.rfind("Page not found (answers 200) 页面不存在（返回200）", 0), 0u);
        EXPECT_NE(cells.verdict.detail.find("404 - Page not found"), std::string::npos) << cells.verdict.detail;
        EXPECT_TRUE(cells.evidence.pageStart.empty());  // not kept once judged
    }
    EXPECT_EQ(run.m_cells.at(urls[4]).verdict.kind, VerdictKind::Ok);  // its page does not say so
    EXPECT_EQ(run.m_cells.at(urls[5]).verdict.kind, VerdictKind::Ok);
    EXPECT_EQ(run.m_cells.at(urls[6]).verdict.kind, VerdictKind::Ok);
    // One made-up path per host, however many threads met the host's error page at once.
    EXPECT_EQ(MadeUpRequests(softSite, softPaths), 1u);
    EXPECT_EQ(MadeUpRequests(honestSite, {"/lost-and-found"}), 1u);
    EXPECT_EQ(MadeUpRequests(homeSite, {"/search"}), 1u);
}

TEST(NotFoundPageRun, ThePageIsReadWithoutChangingTheRequestAndOnlyItsStart)
{
    const ScopedHostProbeSettings scoped(NumericOnlyResolver());
    HttpTestServer server;
    // A 200 answer whose body never ends: the probe reads its start and goes on.
    server.SetHandler([](HttpTestConnection& connection) {
        if (connection.Send("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<title>Radio</title>"))
            connection.SendForever(std::string(4096, 'x'));
    });
    std::vector<std::string> sent;
    for (const bool notFoundPages : {false, true}) {
        CCheckUrlProbe probe;
        RecordingRun run({server.Url("/stream")});
        CheckRunEngine engine(probe, CheckRunLimits{1, 1, false, notFoundPages});
        ASSERT_EQ(engine.Run(run), CheckRunEnd::Completed);
        EXPECT_EQ(run.m_cells.begin()->second.verdict.kind, VerdictKind::Ok);
        server.WaitUntilIdle();
        sent.push_back(server.Requests().back().bytes);
    }
    EXPECT_EQ(sent.at(0), sent.at(1));
    EXPECT_EQ(server.Requests().size(), 2u);  // no made-up path: the page said nothing
}

}  // namespace
}  // namespace zarvel
