// Label: threaded
#include "crawl/site_crawl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>


#include "crawl/robots_txt.h"
#include "crawl/sitemap_reader.h"
#include "net/url_resolver.h"
#include "support/gzipped_text.h"

namespace zarvel {
namespace {

// A site in memory: each URL's answer; every request is counted.
class SiteProbe final : public LinkProbe {
public:
    // The redirect and the location are kept apart because a crawl reports the one and follows the
    // other; a test can make them disagree to see which was used.
    struct Page {
        int code = 200;
        std::string body;
        std::string redirect;  // the Redirection cell's target
        std::string contentType = "text/html";
        std::string location;  // the Location as the server wrote it
    };
    // Answers made up from the URL, for the URLs not served.
    using Generator = std::function<std::optional<Page>(const std::string& url)>;

    SiteProbe() = default;
    // Written out because a mutex cannot be copied. The copy takes the answers and the generator
    // but not the counts, so one prepared site can be crawled several times with each run counted
    // from zero. It takes no lock, so copy a site only while no crawl is using it.
    SiteProbe(const SiteProbe& other) : LinkProbe(), m_answers(other.m_answers), m_generate(other.m_generate) {}
    void Generate(Generator generate) { m_generate = std::move(generate); }
    // Sums the counts of the URLs asked for, those answered with 404 included, since Respond
    // counts a request before it looks for an answer.
    int AllRequests()
    {
        const std::lock_guard lock(m_mutex);
        int count = 0;
        for (const auto& [url, requests] : m_requests)
            count += requests;
        return count;
    }
    int MostRequestsOfOneUrl()
    {
        const std::lock_guard lock(m_mutex);
        int most = 0;
        for (const auto& [url, requests] : m_requests)
            most = std::max(most, requests);
        return most;
    }
    // A second call for the same URL replaces its answer. The table is not locked, so it has to be
    // filled before a crawl starts.
    void Serve(const std::string& url, int code, std::string body, std::string redirect = {},
               std::string contentType = "text/html")
    {
        m_answers[url] = {code, std::move(body), std::move(redirect), std::move(contentType), {}};
    }
    // A redirect whose Location differs from what the table's rule makes of it for the cell.
    void ServeRedirect(const std::string& url, std::string location, std::string cellTarget)
    {
        m_answers[url] = {302, {}, std::move(cellTarget), "text/html", std::move(location)};
    }
    // Pass the URL without a fragment, as Respond strips it before counting. Asking about a URL
    // that was not requested adds an entry of zero, which leaves the sum and the maximum above
    // unchanged.
    int Requests(const std::string& url)
    {
        const std::lock_guard lock(m_mutex);
        return m_requests[url];
    }

    // Any host name is reported as alive without touching the network, so made-up hosts such as
    // other.test get as far as an answer from Respond.
    std::optional<HostEvidence> ProbeHost(std::string_view, const CancelFlag&) override
    {
        HostEvidence evidence;
        evidence.alive = true;
        return evidence;
    }
    std::optional<StatusAnswer> ProbeStatus(std::string_view url, const CancelFlag&) override
    {
        // A throwaway body: the caller of this method gets only the status answer.
        PageBody none;
        return Respond(url, none);
    }
    std::optional<StatusAnswer> ProbeStatusAndBody(std::string_view url, const CancelFlag&, PageBody& page, bool) override
    {
        return Respond(url, page);
    }
    std::string GetReasonPhrase(int code) override { return code == 200 ? "OK" : "Other"; }
    void Cancel() override {}
    bool IsCancelled() const override { return false; }

private:
    // The one place where answers are made. It counts the request under the URL without its
    // fragment, then looks in the table, then asks the generator, and gives 404 if neither knows
    // the URL. That way p.html#here and p.html#missing share one count and one answer.
    StatusAnswer Respond(std::string_view url, PageBody& page)
    {
        const std::string key(WithoutFragment(url));
        {
            // The engine may call from several threads, so the counter is locked. The lock ends
            // before the lookup, which only reads the table and the generator; a generator must
            // therefore cope with being called from several threads at once.
            const std::lock_guard lock(m_mutex);
            ++m_requests[key];
        }
        StatusAnswer answer;
        // Declared out here because served may point into it until the answer has been filled in.
        std::optional<Page> made;
        const Page* served = nullptr;
        if (const auto found = m_answers.find(key); found != m_answers.end())
            served = &found->second;
        else if (m_generate && (made = m_generate(key)))
            served = &*made;
        if (served == nullptr) {
            answer.code = 404;
            return answer;
        }
        answer.code = served->code;
        answer.redirect = served->redirect;
        answer.evidence.location = served->location;
        // A body is handed over only with a 200 and only if the caller asked for bytes. With
        // maxBytes 4, a body of 10 bytes comes back as its first 4 with cut set; a body of exactly
        // 4 bytes is whole and not cut.
        if (served->code == 200 && page.maxBytes > 0) {
            page.read = true;
            page.contentType = served->contentType;
            page.bytes = served->body.substr(0, page.maxBytes);
            page.cut = served->body.size() > page.maxBytes;
        }
        return answer;
    }

    std::map<std::string, Page> m_answers;
    Generator m_generate;
    // Guards m_requests alone.
    std::mutex m_mutex;
    std::map<std::string, int> m_requests;
};

struct Finished {
    std::string url;
    RowStatusCells cells;
    std::vector<LinkPlace> places;
};

// Sits between the engine and the crawl: questions about rows go on to the SiteCrawl, and finished
// rows are also kept here under their URL for the tests to look up. It holds the crawl by
// reference, so the crawl must outlive it.
class CrawlRun final : public CheckRunCallbacks {
public:
    explicit CrawlRun(SiteCrawl& crawl) : m_crawl(crawl) {}
    std::optional<RowToCheck> NextRow() override { return m_crawl.NextRow(); }
    bool RowsMayStillCome() override { return m_crawl.RowsMayStillCome(); }
    std::optional<RowStatusCells> DecidedWithoutProbe(const RowToCheck& row) override
    {
        return m_crawl.DecidedWithoutProbe(row);
    }
    void RowStarted(const RowToCheck&) override {}
    void HostKnown(int, const std::string&) override {}
    void RowFinished(int row, const RowStatusCells& finished) override
    {
        // The crawl gets a copy it may change, and the map stores that copy afterwards. Storing
        // the cells first would lose a verdict the crawl sets at this point.
        RowStatusCells cells = finished;
        m_crawl.RowFinished(row, cells);
        // Keyed by URL, so two rows with the same URL would collapse into one and show up as a map
        // smaller than the crawl's own count.
        m_rows[m_crawl.Url(row)] = {m_crawl.Url(row), cells, {}};
    }
    bool Flush() override { return true; }
    bool StopRequested() override { return false; }

    // Call this after the run. Places are fetched here and not in RowFinished because a page read
    // later can add a place to a row that is already finished, as when a.html links to b.html
    // after b.html was checked.
    std::map<std::string, Finished> Rows()
    {
        for (auto& [url, row] : m_rows)
            for (int i = 0; i < m_crawl.Count(); ++i)
                if (m_crawl.Url(i) == url)
                    row.places = m_crawl.Places(i);
        return m_rows;
    }

private:
    SiteCrawl& m_crawl;
    std::map<std::string, Finished> m_rows;
};

// One crawl from start to end. The start page is added before Prepare, and Prepare comes before
// the engine runs, as the engine takes its rows from the prepared crawl. The figures are read
// after the run, when they are final, and only if the caller wants them.
std::map<std::string, Finished> Crawl(SiteProbe& site, CrawlSettings settings, const std::string& start, int jobs = 8,
                                      CrawlFigures* figures = nullptr)
{
    SiteCrawl crawl(std::move(settings));
    crawl.AddStart(start);
    const CancelFlag stop;
    crawl.Prepare(site, stop);
    CrawlProbe probe(crawl, site);
    CrawlRun run(crawl);
    CheckRunEngine engine(probe, {jobs, 4, false});
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_EQ(engine.Run(run), CheckRunEnd::Completed);
    if (figures != nullptr)
        *figures = crawl.Figures();
    return run.Rows();
}

// The closing slash matters: a.html resolves to /docs/a.html, where without the slash it would
// become /a.html. With default settings a start here also limits reading to /docs/, which is why
// pages under /elsewhere/ are checked but not read.
const std::string kSite = "http://site.test/docs/";

TEST(SiteCrawlTest, ReadsEachPageOnceAndKeepsEveryPlaceOfALink)
{
    SiteProbe site;
    site.Serve(kSite, 200, "<a href=a.html>A</a>\n<a href=b.html>B</a>\n<a href=/elsewhere/x.html>X</a>");
    site.Serve(kSite + "a.html", 200, "<a href=b.html>to B</a>\n\n<a href=gone.html>gone</a>\n<a href=./>home</a>");
    site.Serve(kSite + "b.html", 200, "<p>\n<a href=gone.html>gone too</a><a href=a.html>A</a>");
    site.Serve("http://site.test/elsewhere/x.html", 200, "<a href=/docs/never-read.html>n</a>");
    // One job gives a fixed order and eight let pages finish in varying order; the result has to
    // be the same. Each round crawls a fresh copy so that its request counts start at zero.
    for (const int jobs : {1, 8}) {
        SiteProbe copy = site;
        const auto rows = Crawl(copy, {}, kSite, jobs);
        // The five rows are the start page, a.html, b.html, gone.html and x.html. The link ./ on
        // a.html resolves to the start page and so adds a place, not a sixth row.
        ASSERT_EQ(rows.size(), 5u) << jobs;
        for (const char* page : {"", "a.html", "b.html", "gone.html"})
            EXPECT_EQ(copy.Requests(kSite + page), 1) << page;
        EXPECT_EQ(copy.Requests("http://site.test/elsewhere/x.html"), 1);   // checked, never read
        EXPECT_EQ(copy.Requests(kSite + "never-read.html"), 0);
        const auto& gone = rows.at(kSite + "gone.html");
        EXPECT_EQ(gone.cells.verdict.verdictClass, VerdictClass::Broken);
        ASSERT_EQ(gone.places.size(), 2u);
        // Keyed by page because the order of the places depends on which page was read first when
        // eight jobs run.
        std::map<std::string, std::pair<int, std::string>> byPage;
        for (const LinkPlace& place : gone.places)
            byPage[place.page] = {place.line, place.text};
        EXPECT_EQ(byPage[kSite + "a.html"], std::make_pair(3, std::string("gone")));
        EXPECT_EQ(byPage[kSite + "b.html"], std::make_pair(2, std::string("gone too")));
        EXPECT_EQ(rows.at(kSite + "b.html").places.size(), 2u);
    }
}

TEST(SiteCrawlTest, AnchorsAreCheckedOnThePagesRead)
{
    SiteProbe site;
    site.Serve(kSite, 200, "<a href=p.html#here>1</a><a href=p.html#caf%C3%A9>2</a><a href=p.html#missing>3</a>"
                            "<a href='#top'>4</a><a href=http://other.test/x#missing>5</a><a href=p.html>6</a>");
    // Both an id and the name of an a element count as anchors. The raw UTF-8 name has to match a
    // link that writes the same letter as %C3%A9, so the comparison must be made on the decoded
    // fragment.
    site.Serve(kSite + "p.html", 200, "<h1 id=here>h</h1><a name='café'></a>");
    site.Serve("http://other.test/x", 200, "<p>no anchors</p>");
    SiteProbe copy = site;
    const auto rows = Crawl(copy, {}, kSite);
    EXPECT_EQ(copy.Requests(kSite + "p.html"), 1);  // its fragments share the one request
    EXPECT_EQ(rows.at(kSite + "p.html#here").cells.verdict.verdictClass, VerdictClass::Ok);
    EXPECT_EQ(rows.at(kSite + "p.html#caf%C3%A9").cells.verdict.verdictClass, VerdictClass::Ok);
    const Verdict& missing = rows.at(kSite + "p.html#missing").cells.verdict;
    EXPECT_EQ(missing.kind, VerdictKind::AnchorNotFound);
    EXPECT_EQ(missing.verdictClass, VerdictClass::Broken);
    EXPECT_NE(missing.detail.find("#missing"), std::string::npos);
    // No element of the start page is called top; in HTML that fragment means the top of the page,
    // so it holds without an anchor.
    EXPECT_EQ(rows.at(kSite + "#top").cells.verdict.verdictClass, VerdictClass::Ok);
    // Outside the scope the fragment is not looked at.
    EXPECT_EQ(rows.at("http://other.test/x#missing").cells.verdict.verdictClass, VerdictClass::Ok);

    CrawlSettings noFragments;
    // With the check off, the same missing anchor leaves the page's own good verdict in place.
    noFragments.checkFragments = false;
    SiteProbe again = site;
    EXPECT_EQ(Crawl(again, std::move(noFragments), kSite).at(kSite + "p.html#missing").cells.verdict.verdictClass,
              VerdictClass::Ok);
}

// The page is read by whichever of its links comes first; a missing anchor of that link is
// that link's verdict, never the page's or its other fragments'.
TEST(SiteCrawlTest, AMissingAnchorStaysWithItsLinkWhicheverLinkReadsThePage)
{
    for (const char* order : {"<a href=p.html#missing>1</a><a href=p.html>2</a><a href=p.html#here>3</a>",
                              "<a href=p.html#here>1</a><a href=p.html#missing>2</a><a href=p.html>3</a>",
                              "<a href=p.html>1</a><a href=p.html#missing>2</a><a href=p.html#here>3</a>"}) {
        for (const int jobs : {1, 8}) {
            // Built anew for each order and job count, so the single request expected below is
            // that of one crawl.
            SiteProbe site;
            site.Serve(kSite, 200, order);
            site.Serve(kSite + "p.html", 200, "<h1 id=here>h</h1>");
            const auto rows = Crawl(site, {}, kSite, jobs);
            EXPECT_EQ(site.Requests(kSite + "p.html"), 1) << order;
            EXPECT_EQ(rows.at(kSite + "p.html").cells.verdict.verdictClass, VerdictClass::Ok) << order << jobs;
            EXPECT_EQ(rows.at(kSite + "p.html#here").cells.verdict.verdictClass, VerdictClass::Ok) << order << jobs;
            EXPECT_EQ(rows.at(kSite + "p.html#missing").cells.verdict.kind, VerdictKind::AnchorNotFound) << order << jobs;
        }
    }
}

TEST(SiteCrawlTest, DepthPagesAndRedirectsBoundWhatIsRead)
{
    SiteProbe site;
    // A chain of pages, each leading to the next, and a redirect inside the scope.
    for (int i = 0; i < 6; ++i)
        site.Serve(kSite + std::to_string(i) + ".html",
                   200, "<a href=" + std::to_string(i + 1) + ".html>next</a><a href=short.html>s</a>");
    // Serve leaves the Location out, so the crawl has only the redirect target of the answer to go
    // on.
    site.Serve(kSite + "short.html", 301, "", kSite + "target.html");
    site.Serve(kSite + "target.html", 200, "<a href=from-target.html>t</a>");
    site.Serve(kSite + "loop.html", 302, "", kSite + "loop.html");
    {
        CrawlSettings settings;
        // The start page has depth 0, so 0.html, 1.html and 2.html are read. The last of these
        // names 3.html, which is checked at depth 3 but not read, and so 4.html stays unknown.
        settings.maxDepth = 2;
        SiteProbe copy = site;
        const auto rows = Crawl(copy, std::move(settings), kSite + "0.html");
        EXPECT_EQ(copy.Requests(kSite + "3.html"), 1);  // found on a page read: checked
        EXPECT_EQ(copy.Requests(kSite + "4.html"), 0);  // on a page not read
        EXPECT_EQ(rows.at(kSite + "short.html").cells.code, "301");  // the link keeps its own answer
        EXPECT_EQ(copy.Requests(kSite + "target.html"), 1);           // and the crawl goes on there
    }
    {
        CrawlSettings settings;
        // The two pages read are 0.html and 1.html. One job keeps the order fixed; with more, the
        // target of short.html could take the second place and 2.html would not be found.
        settings.maxPages = 2;
        SiteProbe copy = site;
        const auto rows = Crawl(copy, std::move(settings), kSite + "0.html", 1);
        EXPECT_EQ(copy.Requests(kSite + "2.html"), 1);
        EXPECT_EQ(copy.Requests(kSite + "3.html"), 0);
    }
    {
        SiteProbe copy = site;
        copy.Serve(kSite, 200, "<a href=loop.html>l</a>");
        const auto rows = Crawl(copy, {}, kSite);
        EXPECT_EQ(copy.Requests(kSite + "loop.html"), 1);  // a redirect to itself ends at once
    }
}

// Redirects (of pages and of robots.txt) go where a browser goes: the Location resolved
// against the URL asked for, never the Redirection cell's text, whose rule is the table's.
TEST(SiteCrawlTest, RedirectsFollowTheLocationAsWritten)
{
    SiteProbe site;
    // A Location that starts with two slashes keeps the scheme and names a host, so it leads to
    // /real-robots.txt on site.test. Treated as a path it would give the doubled address in the
    // last argument, which the test expects not to be requested.
    site.ServeRedirect("http://site.test/robots.txt", "//site.test/real-robots.txt",
                       "http://site.test//site.test/real-robots.txt");
    site.Serve("http://site.test/real-robots.txt", 200, "User-agent: *\nDisallow: /docs/secret\n", "", "text/plain");
    site.Serve(kSite, 200, "<a href=moved.html>m</a><a href=secret.html>s</a>");
    // A Location with only a query keeps the last part of the path, so the page to read is
    // moved.html?page=2, while the cell shows /docs/?page=2. The two are counted apart below to
    // show which one was followed.
    site.ServeRedirect(kSite + "moved.html", "?page=2", kSite + "?page=2");
    site.Serve(kSite + "moved.html?page=2", 200, "");
    const auto rows = Crawl(site, {}, kSite);
    EXPECT_EQ(site.Requests("http://site.test/real-robots.txt"), 1);
    EXPECT_EQ(site.Requests(kSite + "secret.html"), 0);  // the rules came from the right file
    EXPECT_EQ(site.Requests(kSite + "moved.html?page=2"), 1);
    EXPECT_EQ(site.Requests(kSite + "?page=2"), 0);
    EXPECT_EQ(site.Requests("http://site.test//site.test/real-robots.txt"), 0);
    EXPECT_EQ(rows.at(kSite + "moved.html").cells.redirection, kSite + "?page=2");  // the cell keeps the table's rule
}

TEST(SiteCrawlTest, RobotsTxtKeepsPagesUnreadAndSitemapsSeedTheCrawl)
{
    SiteProbe site;
    // The group for Zarvel/2 replaces the one for *, so the ban on the whole site does not apply.
    // Within it the longer Allow opens /docs/private/open although /docs/private is closed. The
    // two broken lines must be passed over, or the Sitemap line after them would be lost.
    site.Serve("http://site.test/robots.txt",
               200, "User-agent: *\nDisallow: /\n\nUser-agent: Zarvel/2\nDisallow: /docs/private\nAllow: "
                     "/docs/private/open\ngarbage line without colon\n\x01\x02:\nSitemap: http://site.test/map.xml\n",
                "", "text/plain");
    site.Serve(kSite, 200, "<a href=private/a.html>p</a><a href=private/open.html>o</a>");
    site.Serve(kSite + "private/open.html", 200, "");
    // No page links to orphan.html, so a request for its child proves that the sitemap's entry was
    // taken as a page to read. The entry on another host lies outside the scope and is not even
    // checked.
    site.Serve("http://site.test/map.xml",
               200, "<?xml version='1.0'?><urlset xmlns='http://www.sitemaps.org/schemas/sitemap/0.9'>"
                     "<url><loc> http://site.test/docs/orphan.html </loc></url>"
                     "<url><loc>http://elsewhere.test/not-ours.html</loc></url></urlset>",
                "", "application/xml");
    site.Serve(kSite + "orphan.html", 200, "<a href=orphan-child.html>c</a>");
    SiteProbe copy = site;
    const auto rows = Crawl(copy, {}, kSite);
    EXPECT_EQ(copy.Requests(kSite + "private/a.html"), 0);
    const Verdict& excluded = rows.at(kSite + "private/a.html").cells.verdict;
    EXPECT_EQ(excluded.kind, VerdictKind::RobotsExcluded);
    // Unknown and not broken: the page was never asked for, so nothing is known about it.
    EXPECT_EQ(excluded.verdictClass, VerdictClass::Unknown);
    EXPECT_EQ(rows.at(kSite + "private/open.html").cells.code, "200");
    EXPECT_EQ(copy.Requests(kSite + "orphan-child.html"), 1);  // the sitemap's page was read
    EXPECT_EQ(copy.Requests("http://elsewhere.test/not-ours.html"), 0);

    CrawlSettings ignore;
    // The page is not served and answers 404; what counts here is only that the request was made.
    ignore.obeyRobots = false;
    SiteProbe again = site;
    (void)Crawl(again, std::move(ignore), kSite);
    EXPECT_EQ(again.Requests(kSite + "private/a.html"), 1);
}

TEST(SiteCrawlTest, PagesThatMakeUpLinksWithoutEndStayWithinTheBudgets)
{
    // Each ?page=N links to the next twenty pages, and on every line after them to the first
    // page again: links without end, and the same link on every page many times.
    SiteProbe site;
    // Page N links to pages 20N+1 to 20N+20: the start page to 1 to 20, page 1 to 21 to 40, page 3
    // to 61 to 80. These ranges do not overlap, so each page read brings twenty new links.
    // Anything outside /docs/, robots.txt included, gets a 404.
    site.Generate([](const std::string& url) -> std::optional<SiteProbe::Page> {
        if (!url.starts_with(kSite))
            return std::nullopt;
        const size_t at = url.find("?page=");
        // The 6 skips the length of ?page= itself; a URL without it is the start page and counts
        // as page 0.
        const long long number = at == std::string::npos ? 0 : std::stoll(url.substr(at + 6));
        std::string body;
        for (long long next = number * 20 + 1; next <= number * 20 + 20; ++next)
            body += "<a href='?page=" + std::to_string(next) + "'>next</a>";
        for (int line = 0; line < 50; ++line)
            body += "\n<a href='?page=1'>first</a>";
        return SiteProbe::Page{200, body, {}, "text/html", {}};
    });
    CrawlSettings settings;
    // The limits are low enough to be reached together. Thirty pages give 600 next links where 400
    // rows are allowed, and even the places of kept links, 399 next links plus 30 times 50 links
    // to page 1, come to 1899 against 1500.
    settings.maxPages = 30;
    settings.maxLinks = 400;
    settings.maxPlaces = 1500;
    CrawlFigures figures;
    const auto rows = Crawl(site, std::move(settings), kSite, 8, &figures);
    EXPECT_EQ(rows.size(), 400u);
    EXPECT_EQ(figures.pagesRead, 30);
    EXPECT_GT(figures.linksLeftOut, 0);
    EXPECT_GT(figures.placesLeftOut, 0);
    size_t places = 0;
    for (const auto& [url, row] : rows)
        places += row.places.size();
    // Equality, not an upper bound: the crawl has to use its budget up before it leaves places
    // out.
    EXPECT_EQ(places, 1500u);
    // Each row once, plus robots.txt and /sitemap.xml (once, though the scope names the port).
    EXPECT_EQ(site.MostRequestsOfOneUrl(), 1);
    // The 400 rows plus robots.txt and /sitemap.xml. Links left out must not be requested, or this
    // sum would be higher.
    EXPECT_EQ(site.AllRequests(), 402);

}

// Links from other sources (and a start page that is not a web page) are rows like any other:
// the limit on links holds for them, and they are checked but never read.
TEST(SiteCrawlTest, GivenLinksCountAgainstTheMostLinks)
{
    SiteProbe site;
    site.Serve(kSite, 200, "<a href=a.html>a</a><a href=b.html>b</a>");
    site.Serve(kSite + "given.html", 200, "<a href=given-child.html>c</a>");
    const std::vector<std::string> given = {kSite + "given.html", "mailto:someone@site.test", "ftp://site.test/file",
                                            "http://other.test/x", "http://other.test/y"};
    const int allLinks = 1 + static_cast<int>(given.size()) + 1 + 2;  // start, given, "not a page", a and b
    // The sum is 1 + 5 + 1 + 2 = 9. A limit of 3 ends among the given links, 6 after the last of
    // them, 7 after the start that is no web page, 8 between a.html and b.html, 9 fits exactly and
    // 10 has room to spare.
    for (const int most : {3, 6, 7, 8, allLinks, allLinks + 1}) {
        SCOPED_TRACE(most);
        CrawlSettings settings;
        settings.maxLinks = most;
        // Built by hand, not through Crawl, because links are added between the two starts. The
        // real start page comes first so that it has a row under the lowest limit too and is read,
        // which is how a.html and b.html come to be counted as left out.
        SiteCrawl crawl(std::move(settings));
        crawl.AddStart(kSite);
        for (const std::string& link : given)
            crawl.AddLink(link);
        crawl.AddStart("not a web page");
        SiteProbe copy = site;
        const CancelFlag stop;
        crawl.Prepare(copy, stop);
        CrawlProbe probe(crawl, copy);
        CrawlRun run(crawl);
        CheckRunEngine engine(probe, {8, 4, false});
        EXPECT_EQ(engine.Run(run), CheckRunEnd::Completed);
        const int rows = std::min(most, allLinks);
        EXPECT_EQ(crawl.Count(), rows);
        EXPECT_EQ(run.Rows().size(), static_cast<size_t>(rows));
        // Each link is either a row or counted as left out: a limit of 3 gives 3 rows and 6 left
        // out.
        EXPECT_EQ(crawl.Figures().linksLeftOut, allLinks - rows);
        EXPECT_EQ(copy.Requests(kSite + "given-child.html"), 0);  // a given link is not read
    }
}

TEST(SiteCrawlTest, AStartPageOutsideTheScopeIsReadAndNothingElseOutsideIt)
{
    // The scope names http:// while the site is https://.
    const std::string secure = "https://site.test/docs/";
    SiteProbe site;
    site.Serve(secure, 200, "<a href=a.html>a</a><a href=" + kSite + "b.html>b</a>");
    site.Serve(secure + "a.html", 200, "<a href=a-child.html>c</a>");
    site.Serve(kSite + "b.html", 200, "<a href=b-child.html>c</a>");
    std::string error;
    CrawlSettings settings;
    settings.scope = *LinkScope::FromPrefixes({kSite}, error);
    CrawlFigures figures;
    const auto rows = Crawl(site, std::move(settings), secure, 8, &figures);
    EXPECT_EQ(site.Requests(secure + "a.html"), 1);       // checked
    EXPECT_EQ(site.Requests(secure + "a-child.html"), 0);  // but not read
    // In scope, so b.html is read although the page that links to it lies outside.
    EXPECT_EQ(site.Requests(kSite + "b-child.html"), 1);
    ASSERT_EQ(figures.notes.size(), 1u);
    EXPECT_NE(figures.notes[0].find("start page " + secure + " lies outside the scope"), std::string::npos)
        << figures.notes[0];
}

struct RobotsCase {
    const char* path;
    bool allowed;
};

TEST(RobotsTxtTest, LongestRuleWinsAndAllowWinsATie)
{
    // Two User-agent lines in a row open one group, so the rules after them apply to zarvel, while
    // the ban for another agent does not. The byte-order mark must not spoil the first line, and
    // the delay and the comment must not end the group.
    const RobotsRules rules = RobotsRules::Parse(
        "\xEF\xBB\xBFuser-agent: other\nDisallow: /\n"
        "User-agent: *\nUser-agent: zarvel\n"
        "Disallow: /a\nAllow: /a/b\nDisallow: /*.pdf$\nAllow: /same\nDisallow: /same\n"
        "Disallow: /q?x=*\nCrawl-delay: 2.5\n# comment: here\nDisallow: /%7Euser\n",
        "zarvel");
    // For /a/b/c the Allow of /a/b is longer than the Disallow of /a and wins. The $ ties .pdf to
    // the end, so a query after it frees the path. Rule and path write the escape as %7E and %7e,
    // which have to compare equal.
    const RobotsCase cases[] = {
        {"/", true},           {"/a", false},         {"/abc", false},      {"/a/b/c", true},
        {"/x/file.pdf", false}, {"/x/file.pdf?v", true}, {"/same", true},   {"/q?x=1", false},
        {"/q?y=1", true},      {"/robots.txt", true}, {"/%7euser/x", false},
    };
    for (const RobotsCase& c : cases)
        EXPECT_EQ(rules.Allows(c.path), c.allowed) << c.path;
    // The delay is given in seconds and may have a fraction: 2.5 becomes 2500 ms.
    EXPECT_EQ(rules.CrawlDelay(), std::chrono::milliseconds(2500));
    EXPECT_FALSE(RobotsRules::DisallowAll().Allows("/"));
    // A pattern of many stars against a long path still ends at once.
    const RobotsRules stars = RobotsRules::Parse("User-agent: *\nDisallow: /" + std::string(4000, '*') + "x$\n", "zarvel");
    // The path has no x, so the pattern cannot match and the path stays allowed. Trying each way
    // to share out the letters among the stars would take practically forever.
    EXPECT_TRUE(stars.Allows("/" + std::string(8000, 'a')));
}

std::string Gzipped(const std::string& text)
{
    return testing::Gzipped(text, 1);
}

TEST(SitemapReaderTest, ReadsUrlSetsAndIndexesAndRefusesWhatCouldHurt)
{
    // Three entries but two locations: the one without content is dropped. The blanks and the line
    // break around the first address are trimmed, and inside CDATA the & of the second needs no
    // escape.
    const std::string urlset =
        "<?xml version='1.0' encoding='UTF-8'?><urlset xmlns='http://www.sitemaps.org/schemas/sitemap/0.9'>"
        "<url><loc>\n http://a.test/1 </loc><lastmod>2024-01-01</lastmod></url>"
        "<url><loc><![CDATA[http://a.test/2?x=1&y=2]]></loc></url><url><loc/></url></urlset>";
    // ReadSitemap gets bytes and no file name, so it has to tell the gzipped form from the plain
    // one by content and return the same result.
    for (const std::string& bytes : {urlset, Gzipped(urlset)}) {
        const SitemapRead read = ReadSitemap(bytes);
        EXPECT_EQ(read.kind, SitemapKind::UrlSet);
        EXPECT_EQ(read.locations, (std::vector<std::string>{"http://a.test/1", "http://a.test/2?x=1&y=2"}));
    }
    // An index is accepted without its namespace. Its entry is only returned as a location;
    // fetching that file is left to the caller.
    const SitemapRead index =
        ReadSitemap("<sitemapindex><sitemap><loc>http://a.test/s.xml.gz</loc></sitemap></sitemapindex>");
    EXPECT_EQ(index.kind, SitemapKind::Index);
    EXPECT_EQ(index.locations.size(), 1u);

    // Entities that expand into each other, a DTD that names a local file, another kind of
    // document, no bytes, and a gzip signature without gzip data behind it. They must come back as
    // Unreadable, not as an empty set of links.
    const char* refused[] = {
        "<?xml version='1.0'?><!DOCTYPE u [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;'>]>"
        "<urlset><url><loc>&b;</loc></url></urlset>",
        "<?xml version='1.0'?><!DOCTYPE u SYSTEM 'file:///etc/passwd'><urlset><url><loc>x</loc></url></urlset>",
        "<html><body>not a sitemap</body></html>",
        "",
        "\x1f\x8b not gzip at all",
    };
    for (const char* bytes : refused)
        EXPECT_EQ(ReadSitemap(bytes).kind, SitemapKind::Unreadable) << bytes;
    // The same DTD in UTF-16, where a search for its bytes finds nothing.
    std::string utf16 = "\xFF\xFE";
    // Putting a zero byte after each ASCII character gives little-endian UTF-16, which the mark FF
    // FE announces. The zero bytes would also end a C string early, so this case cannot stand in
    // the list above.
    for (const char c : std::string_view("<?xml version='1.0' encoding='UTF-16'?><!DOCTYPE u [<!ENTITY a 'x'>]>"
                                         "<urlset><url><loc>&a;</loc></url></urlset>"))
        utf16 += {c, '\0'};
    EXPECT_EQ(ReadSitemap(utf16).kind, SitemapKind::Unreadable);

    // A gzip bomb: 64 MiB of blanks in a small file stops at the limit, unread.
    std::string bomb = "<urlset>" + std::string(size_t{64} << 20, ' ');
    const std::string compressed = Gzipped(bomb);
    // Gives back most of the 64 MiB before the reader unpacks the data again; clear alone keeps
    // the memory.
    bomb.clear();
    bomb.shrink_to_fit();
    // Shows that the small file itself is far below the limit, so the refusal that follows comes
    // from the unpacked size.
    ASSERT_LT(compressed.size(), size_t{1} << 20);
    const SitemapRead exploded = ReadSitemap(compressed);
    EXPECT_EQ(exploded.kind, SitemapKind::Unreadable);
    EXPECT_NE(exploded.problem.find("50 MiB"), std::string::npos);
}

}  // namespace
}  // namespace zarvel
