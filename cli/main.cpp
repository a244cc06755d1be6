// zarvel-check: the link checker on the command line. It reads the links from its sources,
// checks them with the core's run engine and prints each row, in the order of the links, as
// soon as it is decided, in the format of the window's CSV export or as JSON lines; a summary
// by verdict class goes to standard error.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_lookup.h"
#include "cli/bookmark_fix_command.h"
#include "cli/command_line_run.h"
#include "cli/config_file.h"
#include "cli/crawl_run.h"
#include "cli/interrupt_watcher.h"
#include "cli/link_list.h"
#include "cli/link_rules.h"
#include "cli/link_sources.h"
#include "cli/options.h"
#include "cli/request_setup.h"
#include "cli/run_report.h"
#include "cli/run_results.h"
#include "http/connection_pool.h"
#include "platform/text.h"
#include "probe/check_url_probe.h"
#include "sources/bookmark_stores.h"

namespace {

using namespace zarvel;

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
    std::optional<cli::Options> options = ReadOptions({argv + 1, argv + argc});
    if (!options)
        return 2;
    cli::ChooseDefaultFormat(*options, isatty(STDOUT_FILENO) == 1);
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
    cli::CommandLineRun run(links, interrupts.Flag(), *options, *rules, results, noRows ? noRows.get() : stdout,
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
    if (checked)
        run.Run(probe, limits);
    else
        run.End();
    if (crawl)
        cli::PrintCrawlFigures(*crawl, stderr);
    if (run.NetworkSeemedDown()) {
        std::fprintf(stderr, "zarvel-check: %s\n", std::string(kNetworkDownNotice).c_str());
    } else if (run.LocalFailures().OutsideNetworkSeemsDown()) {
        std::fprintf(stderr, "zarvel-check: %s (%s links)\n", std::string(kOutsideNetworkDownNotice).c_str(),
                     GroupedCount(run.LocalFailures().OutsideLocalFailures()).c_str());
    }
    // The save: a first interrupt lets it go to its end, whatever its size; a second ends the
    // program at once and says what was not written.
    const bool written = [&] {
        cli::InterruptWatcher::SavePhase saving(interrupts);
        return cli::WriteRunOutputs(*options, results, checked && session.has_value(), stdout, stderr,
                                    [&](std::vector<std::string> unsaved) { saving.SetUnsaved(std::move(unsaved)); },
                                    crawl && interrupts.Flag().IsRaised());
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
