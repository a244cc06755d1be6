#pragma once
// The command line of zarvel-check.

#include <optional>
#include <string>
#include <vector>

#include "check/check_run_engine.h"

namespace zarvel::cli {

enum class LinkSourceKind {
    Argument,   // a link given on the command line
    StandardInput,
    TextFile,   // -f FILE: one link per line
    HtmlFile,   // --html FILE
    WebPage,    // --page URL
    Bookmarks,  // --bookmarks ie|firefox|opera|chrome, or a Chromium-family selector (brave, chrome:"Profile 2")
    Crawl,      // --crawl URL: the page and every page of its site it leads to
};

struct LinkSource {
    LinkSourceKind kind;
    // The link (blanks around it trimmed), file, page URL (as the page dialog completes it) or
    // browser name; empty for standard input.
    std::string value;
};

enum class OutputFormat { Csv, Json };

struct Options {
    std::vector<LinkSource> sources;  // in the order given
    bool showHelp = false;
    int jobs = kDefaultCheckJobs;          // -j, --jobs
    int perHost = kDefaultChecksPerHost;   // --per-host
    bool retryFailed = false;              // --retry-failed
    bool showVersion = false;  // --version: print kVersionLine and end
    bool listBookmarkStores = false;  // --bookmarks list
    OutputFormat format = OutputFormat::Csv;
    bool strict = false;                     // blocked, transient and unknown links fail the run too
    std::optional<std::string> parkingList;  // a list of parking services in place of the built-in one

    // Fixing the bookmarks of one browser profile where they live.
    std::optional<unsigned> fixActions;  // --fix move-broken,delete-broken,apply-redirects,dedupe
    bool dryRun = false;                 // --dry-run: print the fix's plan, change nothing
    std::optional<std::string> restore;  // --restore BROWSER[:PROFILE]: put the newest backup back
    // Whole-site checks (--crawl).
    std::vector<std::string> scopes;    // --scope PREFIX: in place of the start page's site and folder
    int crawlDepth = -1;                // --depth N; -1: no limit
    int crawlMaxPages = 10000;          // --max-pages N
    bool ignoreRobots = false;          // --ignore-robots
    bool checkFragments = true;         // --no-fragments turns it off
    std::vector<std::string> sitemaps;  // --sitemap URL
};

[[nodiscard]] inline bool CrawlsASite(const Options& options)
{
    for (const LinkSource& source : options.sources)
        if (source.kind == LinkSourceKind::Crawl)
            return true;
    return false;
}

// The options, or nothing (with `error` set) when the command line is not understood.
[[nodiscard]] std::optional<Options> ParseOptions(const std::vector<std::string>& arguments, std::string& error);

// The bookmark command id of a browser name (ie, firefox, opera, chrome), or 0.
[[nodiscard]] int BookmarkCommandOfBrowser(const std::string& browser);

extern const char* const kUsage;
// "zarvel-check" and the project's version, with the line end.
extern const char* const kVersionLine;

}  // namespace zarvel::cli
