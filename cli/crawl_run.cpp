#include "cli/crawl_run.h"

#include <cstdio>
#include <iostream>
#include <map>
#include <unordered_map>

#include "check/check_run_engine.h"
#include "cli/check_output.h"
#include "cli/link_list.h"
#include "cli/link_sources.h"
#include "crawl/site_crawl.h"
#include "probe/check_url_probe.h"
#include "table/verdict_summary.h"

namespace zarvel::cli {

namespace {

// The command line's side of a crawl's run: rows come from the crawl as it finds them and are
// printed in that order, each with the pages it is on.
class CrawlCommandLineRun final : public CheckRunCallbacks {
public:
    CrawlCommandLineRun(SiteCrawl& crawl, const CancelFlag& interrupted, OutputFormat format)
        : m_crawl(crawl), m_interrupted(interrupted), m_output(stdout, format), m_progress(crawl.Count())
    {
    }

    std::optional<RowToCheck> NextRow() override
    {
        std::optional<RowToCheck> row = m_crawl.NextRow();
        if (row && row->sameHostRow >= 0)
            if (const auto found = m_hostOfFirstRow.find(row->sameHostRow); found != m_hostOfFirstRow.end())
                row->sameHostCell = found->second;
        return row;
    }
    bool RowsMayStillCome() override { return m_crawl.RowsMayStillCome(); }
    std::optional<RowStatusCells> DecidedWithoutProbe(const RowToCheck& row) override
    {
        std::optional<RowStatusCells> cells = m_crawl.DecidedWithoutProbe(row);
        // A row that shares its page's answer shows its host as that page's row does.
        if (cells && !cells->code.empty() && !row.sameHostCell.empty())
            m_hosts.emplace(row.row, row.sameHostCell);
        return cells;
    }

    void RowStarted(const RowToCheck&) override {}
    void HostKnown(int row, const std::string& host) override { m_hosts.emplace(row, host); }

    void RowFinished(int row, const RowStatusCells& finished) override
    {
        RowStatusCells cells = finished;
        m_crawl.RowFinished(row, cells);
        std::string host;
        if (const auto found = m_hosts.find(row); found != m_hosts.end()) {
            host = std::move(found->second);
            m_hosts.erase(found);
        }
        if (m_crawl.FirstEarlierRowOfHost(row) < 0)
            m_hostOfFirstRow.emplace(row, host);
        // Printed at the end: a page read later may still hold the link, and every place counts.
        ++m_decided;
        if (cells.verdict.verdictClass == VerdictClass::Broken)
            ++m_broken;
        cells.evidence.bodyStart.clear();
        m_decidedRows.emplace(row, DecidedRow{std::move(host), std::move(cells)});
    }

    bool Flush() override
    {
        m_progress.SetTotal(m_crawl.Count());
        m_progress.Show(m_decided, m_broken);
        return true;
    }

    bool StopRequested() override { return m_interrupted.IsRaised(); }

    void End()
    {
        for (auto& [row, decided] : m_decidedRows)
            m_output.RowDecided(row, m_crawl.Url(row), decided.host, decided.cells, m_crawl.Places(row));
        m_decidedRows.clear();
        m_output.PrintTheRest();
        m_output.Flush();
        m_progress.SetTotal(m_crawl.Count());
        m_progress.Show(m_output.Decided(), m_output.Broken(), true);
    }

    [[nodiscard]] const VerdictCounts& Counts() const noexcept { return m_output.Counts(); }

    [[nodiscard]] int ExitStatus(bool strict) const
    {
        const VerdictCounts& counts = m_output.Counts();
        if (counts.Of(VerdictClass::Broken) > 0)
            return 1;
        if (!strict)
            return 0;
        const bool allGood = counts.Of(VerdictClass::Ok) + counts.Of(VerdictClass::Redirect) == m_crawl.Count();
        return allGood ? 0 : 1;
    }

private:
    SiteCrawl& m_crawl;
    const CancelFlag& m_interrupted;
    OrderedRowOutput m_output;
    ProgressLine m_progress;
    struct DecidedRow {
        std::string host;
        RowStatusCells cells;
    };
    std::map<int, DecidedRow> m_decidedRows;  // decided, printed when the crawl is over
    int m_decided = 0;
    int m_broken = 0;
    std::unordered_map<int, std::string> m_hosts;
    std::unordered_map<int, std::string> m_hostOfFirstRow;
};

}  // namespace

int CheckSite(const Options& options, const CancelFlag& interrupted)
{
    CrawlSettings settings;
    if (!options.scopes.empty()) {
        std::string error;
        std::optional<LinkScope> scope = LinkScope::FromPrefixes(options.scopes, error);
        if (!scope) {
            std::cerr << "zarvel-check: --scope: " << error << "\n";
            return 2;
        }
        settings.scope = std::move(*scope);
    }
    settings.maxDepth = options.crawlDepth;
    settings.maxPages = options.crawlMaxPages;
    settings.obeyRobots = !options.ignoreRobots;
    settings.checkFragments = options.checkFragments;
    settings.sitemaps = options.sitemaps;
    SiteCrawl crawl(std::move(settings));

    // The sources in their order: pages to crawl, and links to check as they are.
    for (const LinkSource& source : options.sources) {
        if (interrupted.IsRaised())
            break;
        if (source.kind == LinkSourceKind::Crawl) {
            crawl.AddStart(source.value);
            continue;
        }
        LinkList links;
        std::string error;
        if (!AddLinksFromSources({source}, links, &interrupted, error)) {
            std::cerr << "zarvel-check: " << error << "\n";
            return 2;
        }
        for (int row = 0; row < links.Count(); ++row)
            crawl.AddLink(links.Url(row));
    }

    CCheckUrlProbe probe;
    if (!interrupted.IsRaised())
        crawl.Prepare(probe, interrupted);
    CrawlProbe crawlProbe(crawl, probe);
    CrawlCommandLineRun run(crawl, interrupted, options.format);
    if (!interrupted.IsRaised()) {
        CheckRunEngine engine(crawlProbe, {options.jobs, options.perHost, options.retryFailed});
        (void)engine.Run(run);
    }
    run.End();
    const CrawlFigures figures = crawl.Figures();
    for (const std::string& note : figures.notes)
        std::cerr << "zarvel-check: note: " << note << "\n";
    if (figures.linksLeftOut > 0)
        std::cerr << "zarvel-check: note: " << figures.linksLeftOut << " links beyond " << kCrawlMostLinks
                  << " were left out\n";
    std::cerr << "zarvel-check: crawl: " << figures.pagesRead << " pages read, " << crawl.Count() << " links";
    if (figures.robotsExcluded > 0)
        std::cerr << ", " << figures.robotsExcluded << " pages not read (robots.txt)";
    if (figures.sitemapsRead > 0)
        std::cerr << ", " << figures.sitemapsRead << " sitemaps read";
    std::cerr << "\n";
    const std::string summary = VerdictLegendText(run.Counts()) + "\n";
    std::fwrite(summary.data(), 1, summary.size(), stderr);
    return run.ExitStatus(options.strict);
}

}  // namespace zarvel::cli
