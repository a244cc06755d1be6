#pragma once
// zarvel-check's side of a run (CheckRunCallbacks): the links in their order, or a crawl's rows
// through the crawl feed that the window uses too (crawl/crawl_feed.h); the rules' left-out
// rows and the session's kept rows decided without a request; each decided row printed in
// link order (cli/check_output.h); the progress line; an interrupt as the stop request; and
// what each row's check found, for a bookmark fix and the exit status.
//
// Threads: the engine's callbacks run on its coordinator; Run and End on the caller's thread,
// which is the coordinator while Run lasts.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "archive/archive_lookup.h"
#include "check/check_run_engine.h"
#include "check/local_failure_tally.h"
#include "cli/check_output.h"
#include "cli/link_list.h"
#include "cli/link_rules.h"
#include "cli/options.h"
#include "cli/run_results.h"
#include "crawl/crawl_feed.h"
#include "crawl/site_crawl.h"
#include "fix/bookmark_fix_plan.h"
#include "platform/cancel_flag.h"

namespace zarvel::cli {

class CommandLineRun final : public CheckRunCallbacks {
public:
    // With `crawl`, the rows are the crawl's, added to `links` as it finds them. Rows are
    // printed on `rowsOut` while the run goes on when the options say so.
    CommandLineRun(LinkList& links, const CancelFlag& interrupted, const Options& options, const LinkRules& rules,
                   RunResults& results, std::FILE* rowsOut = stdout, SiteCrawl* crawl = nullptr);

    // --accept: answer codes whose rows count as OK.
    void AcceptCodes(std::vector<CodeRange> accepted) { m_output.SetAcceptedCodes(std::move(accepted)); }
    // --suggest-archive: broken rows ask the archive before they are printed.
    void SuggestArchivedCopies(ArchiveLookup& lookup) { m_output.SuggestArchivedCopies(&lookup, stderr); }

    // Checks every row with `probe` (a crawl first reads robots.txt and its sitemaps with it),
    // until all are decided or the interrupt comes, then ends the output (End).
    void Run(LinkProbe& probe, const CheckRunLimits& limits);
    // Ends the output without a check (the links could not all be read).
    void End();

    [[nodiscard]] const VerdictCounts& Counts() const noexcept { return m_output.Counts(); }
    [[nodiscard]] bool NetworkSeemedDown() const noexcept { return m_localFailures.NetworkSeemsDown(); }
    [[nodiscard]] const LocalFailureTally& LocalFailures() const noexcept { return m_localFailures; }
    // What each row's check found, by row; nothing for a row not decided.
    [[nodiscard]] const std::vector<std::optional<LinkFacts>>& Facts() const noexcept { return m_facts; }
    // 1 when a link is broken; with `strict` also when one is blocked, transient, of unknown
    // state or was never decided.
    [[nodiscard]] int ExitStatus(bool strict) const noexcept;

    // The engine's side.
    std::optional<RowToCheck> NextRow() override;
    bool RowsMayStillCome() override;
    std::optional<RowStatusCells> DecidedWithoutProbe(const RowToCheck& row) override;
    void RowStarted(const RowToCheck&) override {}
    bool KeepsRowOrder() const override { return true; }  // printed in link order
    void HostKnown(int row, const std::string& host) override;
    void RowFinished(int row, const RowStatusCells& finished) override;
    bool Flush() override;
    bool StopRequested() override { return m_interrupted.IsRaised(); }

private:
    std::optional<RowToCheck> NextCrawlRow();
    // The crawl's rows up to its latest: links and facts grow with them.
    void SyncCrawlLinks();
    void RecordFacts(int row, const RowStatusCells& cells);

    LinkList& m_links;
    const CancelFlag& m_interrupted;
    const LinkRules& m_rules;
    RunResults& m_results;
    SiteCrawl* m_crawl;
    std::optional<CrawlFeed> m_feed;         // a crawl's rows, as the window takes them too
    std::unordered_set<int> m_excludedRows;  // rows the rules left out
    std::unordered_set<int> m_keptRows;      // crawl rows in progress that keep their session results
    OrderedRowOutput m_output;
    ProgressLine m_progress;
    int m_nextRow = 0;
    bool m_printedSomething = false;
    LocalFailureTally m_localFailures;
    std::unordered_map<int, std::string> m_hosts;         // rows in progress with a known Host cell
    std::unordered_map<int, KnownHost> m_hostOfFirstRow;  // a link list's hosts: each one's first row
    std::vector<std::optional<LinkFacts>> m_facts;
    std::vector<int> m_outsideLocalFailures;  // a crawl's rows outside the site that failed on this machine
};

}  // namespace zarvel::cli
