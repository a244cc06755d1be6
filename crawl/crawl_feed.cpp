/*
 * Stands between a SiteCrawl, the engine that checks its rows and the table that shows them.
 * NextRow hands out rows, each with its host's known cell if there is one; HostKnown keeps a row's
 * host until RowFinished, which reports to the crawl and may store the host for later rows.
 * ReadKnownHosts fills the same store from the table before a run. ShowNewRows and ShowPlaces
 * bring the table up to the crawl, matching both by row number.
 */
#include "crawl/crawl_feed.h"

#include <algorithm>
#include <utility>

#include "crawl/site_crawl.h"
#include "table/results_table.h"

namespace zarvel {

CrawlFeed::CrawlFeed(SiteCrawl& crawl, const std::vector<int>& rowsToRedo)
    : m_crawl(crawl), m_redo(rowsToRedo.begin(), rowsToRedo.end())
{
}

void CrawlFeed::ReadKnownHosts(const ResultsTable& table)
{
    const int rows = std::min(table.RowCount(), m_crawl.Count());
    for (int row = 0; row < rows; ++row) {
        const std::string& cell = table.Cell(row, ResultColumn::Host);
        // A result of 0 or more means that an earlier row has this host; only a host's first row
        // is stored.
        if (cell.empty() || m_crawl.FirstEarlierRowOfHost(row) >= 0)
            continue;
        // A row begun but not finished has a Host cell without a verdict: it is checked again.
        if (std::find(m_redo.begin(), m_redo.end(), row) != m_redo.end())
            continue;
        m_hostOfFirstRow.emplace(row, KnownHost{cell, table.Record(row).host});
    }
}

void CrawlFeed::AddKnownHost(RowToCheck& row) const
{
    if (row.sameHostRow < 0)
        return;
    // Without an entry the row goes out with no cell to copy, as when its host's first row is
    // still undecided.
    if (const auto found = m_hostOfFirstRow.find(row.sameHostRow); found != m_hostOfFirstRow.end()) {
        row.sameHostCell = found->second.cell;
        row.sameHostEvidence = found->second.evidence;
    }
}

std::optional<RowToCheck> CrawlFeed::NextRow()
{
    std::optional<RowToCheck> next;
    if (!m_redo.empty()) {
        const int row = m_redo.front();
        m_redo.pop_front();
        next.emplace();
        next->row = row;
        next->url = m_crawl.Url(row);
        // Rows to redo don't pass through the crawl's NextRow, so their fields are filled in here.
        next->sameHostRow = m_crawl.FirstEarlierRowOfHost(row);
    } else {
        next = m_crawl.NextRow();
        if (!next)
            return std::nullopt;
    }
    AddKnownHost(*next);
    return next;
}

bool CrawlFeed::RowsMayStillCome()
{
    return !m_redo.empty() || m_crawl.RowsMayStillCome();
}

std::optional<RowStatusCells> CrawlFeed::DecidedWithoutProbe(const RowToCheck& row, std::string& hostCell)
{
    std::optional<RowStatusCells> cells = m_crawl.DecidedWithoutProbe(row);
    // A row that shares its page's answer shows its host as that page's row does.
    if (cells && !cells->code.empty())
        hostCell = row.sameHostCell;
    return cells;
}

void CrawlFeed::HostKnown(int row, const std::string& host)
{
    m_hosts[row] = host;
}

void CrawlFeed::RowFinished(int row, RowStatusCells& cells)
{
    // The crawl goes first, while the cells still hold the page texts cleared below.
    m_crawl.RowFinished(row, cells);
    // The page's text has been read for links and judged; the table keeps none of it.
    cells.evidence.bodyStart.clear();
    cells.evidence.pageStart.clear();
    const auto host = m_hosts.find(row);
    if (host == m_hosts.end())
        return;
    // Only the first row of a host is ever copied from.
    if (m_crawl.FirstEarlierRowOfHost(row) < 0 && !host->second.empty())
        m_hostOfFirstRow.emplace(row, KnownHost{host->second, cells.hostEvidence});
    // Erased for later rows of a host too, so the map holds only unfinished rows.
    m_hosts.erase(host);
}

int CrawlFeed::PagesRead() const
{
    return m_crawl.Figures().pagesRead;
}

int CrawlFeed::RowsFound() const
{
    return m_crawl.Count();
}

int CrawlFeed::ShowNewRows(ResultsTable& table)
{
    const int found = m_crawl.Count();
    // Starts where the table ends, so repeated calls add no row twice: with 3 rows shown and 5
    // found, rows 3 and 4 are appended with Ids 4 and 5.
    for (int row = table.RowCount(); row < found; ++row) {
        RowCells cells;
        cells[ColumnIndex(ResultColumn::Id)] = std::to_string(row + 1);
        cells[ColumnIndex(ResultColumn::Url)] = m_crawl.Url(row);
        const std::vector<LinkPlace> places = m_crawl.Places(row);
        if (!places.empty())
            cells[ColumnIndex(ResultColumn::Referer)] = places.front().page;
        table.AppendRow(std::move(cells));
    }
    return found;
}

void CrawlFeed::ShowPlaces(ResultsTable& table) const
{
    const int rows = std::min(table.RowCount(), m_crawl.Count());
    for (int row = 0; row < rows; ++row) {
        std::vector<LinkPlace> places = m_crawl.Places(row);
        // Unchanged since the last run's end, or a session's record the crawl agrees with.
        if (places.empty() || places == table.Record(row).places)
            continue;
        if (table.Cell(row, ResultColumn::Referer) != places.front().page)
            table.SetCell(row, ResultColumn::Referer, places.front().page);
        // The record is copied and put back whole, so its other fields survive.
        RowRecord record = table.Record(row);
        record.places = std::move(places);
        (void)table.SetRecord(row, std::move(record));
    }
}

}  // namespace zarvel
