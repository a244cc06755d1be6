#pragma once
// The command line of zarvel-check, and the config file that sets the same options.
//
// Every option is one row of the option table in options.cpp (kOptionTable): its long name,
// its short letter, the shape of its value and the function that applies a value to Options.
// The parser reads the command line through that table alone, and the config file's keys are
// the same rows: a key is an option's long name, its TOML type follows from the value shape
// (a switch takes true or false, a number an integer, a text a string, a list a string or an
// array of strings). To add an option, add its row (and its field below): it is then a
// command-line option and a config key at once, with nothing else to edit.

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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
    Crawl,      // --crawl URL: the page and the pages of its site it leads to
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

// Answer codes from `first` to `last`, both included (--accept 200..299,403).
struct CodeRange {
    int first = 0;
    int last = 0;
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
    std::optional<std::string> restoreBackup;  // --backup NAME: the backup --restore puts back
    std::optional<std::string> listBackups;    // --list-backups BROWSER[:PROFILE]

    // Dead pages that answer 200, and archived copies of broken links.
    bool notFoundPages = true;               // --no-soft-404 turns the check off
    bool suggestArchive = false;             // --suggest-archive
    std::optional<std::string> archiveEndpoint;  // --archive-endpoint, else ZARVEL_ARCHIVE_ENDPOINT
    // Reports and results kept between runs.
    std::optional<std::string> outputFile;       // --output FILE: the format's text goes there, whole
    std::optional<std::string> sessionFile;      // --session FILE: read before the run, written after it
    std::optional<std::chrono::seconds> maxAge;  // --max-age DURATION: links OK within it are not asked again
    // Rules and requests (cli/request_setup.h turns them into the run's RequestOptions).
    std::vector<std::string> excludePatterns;  // --exclude: PCRE2 patterns on the resolved link
    std::vector<std::string> includePatterns;  // --include
    std::vector<CodeRange> acceptedCodes;      // --accept: answer codes that count as OK
    std::vector<std::string> headers;          // --header "Name: value", checked
    std::optional<std::string> userAgent;      // --user-agent
    std::optional<std::string> cookieJar;      // --cookie-jar FILE (Netscape cookie file format)
    std::optional<std::string> user;           // --user NAME:PASSWORD, or ZARVEL_USER
    std::optional<std::string> proxy;          // --proxy URL
    std::vector<std::string> scopePrefixes;    // --scope PREFIX: where headers, cookies and credentials may go
    std::optional<std::string> configFile;     // --config FILE (command line only)
    // Whole-site checks (--crawl); --scope above also says which pages are read for links.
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

// How an option takes its value, on the command line and as a config key.
enum class OptionValue {
    None,      // a switch (--strict); config: true or false
    Number,    // -j 8; config: an integer
    Text,      // --format json; the last one given counts; config: a string
    TextList,  // repeatable (--header A --header B); config: a string or an array of strings
};

enum class OptionPlace {
    Anywhere,
    CommandLineOnly,  // --help, --version, --config: no config key
    LinkSource,       // a config file's link sources count only when the command line names none
};

struct OptionSpec {
    std::string_view longName;  // without "--"; also the config key
    char shortName;             // 0 when there is none
    OptionValue value;
    OptionPlace place;
    // Applies one value ("" for a switch) as the option `shownName` ("--jobs", "-j"); false,
    // with `error` set, when the value is refused. An error never quotes a private value.
    bool (*apply)(Options& options, std::string_view shownName, const std::string& value, std::string& error);
};

// Every option, in the order of the help text.
[[nodiscard]] std::span<const OptionSpec> OptionTable() noexcept;
// The option of a long name (without "--"), or null.
[[nodiscard]] const OptionSpec* FindOption(std::string_view longName) noexcept;

// One value a config file gives: the key (an option's long name), the value in the option's
// command-line text form ("" for a switch that is on), and where it stands ("FILE:LINE").
struct ConfigSetting {
    std::string key;
    std::string value;
    std::string place;
};

// The options, or nothing (with `error` set) when the command line is not understood.
[[nodiscard]] std::optional<Options> ParseOptions(const std::vector<std::string>& arguments, std::string& error);
// The command line over a config file's settings: a setting of an option that the command line
// gives too is left out (a list given on the command line replaces the file's), and the file's
// link sources count only when the command line names no link at all. A refused value of the
// file names its place and key.
[[nodiscard]] std::optional<Options> ParseOptions(const std::vector<std::string>& arguments,
                                                  const std::vector<ConfigSetting>& config, std::string& error);
// The command line alone, without asking for links: enough to learn --config, --help and
// --version before a config file is read.
[[nodiscard]] std::optional<Options> PeekCommandLine(const std::vector<std::string>& arguments, std::string& error);
// True when the command line gives this option (by its long name, without "--").
[[nodiscard]] bool CommandLineGives(const std::vector<std::string>& arguments, std::string_view longName);

// A duration such as "30m", "12h" or "7d" (s, m, h, d or w after a whole number); nothing
// for anything else.
[[nodiscard]] std::optional<std::chrono::seconds> ParseDuration(const std::string& text);

// The bookmark command id of a browser name (ie, firefox, opera, chrome), or 0.
[[nodiscard]] int BookmarkCommandOfBrowser(const std::string& browser);

extern const char* const kUsage;
// "zarvel-check" and the project's version, with the line end.
extern const char* const kVersionLine;

}  // namespace zarvel::cli
