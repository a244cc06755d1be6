// zarvel-check: the link checker on the command line. It reads the links from its sources,
// checks them with the core's run engine and prints each row, in the order of the links, as
// soon as it is decided, in the format of the window's CSV export or as JSON lines; a summary
// by verdict class goes to standard error.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ctime>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "archive/archive_lookup.h"
#include "check/check_run_engine.h"
#include "check/local_failure_tally.h"
#include "probe/check_url_probe.h"
#include "http/connection_pool.h"
#include "cli/check_output.h"
#include "cli/crawl_run.h"
#include "cli/link_list.h"
#include "cli/link_sources.h"
#include "cli/config_file.h"
#include "cli/link_rules.h"
#include "cli/options.h"
#include "cli/request_setup.h"
#include "sources/bookmark_stores.h"
#include "cli/interrupt_watcher.h"
#include "cli/run_report.h"
#include "cli/bookmark_fix_command.h"
#include "platform/text.h"
#include "cli/run_results.h"

namespace {

using namespace zarvel;

// The command line's side of a run: the links in their order, the cells printed as rows are
// decided, the progress line, and an interrupt as the stop request.
class CommandLineRun final : public CheckRunCallbacks {
public:
    // With `crawl`, the rows are the crawl's, added to `links` as it finds them.
    CommandLineRun(cli::LinkList& links, const CancelFlag& interrupted, const cli::Options& options,
                   const cli::LinkRules& rules, cli::RunResults& results, std::FILE* rowsOut = stdout,
                   SiteCrawl* crawl = nullptr)
        : m_links(links),
          m_interrupted(interrupted),
          m_rules(rules),
          m_results(results),
          m_crawl(crawl),
          m_output(cli::PrintsWhileRunning(options) ? rowsOut : nullptr, options.format, results),
          m_progress(links.Count()),
          m_facts(static_cast<size_t>(links.Count()))
    {
    }

    // --accept: answer codes whose rows count as OK.
    void AcceptCodes(std::vector<cli::CodeRange> accepted) { m_output.SetAcceptedCodes(std::move(accepted)); }

    // --suggest-archive: broken rows ask the archive before they are printed.
    void SuggestArchivedCopies(ArchiveLookup& lookup) { m_output.SuggestArchivedCopies(&lookup, stderr); }

    std::optional<RowToCheck> NextRow() override
    {
        if (m_crawl != nullptr)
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

    bool RowsMayStillCome() override { return m_crawl != nullptr && m_crawl->RowsMayStillCome(); }

    // A crawl's rows the run decides without a request: left out by the rules, decided by the
    // crawl (robots.txt, a fragment of a page already read), or kept from the session. A
    // page the crawl reads for links is always requested.
    std::optional<RowStatusCells> DecidedWithoutProbe(const RowToCheck& row) override
    {
        if (m_crawl == nullptr)
            return std::nullopt;
        if (m_rules.Excludes(row.url)) {
            m_excludedRows.insert(row.row);
            RowStatusCells cells;
            cells.verdict = ExcludedVerdict();
            cells.checkedAt = CheckTimeNow();
            return cells;
        }
        if (std::optional<RowStatusCells> cells = m_crawl->DecidedWithoutProbe(row)) {
            // A row that shares its page's answer shows its host as that page's row does.
            if (!cells->code.empty() && !row.sameHostCell.empty())
                m_hosts.emplace(row.row, row.sameHostCell);
            // A fragment of a page the rules left out is left out with it.
            if (cells->verdict.kind == ExcludedVerdict().kind)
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

    void RowStarted(const RowToCheck&) override {}
    bool KeepsRowOrder() const override { return true; }  // printed in link order

    void HostKnown(int row, const std::string& host) override { m_hosts.emplace(row, host); }

    void RowFinished(int row, const RowStatusCells& finished) override
    {
        RowStatusCells cells = finished;
        if (m_crawl != nullptr) {
            // Every row of the crawl tells it that it ended: its page's waiting links go on.
            m_crawl->RowFinished(row, cells);
            cells.evidence.bodyStart.clear();
            cells.evidence.pageStart.clear();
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
        // Only the first row of a host is ever copied from.
        if (m_links.FirstEarlierRowOfHost(row) < 0)
            m_hostOfFirstRow.emplace(row, KnownHost{host, cells.hostEvidence});
        m_localFailures.Add(cells.verdict);
        m_output.RowDecided(row, host, cells);
        m_printedSomething = true;
        if (row >= 0 && static_cast<size_t>(row) < m_facts.size()) {
            LinkFacts facts;
            facts.row = row;
            facts.verdictClass = cells.verdict.verdictClass;
            facts.code = cells.statusCode;
            facts.redirect = cells.redirection.value_or(std::string());
            facts.proof = cells.verdict.proof;
            m_facts[static_cast<size_t>(row)] = std::move(facts);
        }
    }

    bool Flush() override
    {
        if (m_crawl != nullptr)
            m_progress.SetTotal(m_crawl->Count());
        if (m_printedSomething) {
            m_output.Flush();
            m_printedSomething = false;
        }
        m_progress.Show(m_output.Decided(), m_output.Broken());
        return true;
    }

    bool StopRequested() override { return m_interrupted.IsRaised(); }

    void End()
    {
        if (m_crawl != nullptr) {
            // Every page a link is on is known only now: the rows get them all, and the first
            // page goes into the Referer cell.
            SyncCrawlLinks();
            ResultsTable& table = m_results.Table();
            for (int row = 0; row < table.RowCount() && row < m_crawl->Count(); ++row) {
                std::vector<LinkPlace> places = m_crawl->Places(row);
                if (places.empty())
                    continue;
                table.SetCell(row, ResultColumn::Referer, places.front().page);
                RowRecord record = table.Record(row);
                record.places = std::move(places);
                (void)table.SetRecord(row, std::move(record));
            }
            m_progress.SetTotal(m_crawl->Count());
        }
        m_output.PrintTheRest();
        m_output.Flush();
        m_progress.Show(m_output.Decided(), m_output.Broken(), true);
    }

    [[nodiscard]] const VerdictCounts& Counts() const noexcept { return m_output.Counts(); }
    [[nodiscard]] bool NetworkSeemedDown() const noexcept { return m_localFailures.NetworkSeemsDown(); }
    // What each row's check found, by row; nothing for a row not decided.
    [[nodiscard]] const std::vector<std::optional<LinkFacts>>& Facts() const noexcept { return m_facts; }

    // 1 when a link is broken; with `strict` also when one is blocked, transient, of unknown
    // state or was never decided.
    [[nodiscard]] int ExitStatus(bool strict) const noexcept
    {
        const VerdictCounts& counts = m_output.Counts();
        if (counts.Of(VerdictClass::Broken) > 0)
            return 1;
        if (!strict)
            return 0;
        const bool allGood = counts.Of(VerdictClass::Ok) + counts.Of(VerdictClass::Redirect) + m_output.Excluded() ==
                             m_links.Count();
        return allGood ? 0 : 1;
    }

private:
    // The crawl's rows up to its latest: links and results grow with them.
    void SyncCrawlLinks()
    {
        const int count = m_crawl->Count();
        while (m_links.Count() < count)
            m_links.AddCrawlRow(m_crawl->Url(m_links.Count()));
        if (m_facts.size() < static_cast<size_t>(count))
            m_facts.resize(static_cast<size_t>(count));
    }

    std::optional<RowToCheck> NextCrawlRow()
    {
        std::optional<RowToCheck> row = m_crawl->NextRow();
        if (!row)
            return std::nullopt;
        SyncCrawlLinks();
        (void)m_results.Prepare(row->row);
        if (row->sameHostRow >= 0)
            if (const auto found = m_hostOfFirstRow.find(row->sameHostRow); found != m_hostOfFirstRow.end()) {
                row->sameHostCell = found->second.cell;
                row->sameHostEvidence = found->second.evidence;
            }
        return row;
    }

    cli::LinkList& m_links;
    const CancelFlag& m_interrupted;
    const cli::LinkRules& m_rules;
    std::unordered_set<int> m_excludedRows;  // rows the rules left out
    cli::RunResults& m_results;
    SiteCrawl* m_crawl;
    std::unordered_set<int> m_keptRows;  // crawl rows in progress that keep their session results
    cli::OrderedRowOutput m_output;
    cli::ProgressLine m_progress;
    int m_nextRow = 0;
    bool m_printedSomething = false;
    LocalFailureTally m_localFailures;
    std::unordered_map<int, std::string> m_hosts;           // rows in progress with a known Host cell
    std::unordered_map<int, KnownHost> m_hostOfFirstRow;    // Host cell and findings of each host's first row
    std::vector<std::optional<LinkFacts>> m_facts;
};

// The options of the command line over those of the config file; nothing (after the
// message) on a usage error.
std::optional<cli::Options> ReadOptions(const std::vector<std::string>& arguments)
{
    std::string error;
    const std::optional<cli::Options> commandLine = cli::PeekCommandLine(arguments, error);
    if (!commandLine) {
        std::cerr << "zarvel-check: " << error << "\n\n" << cli::kUsage;
        return std::nullopt;
    }
    if (commandLine->showHelp || commandLine->showVersion)
        return commandLine;
    std::vector<cli::ConfigSetting> config;
    if (const std::optional<std::filesystem::path> file = cli::FindConfigFile(commandLine->configFile)) {
        std::optional<std::vector<cli::ConfigSetting>> read = cli::ReadConfigFile(*file, error);
        if (!read) {
            std::cerr << "zarvel-check: " << error << "\n";
            return std::nullopt;
        }
        config = std::move(*read);
    }
    // The credentials from the environment, which keeps them out of the process list, come
    // between the command line and the file.
    if (const char* user = std::getenv("ZARVEL_USER"); user != nullptr && !cli::CommandLineGives(arguments, "user")) {
        std::erase_if(config, [](const cli::ConfigSetting& setting) { return setting.key == "user"; });
        config.push_back({"user", user, "ZARVEL_USER"});
    }
    std::optional<cli::Options> options = cli::ParseOptions(arguments, config, error);
    if (!options)
        std::cerr << "zarvel-check: " << error << "\n\n" << cli::kUsage;
    return options;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::optional<cli::Options> options = ReadOptions({argv + 1, argv + argc});
    if (!options)
        return 2;
    if (options->showHelp) {
        std::cout << cli::kUsage;
        return 0;
    }
    if (options->showVersion) {
        std::cout << cli::kVersionLine;
        return 0;
    }
    if (options->listBookmarkStores) {
        for (const std::string& line : BookmarkStoreListLines())
            std::cout << line << "\n";
        return 0;
    }

    if (options->restore)
        return cli::RestoreBookmarks(*options->restore, options->restoreBackup.value_or(""), stdout, stderr);
    if (options->listBackups)
        return cli::ListBookmarkBackups(*options->listBackups, stdout, stderr);

    std::string error;
    std::vector<std::string> warnings;
    const std::optional<std::shared_ptr<const RequestOptions>> request =
        cli::MakeRequestOptions(*options, warnings, error);
    std::optional<cli::LinkRules> rules = cli::LinkRules::Make(options->includePatterns, options->excludePatterns, error);
    if (!request || !rules) {
        std::cerr << "zarvel-check: " << error << "\n";
        return 2;
    }
    for (const std::string& warning : warnings)
        std::cerr << "zarvel-check: " << warning << "\n";

    cli::ApplyParkingListOption(*options, stderr);
    cli::InterruptWatcher interrupts;
    cli::LinkList links;
    std::unique_ptr<SiteCrawl> crawl;
    // A fix reads the store itself, before the check, so that it can tell whether the store
    // changed meanwhile; its output is the plan, not the rows.
    std::optional<cli::PreparedFix> fix;
    const std::unique_ptr<std::FILE, decltype(&std::fclose)> noRows(
        options->fixActions ? std::fopen("/dev/null", "w") : nullptr, &std::fclose);
    if (options->fixActions) {
        fix = cli::PrepareBookmarkFix(options->sources.front().value, options->dryRun, links, error);
        if (!fix) {
            std::cerr << "zarvel-check: " << error << "\n";
            return 2;
        }
    } else if (cli::CrawlsASite(*options)) {
        crawl = cli::MakeSiteCrawl(*options, interrupts.Flag(), *request, error);
        if (!crawl) {
            std::cerr << "zarvel-check: " << error << "\n";
            return 2;
        }
    } else if (!cli::AddLinksFromSources(options->sources, links, &interrupts.Flag(), error, *request)) {
        std::cerr << "zarvel-check: " << error << "\n";
        return 2;
    }

    std::optional<cli::RunSession> session;
    if (options->sessionFile) {
        session = cli::OpenRunSession(*options->sessionFile, error);
        if (!session) {
            std::cerr << "zarvel-check: " << error << "\n";
            return 2;
        }
        if (options->sources.empty() && !cli::AddSessionLinks(*session, links, error)) {
            std::cerr << "zarvel-check: " << error << "\n";
            return 2;
        }
    }

    // A whole-site check asks one server again and again: its connections stay open.
    ConnectionPool connections(options->perHost);
    CCheckUrlProbe probe(*request, crawl ? &connections : nullptr);
    cli::RunResults results(links, session ? std::move(session->table) : nullptr, options->maxAge, CheckTimeNow());
    CommandLineRun run(links, interrupts.Flag(), *options, *rules, results, noRows ? noRows.get() : stdout,
                       crawl.get());
    run.AcceptCodes(options->acceptedCodes);
    std::optional<ArchiveLookup> archive;
    if (options->suggestArchive) {
        const char* fromEnvironment = std::getenv(kArchiveEndpointVariable);
        std::string endpoint(kDefaultArchiveEndpoint);
        if (options->archiveEndpoint)
            endpoint = *options->archiveEndpoint;
        else if (fromEnvironment != nullptr && *fromEnvironment != '\0')
            endpoint = fromEnvironment;
        if (!StartsWithIgnoreAsciiCase(endpoint, "http://") && !StartsWithIgnoreAsciiCase(endpoint, "https://")) {
            std::cerr << "zarvel-check: " << kArchiveEndpointVariable << " needs an http or https URL\n";
            return 2;
        }
        archive.emplace(endpoint, &interrupts.Flag());
        run.SuggestArchivedCopies(*archive);
    }
    // Interrupted while the links were read: the list is not whole, so the session stays as it was.
    const bool checked = !interrupts.Flag().IsRaised();
    // A fix acts on dead pages only once a second request at the end of the run agrees.
    const CheckRunLimits limits{options->jobs, options->perHost, options->retryFailed, options->notFoundPages,
                                options->fixActions.has_value()};
    if (checked && crawl) {
        // robots.txt and the sitemaps first: they say which pages the crawl may read.
        crawl->Prepare(probe, interrupts.Flag());
        CrawlProbe crawlProbe(*crawl, probe);
        CheckRunEngine engine(crawlProbe, limits);
        (void)engine.Run(run);
    } else if (checked) {
        CheckRunEngine engine(probe, limits);
        (void)engine.Run(run);
    }
    run.End();
    if (crawl)
        cli::PrintCrawlFigures(*crawl, stderr);
    if (run.NetworkSeemedDown())
        std::fprintf(stderr, "zarvel-check: %s\n", std::string(kNetworkDownNotice).c_str());
    // The save: a first interrupt lets it go to its end, whatever its size; a second ends the
    // program at once and says what was not written.
    const bool written = [&] {
        cli::InterruptWatcher::SavePhase saving(interrupts);
        return cli::WriteRunOutputs(*options, results, checked && session.has_value(), stdout, stderr,
                                    [&](std::vector<std::string> unsaved) { saving.SetUnsaved(std::move(unsaved)); });
    }();
    const std::string summary = VerdictLegendText(run.Counts()) + "\n";
    std::fwrite(summary.data(), 1, summary.size(), stderr);
    if (interrupts.ExitStatus() != 0)
        return interrupts.ExitStatus();
    if (fix) {
        return cli::FinishBookmarkFix(*fix, *options->fixActions, options->dryRun, links, run.Facts(),
                                      run.NetworkSeemedDown(), stdout, stderr);
    }
    if (!written)
        return 2;
    return run.ExitStatus(options->strict);
}
