#pragma once
// A whole-site check's side of a run, for both front ends (the window's run adapter,
// app/logic/check_worker.cpp, and zarvel-check's cli/command_line_run.cpp): hands the engine
// the crawl's rows (first those a stopped run had begun), lets rows share the Host cell of
// their host's first row, and keeps a results table row for row with the crawl: crawl row r is
// table row r, appended as the crawl finds it.
//
// Threads: NextRow, RowsMayStillCome, DecidedWithoutProbe, HostKnown and RowFinished run on
// the engine's coordinator; ReadKnownHosts, ShowNewRows and ShowPlaces on the thread that owns
// the table (the window's, inside its calls; zarvel-check's coordinator). The crawl locks for
// itself; each of the feed's own members belongs to one of the two sides (ReadKnownHosts runs
// before the run begins).

#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "check/check_run_engine.h"

namespace zarvel {

class ResultsTable;
class SiteCrawl;

class CrawlFeed {
public:
    CrawlFeed(SiteCrawl& crawl, const std::vector<int>& rowsToRedo);

    // Window thread, before the run: the Host cells (and findings) of the rows earlier runs of
    // the crawl decided, so that later rows of their hosts copy them instead of probing.
    void ReadKnownHosts(const ResultsTable& table);

    // Coordinator: the engine's side (CheckRunCallbacks).
    [[nodiscard]] std::optional<RowToCheck> NextRow();
    [[nodiscard]] bool RowsMayStillCome();
    // A row the crawl decides without a request (robots.txt, a fragment of a page already
    // read). `hostCell` gets the Host cell such a row shows: its host's, when it shares its
    // page's answer.
    [[nodiscard]] std::optional<RowStatusCells> DecidedWithoutProbe(const RowToCheck& row, std::string& hostCell);
    void HostKnown(int row, const std::string& host);
    // Tells the crawl that the row ended (its page's waiting links go on) and lets it add what
    // it knows to the cells (a missing anchor, a page read only in part).
    void RowFinished(int row, RowStatusCells& cells);
    // Any thread.
    [[nodiscard]] int PagesRead() const;
    [[nodiscard]] int RowsFound() const;

    // Table side: appends the rows found since the last call to the table (Id, Url and the
    // first page linking to each in Referer). Returns the number of rows found.
    int ShowNewRows(ResultsTable& table);
    // Table side, when a run ends: every row gets all the pages linking to it in its record,
    // and the first of them in its Referer cell.
    void ShowPlaces(ResultsTable& table) const;

private:
    void AddKnownHost(RowToCheck& row) const;

    SiteCrawl& m_crawl;
    std::deque<int> m_redo;
    std::unordered_map<int, std::string> m_hosts;        // rows in progress with a known Host cell
    std::unordered_map<int, KnownHost> m_hostOfFirstRow;  // each host's first row, once decided
    };

}  // namespace zarvel
