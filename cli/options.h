#pragma once
// The command line of zarvel-check.

#include <chrono>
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
};

struct LinkSource {
    LinkSourceKind kind;
    // The link (blanks around it trimmed), file, page URL (as the page dialog completes it) or
    // browser name; empty for standard input.
    std::string value;
};

enum class OutputFormat {
    Csv,
    Json,
    // Reports, written once the run has ended.
    Junit,
    Markdown,
    Html,
};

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

    // Dead pages that answer 200, and archived copies of broken links.
    bool notFoundPages = true;               // --no-soft-404 turns the check off
    bool suggestArchive = false;             // --suggest-archive
    std::optional<std::string> archiveEndpoint;  // --archive-endpoint, else ZARVEL_ARCHIVE_ENDPOINT
    // Reports and results kept between runs.
    std::optional<std::string> outputFile;       // --output FILE: the format's text goes there, whole
    std::optional<std::string> sessionFile;      // --session FILE: read before the run, written after it
    std::optional<std::chrono::seconds> maxAge;  // --max-age DURATION: links OK within it are not asked again
};

// The options, or nothing (with `error` set) when the command line is not understood.
[[nodiscard]] std::optional<Options> ParseOptions(const std::vector<std::string>& arguments, std::string& error);

// A duration such as "30m", "12h" or "7d" (s, m, h, d or w after a whole number); nothing
// for anything else.
[[nodiscard]] std::optional<std::chrono::seconds> ParseDuration(const std::string& text);

// The bookmark command id of a browser name (ie, firefox, opera, chrome), or 0.
[[nodiscard]] int BookmarkCommandOfBrowser(const std::string& browser);

extern const char* const kUsage;
// "zarvel-check" and the project's version, with the line end.
extern const char* const kVersionLine;

}  // namespace zarvel::cli
