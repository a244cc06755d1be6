#include "cli/command_line_run.h"

#include <utility>

#include "cli/run_report.h"

namespace zarvel::cli {

CommandLineRun::CommandLineRun(LinkList& links, const CancelFlag& interrupted, const Options& options,
                               const LinkRules& rules, RunResults& results, std::FILE* rowsOut, SiteCrawl* crawl)
    : m_links(links),
      m_interrupted(interrupted),
      m_rules(rules),
      m_results(results),
      m_crawl(crawl),
      m_output(PrintsWhileRunning(options) ? rowsOut : nullptr, options.format, results),
      m_progress(links.Count()),
      m_facts(static_cast<size_t>(links.Count()))
{
    if (crawl != nullptr)
        m_feed.emplace(*crawl, std::vector<int>{});
}

void CommandLineRun::Run(LinkProbe& probe, const CheckRunLimits& limits)
{
    if (m_crawl != nullptr) {
        // robots.txt and the sitemaps first: they say which pages the crawl may read.
        m_crawl->Prepare(probe, m_interrupted);
        CrawlProbe crawlProbe(*m_crawl, probe);
        CheckRunEngine engine(crawlProbe, limits);
        (void)engine.Run(*this);
    } else {
        CheckRunEngine engine(probe, limits);
        (void)engine.Run(*this);
    }
    End();
}

std::optional<RowToCheck> CommandLineRun::NextRow()
{
    if (m_feed)
        return NextCrawlRow();
    while (m_nextRow < m_links.Count()) {
        // Links the rules leave out are decided here and never requested.
        if (m_rules.Excludes(m_links.Url(m_nextRow))) {
            m_excludedRows.insert(m_nextRow);
            m_output.RowExcluded(m_nextRow++);
            continue;
        }
        // Links OK within the maximum age keep their results: decided without a request.
        if (!m_results.Prepare(m_nextRow))
            break;
        const int kept = m_nextRow++;
        if (m_links.FirstEarlierRowOfHost(kept) < 0)
            m_hostOfFirstRow.emplace(kept, KnownHost{m_results.Table().Cell(kept, ResultColumn::Host),
                                                     m_results.Table().Record(kept).host});
        m_output.RowKept(kept);
    }
    if (m_nextRow >= m_links.Count())
        return std::nullopt;
    RowToCheck row;
    row.row = m_nextRow++;
    row.url = m_links.Url(row.row);
    row.sameHostRow = m_links.FirstEarlierRowOfHost(row.row);
    // An excluded row has no Host cell to share.
    if (m_excludedRows.contains(row.sameHostRow))
        row.sameHostRow = -1;
    if (row.sameHostRow >= 0)
        if (const auto found = m_hostOfFirstRow.find(row.sameHostRow); found != m_hostOfFirstRow.end()) {
            row.sameHostCell = found->second.cell;
            row.sameHostEvidence = found->second.evidence;
        }
    return row;
}

std::optional<RowToCheck> CommandLineRun::NextCrawlRow()
{
    std::optional<RowToCheck> row = m_feed->NextRow();
    if (!row)
        return std::nullopt;
    SyncCrawlLinks();
    (void)m_results.Prepare(row->row);
    return row;
}

bool CommandLineRun::RowsMayStillCome()
{
    return m_feed && m_feed->RowsMayStillCome();
}

// A crawl's rows the run decides without a request: left out by the rules, decided by the
// crawl (robots.txt, a fragment of a page already read), or kept from the session. A page the
// crawl reads for links is always requested.
std::optional<RowStatusCells> CommandLineRun::DecidedWithoutProbe(const RowToCheck& row)
{
    if (!m_feed)
        return std::nullopt;
    if (m_rules.Excludes(row.url)) {
        m_excludedRows.insert(row.row);
        RowStatusCells cells;
        cells.verdict = ExcludedVerdict();
        cells.checkedAt = CheckTimeNow();
        return cells;
    }
    std::string hostCell;
    if (std::optional<RowStatusCells> cells = m_feed->DecidedWithoutProbe(row, hostCell)) {
        if (!hostCell.empty())
            m_hosts.emplace(row.row, std::move(hostCell));
        // A fragment of a page the rules left out is left out with it.
        if (cells->verdict.kind == VerdictKind::Excluded)
            m_excludedRows.insert(row.row);
        return cells;
    }
    if (!m_crawl->ReadsForLinks(row.row) && m_results.Prepare(row.row)) {
        m_keptRows.insert(row.row);
        RowStatusCells cells;
        cells.verdict = m_results.Table().Record(row.row).verdict;
        cells.hostEvidence = m_results.Table().Record(row.row).host;
        return cells;
    }
    return std::nullopt;
}

void CommandLineRun::HostKnown(int row, const std::string& host)
{
    m_hosts.emplace(row, host);
    if (m_feed)
        m_feed->HostKnown(row, host);
}

void CommandLineRun::RowFinished(int row, const RowStatusCells& finished)
{
    RowStatusCells cells = finished;
    if (m_feed) {
        // Every row of the crawl tells it that it ended: its page's waiting links go on.
        m_feed->RowFinished(row, cells);
        if (m_keptRows.erase(row) > 0) {
            m_output.RowKept(row);
            return;
        }
        if (m_excludedRows.contains(row)) {
            m_output.RowExcluded(row);
            return;
        }
    }
    std::string host;
    if (const auto found = m_hosts.find(row); found != m_hosts.end()) {
        host = std::move(found->second);
        m_hosts.erase(found);
    }
    // Only the first row of a host is ever copied from; the feed keeps a crawl's.
    if (!m_feed && m_links.FirstEarlierRowOfHost(row) < 0)
        m_hostOfFirstRow.emplace(row, KnownHost{host, cells.hostEvidence});
    const bool outside = m_feed && !m_crawl->ReadsForLinks(row);
    m_localFailures.Add(cells.verdict, outside);
    if (outside && IsLocalFailure(cells.verdict))
        m_outsideLocalFailures.push_back(row);
    m_output.RowDecided(row, host, cells);
    m_printedSomething = true;
    RecordFacts(row, cells);
}

void CommandLineRun::RecordFacts(int row, const RowStatusCells& cells)
{
    if (row < 0 || static_cast<size_t>(row) >= m_facts.size())
        return;
    LinkFacts facts;
    facts.row = row;
    facts.verdictClass = cells.verdict.verdictClass;
    facts.code = cells.statusCode;
    facts.redirect = cells.redirection.value_or(std::string());
    facts.proof = cells.verdict.proof;
    m_facts[static_cast<size_t>(row)] = std::move(facts);
}

bool CommandLineRun::Flush()
{
    if (m_feed)
        m_progress.SetTotal(m_feed->RowsFound());
    if (m_printedSomething) {
        m_output.Flush();
        m_printedSomething = false;
    }
    m_progress.Show(m_output.Decided(), m_output.Broken());
    return true;
}

void CommandLineRun::End()
{
    if (m_feed) {
        // Every page a link is on is known only now: the rows get them all, and the first page
        // goes into the Referer cell.
        SyncCrawlLinks();
        m_feed->ShowPlaces(m_results.Table());
        m_progress.SetTotal(m_feed->RowsFound());
    }
    m_output.PrintTheRest();
    // A crawl's rows are written once it has ended: the links outside the site that failed on
    // this machine while most did are told as not checked, apart from the site's problems.
    if (m_feed && m_localFailures.OutsideNetworkSeemsDown())
        for (const int row : m_outsideLocalFailures)
            m_output.ChangeVerdict(row, NetworkDownVerdict(m_results.Table().Record(row).verdict));
    m_output.Flush();
    // The summary that follows on standard error says what the line said.
    m_progress.Clear();
}

int CommandLineRun::ExitStatus(bool strict) const noexcept
{
    const VerdictCounts& counts = m_output.Counts();
    if (counts.Of(VerdictClass::Broken) > 0)
        return 1;
    if (!strict)
        return 0;
    const bool allGood =
        counts.Of(VerdictClass::Ok) + counts.Of(VerdictClass::Redirect) + m_output.Excluded() == m_links.Count();
    return allGood ? 0 : 1;
}

void CommandLineRun::SyncCrawlLinks()
{
    const int count = m_crawl->Count();
    while (m_links.Count() < count)
        m_links.AddCrawlRow(m_crawl->Url(m_links.Count()));
    if (m_facts.size() < static_cast<size_t>(count))
        m_facts.resize(static_cast<size_t>(count));
}

}  // namespace zarvel::cli
