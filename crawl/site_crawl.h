#pragma once
// A whole-site check: the crawl hands the run engine every link it finds, starting at the
// start pages (and the site's sitemaps), and reads each page inside the scope with the same
// request that checks it, breadth first. Each distinct link is one row, checked once,
// however many pages hold it; the row keeps every place it was found.
//
// Threads: the engine's coordinator calls NextRow, DecidedWithoutProbe, RowFinished and
// RowsMayStillCome; the engine's workers reach the crawl through CrawlProbe (a page that
// arrived, the wait a robots.txt asks for). One mutex guards the crawl's state.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "check/check_run_engine.h"
#include "crawl/robots_txt.h"
#include "net/link_scope.h"
#include "probe/link_probe.h"
#include "table/row_record.h"

namespace zarvel {

inline constexpr int kDefaultCrawlMostPages = 10000;
inline constexpr std::size_t kCrawlPageMostBytes = std::size_t{8} << 20;
// Links beyond this many are left out of one crawl (a page can make up links without end).
inline constexpr int kCrawlMostLinks = 200000;
// Places (page, line, text) beyond this many are not kept: pages that repeat the same links
// without end would otherwise grow the crawl's memory with every page read.
inline constexpr int kCrawlMostPlaces = 1000000;
// A Crawl-delay longer than this is held to it.
inline constexpr std::chrono::seconds kMostCrawlDelay{30};
inline constexpr int kMostSitemaps = 1000;
// The crawler's name in robots.txt.
inline constexpr std::string_view kRobotsAgent = "zarvel";

struct CrawlSettings {
    LinkScope scope;          // empty: the first start page's site and folder
    int maxDepth = -1;        // pages this many links away from a start page are still read; -1: no limit
    int maxPages = kDefaultCrawlMostPages;
    std::size_t maxPageBytes = kCrawlPageMostBytes;
    bool checkFragments = true;
    bool obeyRobots = true;
    bool readSitemaps = true;
    std::vector<std::string> sitemaps;  // given by the user, besides robots.txt's and /sitemap.xml
    int maxLinks = kCrawlMostLinks;
    int maxPlaces = kCrawlMostPlaces;
};

// What a crawl did, for its summary.
struct CrawlFigures {
    int pagesRead = 0;
    int links = 0;
    int linksLeftOut = 0;   // beyond the most links
    int placesLeftOut = 0;  // beyond the most places
    int robotsExcluded = 0;
    int sitemapsRead = 0;
    std::vector<std::string> notes;  // sitemaps or robots.txt that could not be read, and why
};

class SiteCrawl {
public:
    explicit SiteCrawl(CrawlSettings settings);
    ~SiteCrawl();
    SiteCrawl(const SiteCrawl&) = delete;
    SiteCrawl& operator=(const SiteCrawl&) = delete;

    // A link from another source: a row of its own, checked but not read for links (left out,
    // as any row, beyond the most links).
    void AddLink(std::string_view url);
    // A page to start from (depth 0): checked and read.
    void AddStart(std::string_view url);
    // Before the run: the robots.txt of each start page's site and the sitemaps it names,
    // /sitemap.xml and the sitemaps given; their pages join the crawl at depth 1.
    void Prepare(LinkProbe& probe, const CancelFlag& stop);

    // The engine's side (coordinator thread), in the terms of CheckRunCallbacks.
    [[nodiscard]] std::optional<RowToCheck> NextRow();
    [[nodiscard]] bool RowsMayStillCome();
    [[nodiscard]] std::optional<RowStatusCells> DecidedWithoutProbe(const RowToCheck& row);
    // Adds what the crawl knows to a row's cells: a missing anchor, a page read only in part.
    void RowFinished(int row, RowStatusCells& cells);

    // The rows so far (any thread).
    [[nodiscard]] int Count() const;
    [[nodiscard]] std::string Url(int row) const;
    [[nodiscard]] std::vector<LinkPlace> Places(int row) const;
    [[nodiscard]] int FirstEarlierRowOfHost(int row) const;
    // Whether the row's URL is a page inside the scope: requested whenever it comes, since
    // its answer (and its links, when read) decide other rows.
    [[nodiscard]] bool ReadsForLinks(int row) const;
    [[nodiscard]] CrawlFigures Figures() const;
    [[nodiscard]] const LinkScope& Scope() const { return m_settings.scope; }

    // The workers' side, through CrawlProbe.
    [[nodiscard]] std::size_t BodyWanted(std::string_view url) const;  // 0: the page is not read
    // `location`: a redirect answer's Location as the server wrote it; resolved here.
    void PageArrived(std::string_view url, int code, const std::string& location, PageBody& page);
    // Waits (or returns at a stop) until a request to the URL's host fits its Crawl-delay.
    void WaitForTurn(std::string_view url, const CancelFlag& stop);

private:
    struct Place {
        int page = -1;  // index into m_pages
        int line = 0;
        std::string text;
    };
    struct Row {
        std::string url;
        int page = -1;  // the page inside the scope that the URL names, or -1
        std::vector<Place> places;
    };
    enum class PageState { Waiting, Reading, Done };
    struct Page {
        std::string key;  // the URL without fragment
        int depth = 0;
        int fetchRow = -1;  // the row whose check reads it
        PageState state = PageState::Waiting;
        bool read = false;      // its body is read for links (in budget, allowed, in depth)
        bool arrived = false;   // its body came and was read
        bool robotsExcluded = false;
        bool cut = false;
        std::vector<std::string> anchors;
        std::optional<RowStatusCells> cells;  // the fetch row's, for rows of the same page
        std::vector<int> waitingRows;         // rows with a fragment of this page
    };
    struct HostTurn {
        std::chrono::milliseconds delay{0};
        std::chrono::steady_clock::time_point next{};
    };

    enum class RowKind {
        StartPage,  // read for links wherever it lies
        FoundLink,  // found on a page or in a sitemap: read when it lies inside the scope
        GivenLink,  // from another source: checked, never read
    };
    int AddRowLocked(const std::string& url, int depth, RowKind kind);
    int PageOfLocked(const std::string& url, int depth);
    const RobotsRules* RobotsOfLocked(const std::string& origin) const;
    void FetchRobots(const std::string& origin, LinkProbe& probe, const CancelFlag& stop);
    void ReadSitemaps(std::vector<std::string> sitemaps, LinkProbe& probe, const CancelFlag& stop);
    [[nodiscard]] bool MayHandOutLocked(const Page& page) const;
    [[nodiscard]] std::optional<Verdict> RowVerdictLocked(int row, const RowStatusCells& cells) const;
    void ReleaseWaitingLocked(Page& page);

    CrawlSettings m_settings;
    mutable std::mutex m_mutex;
    std::vector<Row> m_rows;
    std::unordered_map<std::string, int> m_rowOfUrl;
    std::vector<Page> m_pages;
    std::unordered_map<std::string, int> m_pageOfKey;
    std::unordered_map<std::string, int> m_firstRowOfHost;
    std::vector<int> m_firstEarlierOfHost;  // per row
    std::map<long long, int> m_ready;        // rows to hand out: (order, row)
    long long m_nextOrder = 0;
    std::map<int, int> m_unfinishedPagesByDepth;  // read pages not finished, by depth
    int m_places = 0;
    int m_pagesInFlight = 0;
    int m_pagesReadBudgetUsed = 0;
    std::unordered_map<std::string, RobotsRules> m_robots;  // by origin
    std::unordered_map<std::string, HostTurn> m_turns;      // by origin, hosts with a Crawl-delay
    CrawlFigures m_figures;
};

// The probes of a crawl's run: the given probe, with each page inside the scope read for
// links by the request that checks it, and a robots.txt's Crawl-delay kept.
class CrawlProbe final : public LinkProbe {
public:
    CrawlProbe(SiteCrawl& crawl, LinkProbe& inner) : m_crawl(crawl), m_inner(inner) {}

    [[nodiscard]] std::optional<HostEvidence> ProbeHost(std::string_view url, const CancelFlag& stop) override
    {
        return m_inner.ProbeHost(url, stop);
    }
    [[nodiscard]] std::optional<StatusAnswer> ProbeStatus(std::string_view url, const CancelFlag& stop) override
    {
        return Probe(url, stop, false);
    }
    [[nodiscard]] std::optional<StatusAnswer> ProbeStatusAndPage(std::string_view url, const CancelFlag& stop) override
    {
        return Probe(url, stop, true);
    }
    [[nodiscard]] std::string GetReasonPhrase(int code) override { return m_inner.GetReasonPhrase(code); }
    void Cancel() override { m_inner.Cancel(); }
    [[nodiscard]] bool IsCancelled() const override { return m_inner.IsCancelled(); }

private:
    std::optional<StatusAnswer> Probe(std::string_view url, const CancelFlag& stop, bool pageStart);

    SiteCrawl& m_crawl;
    LinkProbe& m_inner;
};

}  // namespace zarvel
