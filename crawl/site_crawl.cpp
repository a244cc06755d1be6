/*
 * Crawls a site for the run engine: links become numbered rows, and page rows whose URLs differ
 * only in the fragment share one page record. AddStart and AddLink come first, then Prepare, which
 * fetches robots.txt and sitemaps for the start pages known by then. During the run NextRow hands
 * out rows, DecidedWithoutProbe answers those that need no request, CrawlProbe sends the rest and
 * passes bodies to PageArrived, whose links become new rows, and RowFinished closes a page and
 * frees the rows waiting on it. Methods ending in Locked expect m_mutex to be held; requests and
 * parsing run without it.
 */
#include "crawl/site_crawl.h"

#include <algorithm>
#include <thread>

#include "crawl/html_links.h"
#include "crawl/sitemap_reader.h"
#include "net/url_resolver.h"
#include "net/url_text.h"
#include "platform/document_charset.h"
#include "platform/text.h"

namespace zarvel {

namespace {

using Clock = std::chrono::steady_clock;

// The "8 MiB" here and in RowFinished's evidence is plain text, not computed, so it has to change
// together with kCrawlPageMostBytes.
constexpr std::string_view kPageCut = " · page read up to 8 MiB 页面只读取前8 MiB";
constexpr int kMostDocumentRedirects = 5;

// What a redirect answer tells a browser to go to, to be resolved against the URL asked for:
// the Location as the server wrote it, not the Redirection cell's text (whose rule for
// relative targets is the table's, not a browser's). A probe that reports no Location gives
// the cell's target, absolute already.
const std::string& LocationToFollow(const StatusAnswer& answer)
{
    // The result refers into the answer, which must therefore outlive its use.
    return answer.evidence.location.empty() ? answer.redirect : answer.evidence.location;
}

// A robots.txt or a sitemap, following a few redirects: the final code and body.
struct FetchedDocument {
    int code = -1;
    PageBody body;
};

// Follows redirects itself, one probe per hop. Hops 0 to 5 allow six requests, so five redirects
// are followed; a sixth ends the loop and the caller gets its 3xx code, which neither FetchRobots
// nor ReadSitemaps takes for a document. A probe without an answer gives -1.
FetchedDocument FetchDocument(LinkProbe& probe, std::string url, std::size_t maxBytes, const CancelFlag& stop)
{
    FetchedDocument document;
    for (int hop = 0; hop <= kMostDocumentRedirects; ++hop) {
        // Each hop starts with a fresh body, so nothing of a redirect's own answer is left in the
        // final document. onlyHtml is off because robots.txt and sitemaps are not HTML.
        document.body = PageBody{};
        document.body.maxBytes = maxBytes;
        document.body.onlyHtml = false;
        const std::optional<StatusAnswer> answer = probe.ProbeStatusAndBody(url, stop, document.body, false);
        document.code = answer ? answer->code : -1;
        if (!answer || document.code < 300 || document.code >= 400)
            return document;
        std::optional<std::string> target = ResolveReference(url, LocationToFollow(*answer));
        if (!target)
            return document;
        url = std::move(*target);
    }
    return document;
}

bool LooksLikeHtml(const PageBody& page)
{
    // A missing type counts as HTML. "Text/HTML; charset=utf-8" and "application/xhtml+xml" both
    // match after lowering; "application/pdf" does not.
    const std::string type = AsciiLowerCopy(page.contentType);
    return type.empty() || type.find("html") != std::string::npos;
}

std::string PathAndQuery(std::string_view url)
{
    const std::string_view rest = WithoutFragment(url);
    const size_t scheme = rest.find("://");
    if (scheme == std::string_view::npos)
        return "/";
    // The search starts behind "://" so that its slashes are not taken for the path. host/a?b
    // gives "/a?b", host?x=1 gives "/?x=1" and a bare host gives "/".
    const size_t slash = rest.find_first_of("/?", scheme + 3);
    if (slash == std::string_view::npos)
        return "/";
    std::string path(rest.substr(slash));
    if (path.starts_with('?'))
        path.insert(0, "/");
    return path;
}

}  // namespace

SiteCrawl::SiteCrawl(CrawlSettings settings) : m_settings(std::move(settings)) {}

SiteCrawl::~SiteCrawl() = default;

// A row new from here has no page, so NextRow hands it out without regard to depth or the page
// budget, and no robots.txt rule is asked about it.
void SiteCrawl::AddLink(std::string_view url)
{
    const std::lock_guard lock(m_mutex);
    (void)AddRowLocked(std::string(url), 0, RowKind::GivenLink);
}

void SiteCrawl::AddStart(std::string_view url)
{
    const std::optional<std::string> resolved = ResolveReference(url, "");
    if (!resolved) {
        AddLink(url);  // not a web page: checked (and failed) as given
        return;
    }
    // Locked only now, because AddLink above takes the same mutex, which is not recursive.
    const std::lock_guard lock(m_mutex);
    // With no scope given, the first start page that resolves fixes it, and later start pages are
    // measured against that one.
    if (m_settings.scope.IsEmpty())
        m_settings.scope = LinkScope::FromStartUrl(*resolved);
    else if (!m_settings.scope.Contains(*resolved))
        m_figures.notes.push_back("start page " + *resolved + " lies outside the scope: it is read, and after it "
                                  "only pages inside the scope");
    (void)AddRowLocked(*resolved, 0, RowKind::StartPage);
}

// The row of a URL (a new one when it is new), with its page when it is read for links. Every
// row of the crawl comes from here, so the limit on links holds for all of them.
int SiteCrawl::AddRowLocked(const std::string& url, int depth, RowKind kind)
{
    // Looked up before the limit is tested, so a known URL still gets its row when the crawl is
    // full; a new URL then gets -1, which callers must check before indexing.
    if (const auto found = m_rowOfUrl.find(url); found != m_rowOfUrl.end()) {
        const int row = found->second;
        // A URL that already has a row without a page, such as a given link, gains its page when
        // it is also named as a start page.
        if (kind == RowKind::StartPage && m_rows[static_cast<size_t>(row)].page < 0)
            m_rows[static_cast<size_t>(row)].page = PageOfLocked(url, depth);
        return row;
    }
    if (static_cast<int>(m_rows.size()) >= m_settings.maxLinks) {
        ++m_figures.linksLeftOut;
        return -1;
    }
    const int row = static_cast<int>(m_rows.size());
    int page = -1;
    if (kind == RowKind::StartPage || (kind == RowKind::FoundLink && m_settings.scope.Contains(url)))
        page = PageOfLocked(url, depth);
    m_rows.push_back({url, page, {}});
    m_rowOfUrl.emplace(url, row);
    const std::string hostKey = SameHostKey(url);
    const auto [first, added] = m_firstRowOfHost.emplace(hostKey, row);
    // Each later row of a host points to the host's first row, not to the one just before it: rows
    // 0, 3 and 7 of one host store -1, 0 and 0. A URL without a host key stores -1, so such rows
    // are not tied together.
    m_firstEarlierOfHost.push_back(added || hostKey.empty() ? -1 : first->second);
    m_ready.emplace(m_nextOrder++, row);
    ++m_figures.links;
    return row;
}

// Finds or makes the page for a URL without its fragment, so "/p#a" and "/p#b" are two rows of one
// page. A known page keeps the depth it was first given.
int SiteCrawl::PageOfLocked(const std::string& url, int depth)
{
    std::string key(WithoutFragment(url));
    if (const auto found = m_pageOfKey.find(key); found != m_pageOfKey.end())
        return found->second;
    const int page = static_cast<int>(m_pages.size());
    Page record;
    record.key = key;
    record.depth = depth;
    m_pages.push_back(std::move(record));
    m_pageOfKey.emplace(std::move(key), page);
    // Counts the page as open at its depth until RowFinished takes it off again; MayHandOutLocked
    // relies on the two staying in balance.
    ++m_unfinishedPagesByDepth[depth];
    return page;
}

// Null means that no robots.txt was fetched for this origin, which DecidedWithoutProbe treats as
// allowed. The pointer is to be used under the same lock.
const RobotsRules* SiteCrawl::RobotsOfLocked(const std::string& origin) const
{
    const auto found = m_robots.find(origin);
    return found != m_robots.end() ? &found->second : nullptr;
}

void SiteCrawl::FetchRobots(const std::string& origin, LinkProbe& probe, const CancelFlag& stop)
{
    {
        const std::lock_guard lock(m_mutex);
        if (origin.empty() || m_robots.contains(origin))
            return;
    }
    // Fetched with the lock released, so a slow server does not hold up other users of the crawl's
    // state.
    const FetchedDocument robots = FetchDocument(probe, origin + "/robots.txt", kRobotsTxtMostBytes, stop);
    RobotsRules rules;
    if (robots.code >= 200 && robots.code < 300) {
        rules = RobotsRules::Parse(robots.body.bytes, kRobotsAgent);
    } else if (robots.code >= 500) {
        // A server failing to say what it allows allows nothing, for now.
        rules = RobotsRules::DisallowAll();
    }
    // No robots.txt (4xx), or no answer at all: every page is read; the pages themselves then
    // show what is wrong with the server.
    const std::lock_guard lock(m_mutex);
    // Read before the rules are moved away below. A Crawl-delay of 120 seconds becomes 30, and an
    // origin without a positive delay gets no entry in m_turns, so WaitForTurn lets it pass at
    // once.
    if (const std::optional<std::chrono::milliseconds> delay = rules.CrawlDelay(); delay && delay->count() > 0)
        m_turns[origin].delay = std::min<std::chrono::milliseconds>(*delay, kMostCrawlDelay);
    m_robots.emplace(origin, std::move(rules));
}

// Call it after the start pages are added: the origins come from the pages known now and from the
// scope's prefixes. Another origin gets no robots.txt read later in the run.
void SiteCrawl::Prepare(LinkProbe& probe, const CancelFlag& stop)
{
    std::vector<std::string> origins;
    {
        const std::lock_guard lock(m_mutex);
        for (const Page& page : m_pages)
            origins.push_back(OriginOf(page.key));
        for (const std::string& prefix : m_settings.scope.Describe())
            origins.push_back(OriginOf(prefix));
    }
    // Sorted so that unique can drop the repeats: many start pages on one site cost a single
    // robots.txt request.
    std::sort(origins.begin(), origins.end());
    origins.erase(std::unique(origins.begin(), origins.end()), origins.end());
    // The user's own sitemaps go first, so they are read before the limit of kMostSitemaps can be
    // used up by the others.
    std::vector<std::string> sitemaps = m_settings.sitemaps;
    for (const std::string& origin : origins) {
        if (origin.empty() || stop.IsRaised())
            continue;
        // Also fetched when robots.txt is not obeyed but sitemaps are read, for the sitemaps it
        // names. Its Crawl-delay is then kept as well.
        if (m_settings.obeyRobots || m_settings.readSitemaps)
            FetchRobots(origin, probe, stop);
        if (!m_settings.readSitemaps)
            continue;
        const std::lock_guard lock(m_mutex);
        if (const RobotsRules* rules = RobotsOfLocked(origin))
            for (const std::string& sitemap : rules->Sitemaps())
                sitemaps.push_back(sitemap);
        sitemaps.push_back(origin + "/sitemap.xml");
    }
    if (m_settings.readSitemaps)
        ReadSitemaps(std::move(sitemaps), probe, stop);
}

// Works through the list as a queue that sitemap indexes add to while it runs. The list of URLs
// already seen ends loops between indexes, and the limit counts each fetch, failed ones included.
void SiteCrawl::ReadSitemaps(std::vector<std::string> sitemaps, LinkProbe& probe, const CancelFlag& stop)
{
    std::vector<std::string> seen;
    int read = 0;
    for (size_t next = 0; next < sitemaps.size() && read < kMostSitemaps && !stop.IsRaised(); ++next) {
        // A copy, because pushing an index's entries below can move the vector's strings.
        const std::string url = sitemaps[next];
        if (std::find(seen.begin(), seen.end(), url) != seen.end())
            continue;
        seen.push_back(url);
        ++read;
        const FetchedDocument document = FetchDocument(probe, url, kSitemapMostBytes, stop);
        // A failed fetch is noted just for sitemaps the user gave; /sitemap.xml is a guess, and
        // its absence is no news.
        const bool given = std::find(m_settings.sitemaps.begin(), m_settings.sitemaps.end(), url) !=
                           m_settings.sitemaps.end();
        if (document.code != 200 || !document.body.read) {
            if (given) {
                const std::lock_guard lock(m_mutex);
                m_figures.notes.push_back("sitemap " + url + ": no page (HTTP " + std::to_string(document.code) + ")");
            }
            continue;
        }
        // A sitemap cut at the size limit is rejected whole instead of being parsed up to the cut.
        SitemapRead sitemap = document.body.cut ? SitemapRead{SitemapKind::Unreadable, {}, "larger than 50 MiB"}
                                                : ReadSitemap(document.body.bytes);
        const std::lock_guard lock(m_mutex);
        // A problem does not by itself end the work: unless the kind is Unreadable, the locations
        // that were found are still used.
        if (!sitemap.problem.empty())
            m_figures.notes.push_back("sitemap " + url + ": " + sitemap.problem);
        if (sitemap.kind == SitemapKind::Unreadable)
            continue;
        ++m_figures.sitemapsRead;
        for (const std::string& location : sitemap.locations) {
            const std::optional<std::string> resolved = ResolveReference(url, location);
            if (!resolved)
                continue;
            // An index's entries are more sitemaps and join the queue; other locations are pages
            // at depth 1, so a maximum depth of 0 leaves them out.
            if (sitemap.kind == SitemapKind::Index) {
                sitemaps.push_back(*resolved);
            } else if (m_settings.maxDepth != 0 && m_settings.scope.Contains(*resolved)) {
                (void)AddRowLocked(std::string(WithoutFragment(*resolved)), 1, RowKind::FoundLink);
            }
        }
    }
}

bool SiteCrawl::MayHandOutLocked(const Page& page) const
{
    // Without a depth limit, no decision depends on a page's exact depth, so pages need not wait
    // for each other.
    if (m_settings.maxDepth < 0)
        return true;
    // Level by level: a page waits until every page nearer the start is read, so its depth is
    // the length of its shortest way from a start page.
    const auto lowest = std::find_if(m_unfinishedPagesByDepth.begin(), m_unfinishedPagesByDepth.end(),
                                     [](const auto& entry) { return entry.second > 0; });
    // With open pages {0: 0, 1: 2, 2: 5} the lowest open depth is 1: a page at depth 1 may go, one
    // at depth 2 waits. Finished depths stay in the map with a count of 0, hence the search for a
    // positive one.
    return lowest == m_unfinishedPagesByDepth.end() || lowest->first >= page.depth;
}

// Takes the first ready row that may go now. No row does not mean the crawl is over: the ready
// ones may be held back by depth, or pages in flight may still bring links, which RowsMayStillCome
// tells apart.
std::optional<RowToCheck> SiteCrawl::NextRow()
{
    const std::lock_guard lock(m_mutex);
    for (auto it = m_ready.begin(); it != m_ready.end();) {
        const int row = it->second;
        const Row& record = m_rows[static_cast<size_t>(row)];
        if (record.page >= 0) {
            Page& page = m_pages[static_cast<size_t>(record.page)];
            // The first row handed out for a page becomes its fetch row, the one whose check
            // settles the page for its other rows.
            if (page.fetchRow < 0) {
                if (!MayHandOutLocked(page)) {
                    ++it;
                    continue;
                }
                page.fetchRow = row;
                page.state = PageState::Reading;
                ++m_pagesInFlight;
                // A page too deep or beyond the budget is still checked, but its body is not read.
                // The budget is taken here, not on arrival, so pages in flight together cannot
                // overrun it.
                const bool deepEnough = m_settings.maxDepth < 0 || page.depth <= m_settings.maxDepth;
                page.read = deepEnough && m_pagesReadBudgetUsed < m_settings.maxPages;
                if (page.read)
                    ++m_pagesReadBudgetUsed;
            } else if (page.fetchRow != row && page.state != PageState::Done) {
                // Another link of the same page: decided by that page's answer once it came.
                page.waitingRows.push_back(row);
                it = m_ready.erase(it);
                continue;
            }
        }
        m_ready.erase(it);
        RowToCheck next;
        next.row = row;
        next.url = record.url;
        next.sameHostRow = m_firstEarlierOfHost[static_cast<size_t>(row)];
        return next;
    }
    return std::nullopt;
}

bool SiteCrawl::RowsMayStillCome()
{
    const std::lock_guard lock(m_mutex);
    // Rows parked in waitingRows are in neither count themselves, but their page is still in
    // flight, so they are covered by the first test.
    return m_pagesInFlight > 0 || !m_ready.empty();
}

// No value means that the row keeps the verdict it has. A fragment is judged only when the page's
// body arrived and the status is 200, since otherwise there are no anchors to compare with.
std::optional<Verdict> SiteCrawl::RowVerdictLocked(int row, const RowStatusCells& cells) const
{
    const Row& record = m_rows[static_cast<size_t>(row)];
    if (record.page < 0)
        return std::nullopt;
    const Page& page = m_pages[static_cast<size_t>(record.page)];
    if (page.robotsExcluded)
        return RobotsExcludedVerdict();
    const std::optional<std::string_view> fragment = FragmentOf(record.url);
    if (!m_settings.checkFragments || !fragment || fragment->empty() || !page.arrived || cells.statusCode != 200)
        return std::nullopt;
    if (FragmentMatchesAnchor(*fragment, page.anchors))
        return std::nullopt;
    return AnchorNotFoundVerdict(*fragment);
}

// A value here replaces the request; no value sends the row to the probe. A row that is not its
// page's fetch row gets a copy of the page's cells, with the verdict worked out anew for its own
// fragment.
std::optional<RowStatusCells> SiteCrawl::DecidedWithoutProbe(const RowToCheck& toCheck)
{
    const int row = toCheck.row;
    std::string origin;
    {
        const std::lock_guard lock(m_mutex);
        const Row& record = m_rows[static_cast<size_t>(row)];
        if (record.page < 0)
            return std::nullopt;
        Page& page = m_pages[static_cast<size_t>(record.page)];
        if (page.fetchRow != row) {
            // A fragment of a page already checked: that page's answer, and its anchors.
            if (!page.cells)
                return std::nullopt;  // the page's check was cut short: checked on its own
            RowStatusCells cells = *page.cells;
            if (std::optional<Verdict> verdict = RowVerdictLocked(row, cells))
                cells.verdict = std::move(*verdict);
            return cells;
        }
        if (!m_settings.obeyRobots)
            return std::nullopt;
        origin = OriginOf(page.key);
        const RobotsRules* rules = RobotsOfLocked(origin);
        if (rules == nullptr || rules->Allows(PathAndQuery(page.key)))
            return std::nullopt;
        // NextRow has already counted this page as in flight, so the row needs its RowFinished
        // like a probed one; without it the rows waiting for the page would not be released.
        page.robotsExcluded = true;
        page.read = false;
        ++m_figures.robotsExcluded;
        RowStatusCells cells;
        cells.verdict = RobotsExcludedVerdict();
        cells.checkedAt = CheckTimeNow();
        return cells;
    }
}

// Acts on the fetch row alone; other rows return unchanged, having their answer already. The order
// matters: the note on a cut page goes in first so that the page's other links share it, then the
// cells are stored, and last comes this row's own fragment verdict.
void SiteCrawl::RowFinished(int row, RowStatusCells& cells)
{
    const std::lock_guard lock(m_mutex);
    const Row& record = m_rows[static_cast<size_t>(row)];
    if (record.page < 0)
        return;
    Page& page = m_pages[static_cast<size_t>(record.page)];
    if (page.fetchRow != row)
        return;
    if (page.cut) {
        cells.verdict.detail += kPageCut;
        cells.verdict.evidence.push_back("page larger than the 8 MiB read");
    }
    // The page's own answer, for its other links: the fetching link may carry a fragment, and
    // an anchor missing for it says nothing about the page or its other fragments.
    page.cells = cells;
    if (std::optional<Verdict> verdict = RowVerdictLocked(row, cells))
        cells.verdict = std::move(*verdict);
    page.state = PageState::Done;
    --m_pagesInFlight;
    --m_unfinishedPagesByDepth[page.depth];
    ReleaseWaitingLocked(page);
}

// Ordinary orders count up from 0, so the large negative offset puts released rows ahead: with
// m_nextOrder at 57 the key is -999999943. Using the running counter keeps the keys distinct and
// the rows in the order they waited.
void SiteCrawl::ReleaseWaitingLocked(Page& page)
{
    // Released rows keep their place among the rest: before anything found later.
    for (const int row : page.waitingRows)
        m_ready.emplace(-1'000'000'000LL + m_nextOrder++, row);
    page.waitingRows.clear();
}

int SiteCrawl::Count() const
{
    const std::lock_guard lock(m_mutex);
    return static_cast<int>(m_rows.size());
}

std::string SiteCrawl::Url(int row) const
{
    const std::lock_guard lock(m_mutex);
    return m_rows.at(static_cast<size_t>(row)).url;
}

std::vector<LinkPlace> SiteCrawl::Places(int row) const
{
    const std::lock_guard lock(m_mutex);
    std::vector<LinkPlace> places;
    // Places store a page's index, which is turned into its URL without fragment here.
    for (const Place& place : m_rows.at(static_cast<size_t>(row)).places)
        places.push_back({m_pages[static_cast<size_t>(place.page)].key, place.line, place.text});
    return places;
}

int SiteCrawl::FirstEarlierRowOfHost(int row) const
{
    const std::lock_guard lock(m_mutex);
    return m_firstEarlierOfHost.at(static_cast<size_t>(row));
}

bool SiteCrawl::ReadsForLinks(int row) const
{
    const std::lock_guard lock(m_mutex);
    // Tells that the row has a page, not that its body is read: pages over the budget or excluded
    // by robots.txt count too.
    return m_rows.at(static_cast<size_t>(row)).page >= 0;
}

CrawlFigures SiteCrawl::Figures() const
{
    const std::lock_guard lock(m_mutex);
    return m_figures;
}

std::size_t SiteCrawl::BodyWanted(std::string_view url) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_rowOfUrl.find(std::string(url));
    if (found == m_rowOfUrl.end())
        return 0;
    const Row& record = m_rows[static_cast<size_t>(found->second)];
    if (record.page < 0)
        return 0;
    const Page& page = m_pages[static_cast<size_t>(record.page)];
    // The body is wanted for the fetch row alone, and no more once it has arrived, so a repeated
    // request does without it.
    return page.fetchRow == found->second && page.read && !page.arrived ? m_settings.maxPageBytes : 0;
}

// Works in three steps: claims the page under the lock, parses the body without it, then locks
// again to store anchors and links. Between the locks it keeps the page's index and copies of its
// URL and depth, since other workers may grow m_pages meanwhile.
void SiteCrawl::PageArrived(std::string_view url, int code, const std::string& location, PageBody& body)
{
    int pageIndex = -1;
    int depth = 0;
    std::string pageUrl;
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_rowOfUrl.find(std::string(url));
        if (found == m_rowOfUrl.end())
            return;
        pageIndex = m_rows[static_cast<size_t>(found->second)].page;
        if (pageIndex < 0)
            return;
        Page& page = m_pages[static_cast<size_t>(pageIndex)];
        if (page.arrived)
            return;  // a second try of the same link: its links are known
        depth = page.depth;
        pageUrl = page.key;
        if (code >= 300 && code < 400 && !location.empty()) {
            // The link keeps its own answer; the crawl goes on at the target, if it stays inside.
            page.arrived = true;
            // The target takes the depth of the page itself, as a redirect is not a link followed:
            // a page at depth 2 leads to a target at depth 2.
            const std::optional<std::string> target = ResolveReference(pageUrl, location);
            if (target && m_settings.scope.Contains(*target)) {
                (void)AddRowLocked(std::string(WithoutFragment(*target)), depth, RowKind::FoundLink);
            } else if (target && depth == 0) {
                // Typically http:// given for a site that moved to https://: nothing is read
                // there, since the scope (and what may be sent to it) is what the user named.
                m_figures.notes.push_back("start page " + pageUrl + " redirects to " + *target +
                                          ", outside the scope: no page there is read (start the crawl there, "
                                          "or name it in the scope)");
            }
            return;
        }
        // Returns without marking the page as arrived, so a later try that succeeds is still read.
        if (code != 200 || !body.read)
            return;
        page.arrived = true;
        page.cut = body.cut;
        ++m_figures.pagesRead;
    }
    if (!LooksLikeHtml(body))
        return;
    // Read outside the lock: parsing is the crawl's real work, and runs on every worker.
    DecodeDeclaredCharset(body.bytes, body.contentType);
    // Checked after the declared charset was applied: bytes that are still not valid UTF-8 get the
    // local-text conversion before the parser sees them.
    if (!IsValidUtf8(body.bytes))
        body.bytes = LocalTextToUtf8(body.bytes);
    HtmlPageLinks links = ReadHtmlLinks(body.bytes, pageUrl);
    // Clearing alone would keep the memory, up to 8 MiB per worker by default, while this thread
    // waits for the lock.
    body.bytes.clear();
    body.bytes.shrink_to_fit();

    const std::lock_guard lock(m_mutex);
    // Use this reference before the loop only: AddRowLocked can add pages and so move the vector's
    // contents. The loop goes by pageIndex for that reason.
    Page& page = m_pages[static_cast<size_t>(pageIndex)];
    if (m_settings.checkFragments)
        page.anchors = std::move(links.anchors);
    for (HtmlLink& link : links.links) {
        const int row = AddRowLocked(link.url, depth + 1, RowKind::FoundLink);
        if (row < 0)
            continue;
        // Fetched after AddRowLocked, which may have moved m_rows.
        std::vector<Place>& places = m_rows[static_cast<size_t>(row)].places;
        if (!places.empty() && places.back().page == pageIndex && places.back().line == link.line &&
            places.back().text == link.text)
            continue;  // the same element again (an image's src and srcset)
        // Over the limit the link keeps its row and is still checked; just this place is dropped.
        if (m_places >= m_settings.maxPlaces) {
            ++m_figures.placesLeftOut;
            continue;
        }
        ++m_places;
        places.push_back({pageIndex, link.line, std::move(link.text)});
    }
}

// Reserves a time slot under the lock and sleeps outside it. With a delay of 2 seconds, three
// workers asking at second 0 get seconds 0, 2 and 4.
void SiteCrawl::WaitForTurn(std::string_view url, const CancelFlag& stop)
{
    Clock::time_point turn;
    {
        const std::lock_guard lock(m_mutex);
        if (m_turns.empty())
            return;
        const auto found = m_turns.find(OriginOf(url));
        if (found == m_turns.end())
            return;
        const Clock::time_point now = Clock::now();
        // An origin left idle saves up no turns: a slot in the past becomes now.
        turn = std::max(now, found->second.next);
        found->second.next = turn + found->second.delay;
    }
    // Sleeps in short slices, so a raised stop is noticed within about one kCancelPollInterval.
    while (Clock::now() < turn && !stop.IsRaised())
        std::this_thread::sleep_for(std::min<Clock::duration>(turn - Clock::now(), kCancelPollInterval));
}

// Waits for the origin's turn before each request, then asks for a body if the crawl wants this
// page and otherwise passes the call on to the inner probe.
std::optional<StatusAnswer> CrawlProbe::Probe(std::string_view url, const CancelFlag& stop, bool pageStart)
{
    m_crawl.WaitForTurn(url, stop);
    const std::size_t wanted = m_crawl.BodyWanted(url);
    if (wanted == 0)
        return pageStart ? m_inner.ProbeStatusAndPage(url, stop) : m_inner.ProbeStatus(url, stop);
    PageBody page;
    page.maxBytes = wanted;
    std::optional<StatusAnswer> answer = m_inner.ProbeStatusAndBody(url, stop, page, pageStart);
    // Done before the answer is returned, so the page's links are in the queue before its row can
    // be finished. Otherwise RowsMayStillCome could report the end while links were still to be
    // added.
    if (answer)
        m_crawl.PageArrived(url, answer->code, LocationToFollow(*answer), page);
    return answer;
}

}  // namespace zarvel
