// Label: threaded
// The window's whole-site check, driven through the window's logic with the real probes against
// a small site on loopback: the table fills with every link once and their places, Stop and
// "Keep Checking" go on with the crawl where it stopped (or start it afresh), Exit ends it, and
// "Pages Linking Here" lists, opens and copies the places of a row.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/logic/command_ids.h"
#include "app/logic/site_check.h"
#include "app/logic/zarvel_dlg.h"
#include "probe/check_url_probe.h"
#include "probe/host_probe_settings.h"
#include "support/fake_main_window.h"
#include "support/http_test_server.h"

namespace zarvel {
namespace {

using testing::FakeMainWindow;
using testing::HttpTestConnection;
using testing::HttpTestServer;

constexpr std::chrono::seconds kRunLimit{30};

// Only the loopback address resolves, so no probe leaves the machine.
HostProbeSettings LoopbackOnly()
{
    HostProbeSettings settings;
    settings.systemResolver = [](const std::string& name) {
        if (name == "127.0.0.1")
            return ResolveWithSystemResolver(name, std::chrono::seconds(1), nullptr);
        return ResolveResult{};
    };
    return settings;
}

const std::string kHtml = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n";

// The site most tests check: three pages read for links, a missing page linked twice, one
// anchor that is there and one that is not, a page robots.txt keeps out, and a page outside
// the start's folder (checked, never read).
std::map<std::string, std::string> SmallSite()
{
    return {
        {"/robots.txt", "HTTP/1.0 200 OK\r\n\r\nUser-agent: *\nDisallow: /site/private/\n"},
        {"/site/", kHtml + "<title>Home</title>\n"
                           "<a href=\"a.html\">A page</a>\n"
                           "<a href=\"b.html#here\">B here</a>\n"
                           "<a href=\"b.html#missing\">B missing</a>\n"
                           "<a href=\"gone.html\">Gone</a>\n"
                           "<a href=\"private/p.html\">Private</a>\n"
                           "<a href=\"/outside.html\">Outside</a>\n"
                           "<a href=\"mailto:someone@example.com\">Mail</a>\n"},
        {"/site/a.html", kHtml + "<p>\n<a href=b.html>B again</a>\n<img src=gone.html alt='Gone picture'>\n"},
        {"/site/b.html", kHtml + "<h1 id=here>B</h1>\n"},
        {"/outside.html", kHtml + "<a href=/site/never.html>never read</a>\n"},
    };
}

class SiteCheckWindowTest : public ::testing::Test {
protected:
    SiteCheckWindowTest()
    {
        server.SetHandler([this](HttpTestConnection& connection) { Serve(connection); });
        dlg = std::make_unique<CZarvelDlg>(view, std::make_unique<CCheckUrlProbe>(), std::nullopt);
        CheckRunLimits limits;
        limits.jobs = 4;
        limits.perHost = 2;
        limits.retryFailed = false;
        dlg->SetCheckRunLimits(limits);
    }

    void Serve(HttpTestConnection& connection)
    {
        view.Wake();  // a test may wait for this request
        const std::string target = connection.Request().Target();
        if (target == hangingTarget && hanging.load()) {
            connection.WaitForClientToClose();
            return;
        }
        const auto page = pages.find(target);
        connection.Send(page != pages.end() ? page->second : "HTTP/1.0 404 Not Found\r\n\r\n");
    }

    // Starts a check of the site's /site/ folder through the import menu's dialog, typed
    // without a scheme.
    void StartSiteCheck()
    {
        SiteCheckChoice choice;
        choice.startUrl = " 127.0.0.1:" + std::to_string(server.Port()) + "/site/ ";
        view.SetSiteCheckChoice(choice);
        dlg->OnCommand(command::kCheckWholeSite);
    }
    bool RunUntilIdle() { return view.RunUntil([&] { return dlg->IsIdle(); }, kRunLimit); }
    bool RunUntilRequested(const std::string& target)
    {
        return view.RunUntil([&] { return Requests(target) > 0; }, kRunLimit);
    }
    int Requests(const std::string& target) const
    {
        const std::vector<testing::HttpTestRequest> requests = server.Requests();
        return static_cast<int>(std::count_if(requests.begin(), requests.end(),
                                              [&](const auto& request) { return request.Target() == target; }));
    }
    const ResultsTable& Table() const { return dlg->Table(); }
    int RowOf(const std::string& path) const { return Table().FindRowByUrl(server.Url(path)); }
    std::string CellOf(const std::string& path, ResultColumn column) const
    {
        return Table().Cell(RowOf(path), column);
    }
    // Rows that are neither answered nor decided by the crawl's own rules.
    int UndecidedRows() const
    {
        int undecided = 0;
        for (int row = 0; row < Table().RowCount(); ++row)
            if (Table().Cell(row, ResultColumn::Code).empty() && Table().Record(row).verdict.kind == VerdictKind::None)
                ++undecided;
        return undecided;
    }

    ScopedHostProbeSettings settings{LoopbackOnly()};
    std::map<std::string, std::string> pages = SmallSite();
    std::string hangingTarget;
    std::atomic<bool> hanging{false};
    FakeMainWindow view;
    HttpTestServer server;
    std::unique_ptr<CZarvelDlg> dlg;
};

TEST_F(SiteCheckWindowTest, TheTableFillsWithEveryLinkOnceWithItsPagesAndVerdicts)
{
    StartSiteCheck();
    ASSERT_TRUE(RunUntilIdle());

    const std::vector<std::string> rows = {"/site/", "/site/a.html", "/site/b.html#here", "/site/b.html#missing",
                                           "/site/gone.html", "/site/private/p.html", "/outside.html",
                                           "/site/b.html"};
    ASSERT_EQ(Table().RowCount(), static_cast<int>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i]);
        EXPECT_EQ(RowOf(rows[i]), static_cast<int>(i));
        EXPECT_EQ(Table().Cell(static_cast<int>(i), ResultColumn::Id), std::to_string(i + 1));
    }
    // Each page once, robots.txt's page and what lies outside the folder never read.
    for (const char* page : {"/robots.txt", "/site/", "/site/a.html", "/site/b.html", "/site/gone.html",
                             "/outside.html"})
        EXPECT_EQ(Requests(page), 1) << page;
    EXPECT_EQ(Requests("/site/private/p.html"), 0);
    EXPECT_EQ(Requests("/site/never.html"), 0);

    EXPECT_EQ(CellOf("/site/gone.html", ResultColumn::Code), "404");
    EXPECT_EQ(CellOf("/site/gone.html", ResultColumn::Host), "正常");
    EXPECT_EQ(CellOf("/site/b.html#here", ResultColumn::Code), "200");
    EXPECT_EQ(Table().Record(RowOf("/site/b.html#here")).verdict.verdictClass, VerdictClass::Ok);
    EXPECT_EQ(Table().Record(RowOf("/site/b.html#missing")).verdict.kind, AnchorNotFoundVerdict("missing").kind);
    EXPECT_EQ(Table().Record(RowOf("/site/private/p.html")).verdict.kind, RobotsExcludedVerdict().kind);
    // A link of a page already read shares its answer and shows its host.
    EXPECT_EQ(CellOf("/site/b.html", ResultColumn::Code), "200");
    EXPECT_EQ(CellOf("/site/b.html", ResultColumn::Host), "正常");

    // The Referer cell holds the first page; the record every place, in the order found.
    EXPECT_EQ(CellOf("/site/", ResultColumn::Referer), "");
    EXPECT_EQ(CellOf("/site/gone.html", ResultColumn::Referer), server.Url("/site/"));
    const std::vector<LinkPlace>& places = Table().Record(RowOf("/site/gone.html")).places;
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[0].page, server.Url("/site/"));
    EXPECT_EQ(places[0].line, 5);
    EXPECT_EQ(places[0].text, "Gone");
    EXPECT_EQ(places[1].page, server.Url("/site/a.html"));
    EXPECT_EQ(places[1].line, 3);
    EXPECT_EQ(places[1].text, "Gone picture");

    // The progress bar counted links; the status line named the crawl's figures.
    EXPECT_EQ(view.ProgressHigh(), 8);
    EXPECT_EQ(view.ProgressPosition(), 8);
    ASSERT_FALSE(view.StatusHistory().empty());
    EXPECT_EQ(view.StatusHistory().front(), ReadingSiteMapsStatusText());
    EXPECT_TRUE(std::any_of(view.StatusHistory().begin(), view.StatusHistory().end(), [](const std::string& text) {
        return text.find(" links found ") != std::string::npos && text.find(" · Checking http://") != std::string::npos;
    }));
    EXPECT_EQ(view.StatusText(), "OK · 3 pages read, 8 links found 已读3个页面，发现8个链接");
    EXPECT_TRUE(dlg->IsRunFinished());
    EXPECT_TRUE(dlg->CommandControlsEnabled());
    EXPECT_EQ(view.UnexpectedQuestions(), 0);
}

// The check is stopped while a page is being read; what Recheck then does.
struct StoppedCase {
    const char* name;
    bool clickRow;  // an item change after the stop: Recheck goes on without asking
    MessageBoxAnswer answer;
    bool goesOn;  // else the check starts afresh
};

class SiteCheckStopTest : public SiteCheckWindowTest, public ::testing::WithParamInterface<StoppedCase> {};

TEST_P(SiteCheckStopTest, RecheckGoesOnWhereTheCheckStoppedOrStartsAfresh)
{
    const StoppedCase& c = GetParam();
    pages["/site/"] = kHtml + "<a href=a.html>A</a>\n<a href=slow.html>Slow</a>\n<a href=b.html>B</a>\n";
    pages["/site/slow.html"] = kHtml + "<a href=c.html>C</a>\n<a href=a.html>A again</a>\n";
    pages["/site/c.html"] = kHtml;
    hangingTarget = "/site/slow.html";
    hanging = true;

    StartSiteCheck();
    // Every row but the slow page's decided: /site/, a, slow, b and gone (on a).
    ASSERT_TRUE(view.RunUntil([&] { return Table().RowCount() == 5 && UndecidedRows() == 1; }, kRunLimit));
    dlg->OnCommand(command::kStopCheck);
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_FALSE(dlg->IsRunFinished());
    EXPECT_TRUE(CellOf("/site/slow.html", ResultColumn::Code).empty());
    EXPECT_EQ(RowOf("/site/c.html"), -1);  // on the page not read yet
    EXPECT_EQ(view.ProgressHigh(), 0);     // Stop emptied the bar, and it stays so
    EXPECT_TRUE(view.StatusText().starts_with("OK · "));

    hanging = false;
    view.ClearRecords();
    if (c.clickRow)
        dlg->OnListItemChanged();
    else
        view.AnswerNext(c.answer);
    dlg->OnCommand(command::kRecheck);
    ASSERT_TRUE(RunUntilIdle());

    EXPECT_EQ(view.UnexpectedQuestions(), 0);
    EXPECT_EQ(view.Questions().size(), c.clickRow ? 0u : 1u);
    if (!c.clickRow) {
        EXPECT_EQ(view.Questions()[0].text, "Keep Checking 继续扫描?");
    }
    EXPECT_TRUE(dlg->IsRunFinished());
    EXPECT_EQ(UndecidedRows(), 0);
    EXPECT_EQ(Table().RowCount(), 6);  // /site/, a, slow, b, gone (on a), c (on slow)
    EXPECT_EQ(CellOf("/site/slow.html", ResultColumn::Code), "200");
    EXPECT_EQ(CellOf("/site/c.html", ResultColumn::Code), "200");
    EXPECT_EQ(CellOf("/site/c.html", ResultColumn::Referer), server.Url("/site/slow.html"));
    EXPECT_EQ(Table().Record(RowOf("/site/a.html")).places.size(), 2u);
    EXPECT_EQ(view.ProgressHigh(), 6);
    EXPECT_EQ(view.ProgressPosition(), 6);
    EXPECT_EQ(Requests("/site/slow.html"), 2);
    EXPECT_EQ(Requests("/site/c.html"), 1);
    // Going on asks nothing twice; starting afresh asks everything again.
    const int times = c.goesOn ? 1 : 2;
    EXPECT_EQ(Requests("/robots.txt"), times);
    EXPECT_EQ(Requests("/site/"), times);
    EXPECT_EQ(Requests("/site/a.html"), times);

    // A check that ran to its end starts afresh, without a question.
    view.ClearRecords();
    dlg->OnCommand(command::kRecheck);
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_TRUE(view.Questions().empty());
    EXPECT_EQ(Requests("/site/"), times + 1);
    EXPECT_EQ(Table().RowCount(), 6);
    EXPECT_EQ(UndecidedRows(), 0);
}

INSTANTIATE_TEST_SUITE_P(Stopped, SiteCheckStopTest,
                         ::testing::Values(StoppedCase{"KeepChecking", false, MessageBoxAnswer::Yes, true},
                                           StoppedCase{"StartAfresh", false, MessageBoxAnswer::No, false},
                                           StoppedCase{"RowClicked", true, MessageBoxAnswer::Yes, true}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(SiteCheckWindowTest, AStopWhileRobotsTxtIsReadLeavesNothingHalfKnown)
{
    hangingTarget = "/robots.txt";
    hanging = true;
    StartSiteCheck();
    ASSERT_TRUE(RunUntilRequested("/robots.txt"));
    dlg->OnStopCheck();
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_FALSE(dlg->IsRunFinished());
    EXPECT_EQ(Table().RowCount(), 1);
    EXPECT_EQ(Requests("/site/"), 0);

    // Going on reads robots.txt again: the page it keeps out is still kept out.
    hanging = false;
    view.AnswerNext(MessageBoxAnswer::Yes);
    dlg->OnRecheck();
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(Requests("/robots.txt"), 2);
    EXPECT_EQ(Table().RowCount(), 8);
    EXPECT_EQ(Requests("/site/private/p.html"), 0);
    EXPECT_EQ(Table().Record(RowOf("/site/private/p.html")).verdict.kind, RobotsExcludedVerdict().kind);
}

TEST_F(SiteCheckWindowTest, ExitEndsACheckInTheMiddleOfAPage)
{
    hangingTarget = "/site/a.html";
    hanging = true;
    StartSiteCheck();
    ASSERT_TRUE(RunUntilRequested("/site/a.html"));
    dlg->OnExit();
    ASSERT_TRUE(view.RunUntil([&] { return view.IsClosed(); }, kRunLimit));
    EXPECT_TRUE(dlg->IsIdle());
}

TEST_F(SiteCheckWindowTest, SelectedRowsOfASiteCheckAreCheckedAsRowsOfAnyTable)
{
    StartSiteCheck();
    ASSERT_TRUE(RunUntilIdle());
    dlg->Table().SetSelected(RowOf("/site/gone.html"), true);
    view.AnswerNext(MessageBoxAnswer::Yes);  // only the selected rows
    dlg->OnRecheck();
    ASSERT_TRUE(RunUntilIdle());
    // Once by the crawl, twice by the check of the table's rows (a dead page is asked again).
    EXPECT_EQ(Requests("/site/gone.html"), 3);
    EXPECT_EQ(Requests("/site/"), 1);
    EXPECT_EQ(CellOf("/site/gone.html", ResultColumn::Code), "404");
    EXPECT_EQ(Table().Record(RowOf("/site/gone.html")).places.size(), 2u);
}

TEST_F(SiteCheckWindowTest, PagesLinkingHereListsOpensAndCopiesThePlaces)
{
    StartSiteCheck();
    ASSERT_TRUE(RunUntilIdle());
    const auto itemEnabled = [&] {
        for (const MenuItem& item : view.LastMenu())
            if (item.commandId == command::kPagesLinkingHere)
                return item.enabled;
        ADD_FAILURE() << "no Pages Linking Here item";
        return false;
    };

    // The start page was found on no page: nothing to list.
    view.SetMenuChoice(command::kPagesLinkingHere);
    dlg->ShowContextMenu(RowOf("/site/"));
    EXPECT_FALSE(itemEnabled());
    EXPECT_FALSE(view.LastPagesLinkingHere().has_value());

    view.OnPagesLinkingHere([](const PagesLinkingHereRequest& request) {
        request.open(request.places[1].page);
        request.open("javascript:alert(1)");  // only web addresses reach the desktop
        request.copy({1});
    });
    dlg->ShowContextMenu(RowOf("/site/gone.html"));
    EXPECT_TRUE(itemEnabled());
    ASSERT_TRUE(view.LastPagesLinkingHere().has_value());
    const PagesLinkingHereRequest& shown = *view.LastPagesLinkingHere();
    EXPECT_EQ(shown.link, server.Url("/site/gone.html"));
    ASSERT_EQ(shown.places.size(), 2u);
    EXPECT_EQ(view.OpenedUrls(), std::vector<std::string>{server.Url("/site/a.html")});
    EXPECT_EQ(view.ClipboardText(), server.Url("/site/a.html") + "\t3\tGone picture\r\n");

    view.OnPagesLinkingHere([](const PagesLinkingHereRequest& request) { request.copy({}); });
    dlg->ShowContextMenu(RowOf("/site/gone.html"));
    EXPECT_EQ(view.ClipboardText(),
              server.Url("/site/") + "\t5\tGone\r\n" + server.Url("/site/a.html") + "\t3\tGone picture\r\n");
}

TEST_F(SiteCheckWindowTest, TheWindowsRunSettingsApply)
{
    // A 200 page that says it is not there makes the dead-page check ask the host about a
    // made-up path, unless the setting turns that check off.
    pages["/site/"] = kHtml + "<a href=soft.html>Soft</a>\n";
    pages["/site/soft.html"] = kHtml + "<title>Page not found</title><p>Page not found</p>\n";
    for (const bool notFoundPages : {true, false}) {
        SCOPED_TRACE(notFoundPages);
        CheckRunLimits limits = dlg->RunLimits();
        limits.notFoundPages = notFoundPages;
        dlg->SetCheckRunLimits(limits);
        const size_t before = server.Requests().size();
        StartSiteCheck();
        ASSERT_TRUE(RunUntilIdle());
        ASSERT_EQ(Table().RowCount(), 2);
        const std::vector<testing::HttpTestRequest> requests = server.Requests();
        const bool madeUpPathAsked = std::any_of(requests.begin() + static_cast<std::ptrdiff_t>(before), requests.end(),
                                                 [&](const auto& request) {
                                                     return !pages.contains(request.Target()) &&
                                                            request.Target() != "/sitemap.xml";
                                                 });
        EXPECT_EQ(madeUpPathAsked, notFoundPages);
    }
}

TEST_F(SiteCheckWindowTest, TheDialogsChoiceIsCheckedAndKeptForNextTime)
{
    // Cancel starts nothing; a text that names no web site is refused with the URL dialog's box.
    view.SetSiteCheckChoice(std::nullopt);
    dlg->OnCommand(command::kCheckWholeSite);
    EXPECT_TRUE(dlg->IsIdle());
    RowCells cells;
    cells[1] = "http://kept.example/";
    dlg->Table().AppendRow(cells);
    view.SetSiteCheckChoice(SiteCheckChoice{"ftp://example.com/", -1, 10000, true});
    dlg->OnCommand(command::kCheckWholeSite);
    ASSERT_EQ(view.Questions().size(), 1u);
    EXPECT_EQ(view.Questions()[0].text, "请输入一个有效的URL");
    EXPECT_EQ(Table().RowCount(), 1);
    EXPECT_TRUE(dlg->IsIdle());

    // Depth 0 reads the start page only: a.html is checked, and what only it links to is not found.
    const std::string site = "127.0.0.1:" + std::to_string(server.Port()) + "/site/";
    view.SetSiteCheckChoice(SiteCheckChoice{site, 0, 5, true});
    dlg->OnCommand(command::kCheckWholeSite);
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(Requests("/site/a.html"), 1);
    EXPECT_EQ(RowOf("/site/b.html"), -1);
    EXPECT_NE(RowOf("/site/b.html#missing"), -1);

    // The dialog shows the last choice; depth 1 reads a.html, and without anchors a missing one
    // is no fault.
    view.SetSiteCheckChoice(SiteCheckChoice{site, 1, 5, false});
    dlg->OnCommand(command::kCheckWholeSite);
    ASSERT_TRUE(view.LastSiteCheckShown().has_value());
    EXPECT_EQ(view.LastSiteCheckShown()->startUrl, "http://" + site);
    EXPECT_EQ(view.LastSiteCheckShown()->maxDepth, 0);
    EXPECT_EQ(view.LastSiteCheckShown()->maxPages, 5);
    EXPECT_TRUE(view.LastSiteCheckShown()->checkFragments);
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_NE(RowOf("/site/b.html"), -1);
    EXPECT_EQ(CellOf("/site/b.html#missing", ResultColumn::Code), "200");
    EXPECT_EQ(Table().Record(RowOf("/site/b.html#missing")).verdict.verdictClass, VerdictClass::Ok);
}

TEST(SiteCheckInput, StartUrlsAreCompletedAsTheWebPageDialogDoesAndMustNameASite)
{
    const struct {
        const char* typed;
        std::optional<std::string> start;
    } cases[] = {
        {"example.com/docs/", "http://example.com/docs/"},
        {"  https://example.org/  ", "https://example.org/"},
        {"HTTP://Example.com", "HTTP://Example.com"},
        {"", std::nullopt},
        {" \t ", std::nullopt},
        {"http://", std::nullopt},
        {"ftp://example.com/", std::nullopt},  // becomes "httpftp://…"
        {"file:///etc/passwd", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(CompleteSiteStartUrl(c.typed), c.start);
    }
}

TEST(SiteCheckInput, LimitsOutOfRangeAreHeldToIt)
{
    // The dialog offers the crawl's own page budget.
    EXPECT_EQ(SiteCheckChoice{}.maxPages, kDefaultCrawlMostPages);
    const struct {
        int depth;
        int pages;
        int wantedDepth;
        int wantedPages;
    } cases[] = {
        {-1, 10000, -1, 10000}, {-7, 0, -1, 1}, {0, 1, 0, 1}, {kMostSiteCheckDepth + 1, kMostSiteCheckPages + 1,
                                                              kMostSiteCheckDepth, kMostSiteCheckPages},
    };
    for (const auto& c : cases) {
        const CrawlSettings settings = SiteCheckCrawlSettings(SiteCheckChoice{"http://x.example/", c.depth, c.pages, false});
        EXPECT_EQ(settings.maxDepth, c.wantedDepth);
        EXPECT_EQ(settings.maxPages, c.wantedPages);
        EXPECT_FALSE(settings.checkFragments);
        EXPECT_TRUE(settings.obeyRobots);
    }
}

TEST(SiteCheckInput, CopiedPlacesAreOneLineEachWhateverTheirText)
{
    const std::vector<LinkPlace> places = {{"http://a.example/", 3, "two\twords"}, {"http://b.example/", 0, "line\r\nbreak"}};
    EXPECT_EQ(LinkPlacesText(places, {}), "http://a.example/\t3\ttwo words\r\nhttp://b.example/\t0\tline  break\r\n");
    EXPECT_EQ(LinkPlacesText(places, {1, 0, 7}),
              "http://b.example/\t0\tline  break\r\nhttp://a.example/\t3\ttwo words\r\n");
}

}  // namespace
}  // namespace zarvel
