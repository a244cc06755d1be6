#pragma once
// The command line of zarvel-check, and the config file that sets the same options.
//
// Every option is one row of the option table (cli/option_table.cpp): its long name, its
// short letter, the shape of its value, what a value does to Options, and everything said
// about it elsewhere: its lines of the usage text and their heading, its value name, and what
// shell completions offer for it. The parser reads the command line through that table alone,
// the usage text (cli/usage_text.h) and the completion scripts (cli/completion_scripts.h) are
// made from it, and a test holds the man page to it. The config file's keys are the same rows:
// a key is an option's long name, its TOML type follows from the value shape (a switch takes
// true or false, a number an integer, a text a string, a list a string or an array of
// strings). To add an option, add its row (and its field below): it is then a command-line
// option, a config key, a usage entry and a completion at once; only the man page is written
// by hand, and the test says when it lacks the option.

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "check/check_run_engine.h"
#include "report/output_formats.h"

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

using report::OutputFormat;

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
    bool formatGiven = false;  // by --format or the config file, not by default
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
    bool allPlaces = false;                      // --all-places: reports list every place of a problem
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

// The headings of the usage text, in its order.
enum class OptionGroup {
    LinkSources,
    Output,
    FixingBookmarks,
    HowChecked,
    RulesAndRequests,
    DeadPages,
    WholeSite,
    KeptResults,
};

// What a shell completion offers as an option's value.
enum class ValueOffer {
    Nothing,     // free text: the shell offers nothing
    Files,       // file names, only those ending in `fileTypes` when it is set
    Urls,
    Choices,     // one of `choices`
    ChoiceList,  // several of `choices`, separated by commas
};

// One entry of the usage text: what is typed (the left column) and what it does, a line of
// the right column per '\n' (an empty first line puts the left column on a line of its own).
struct UsageEntry {
    std::string_view left{};
    std::string_view help{};
};

using ApplyFunction = bool (*)(Options& options, std::string_view shownName, const std::string& value,
                               std::string& error);

struct OptionSpec {
    std::string_view longName{};  // without "--"; also the config key
    char shortName = 0;           // 0 when there is none
    OptionValue value = OptionValue::None;
    OptionPlace place = OptionPlace::Anywhere;

    // How the usage text, the man page and the completions name it.
    OptionGroup group = OptionGroup::Output;
    std::string_view valueName{};   // "FILE", "N", "BROWSER[:PROFILE]"; empty for a switch
    std::string_view help{};        // the usage's lines beside it, as in UsageEntry
    std::string_view usageValue{};  // what the usage shows in place of valueName ("csv|json")
    UsageEntry alsoShown{};         // a second usage entry just below it (--bookmarks list)
    std::string_view summary{};     // one short line for completion menus

    // What completions offer for its value.
    ValueOffer offer = ValueOffer::Nothing;
    std::string_view fileTypes{};  // Files: the name endings, "htm|html|shtml|xhtml"
    std::span<const std::string_view> choices{};
    // --help and --version: nothing goes with them, so completions offer nothing after them.
    bool answeredAlone = false;

    // What a value does; exactly one of these is set. A switch sets `flag` to `flagValue`;
    // plain text is kept in `text` (the last one given counts) or added to `texts`.
    bool Options::*flag = nullptr;
    bool flagValue = true;
    std::optional<std::string> Options::*text = nullptr;
    std::vector<std::string> Options::*texts = nullptr;
    // Anything else: applies one value ("" for a switch) as the option `shownName` ("--jobs",
    // "-j"); false, with `error` set, when the value is refused. An error never quotes a
    // private value.
    ApplyFunction apply = nullptr;
};

// One heading of the usage text, and the entries under it that are no option (URL, -).
struct OptionGroupSpec {
    OptionGroup group;
    std::string_view heading;
    std::span<const UsageEntry> leading;
};

// Every option, in the order of the help text.
[[nodiscard]] std::span<const OptionSpec> OptionTable() noexcept;
// The option of a long name (without "--"), or null.
[[nodiscard]] const OptionSpec* FindOption(std::string_view longName) noexcept;
// The usage text's headings, in its order.
[[nodiscard]] std::span<const OptionGroupSpec> OptionGroups() noexcept;
// Applies one value of `option` to `options` through the row's member or function.
[[nodiscard]] bool ApplyOption(const OptionSpec& option, Options& options, std::string_view shownName,
                               const std::string& value, std::string& error);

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

// The usage text (--help), made from the option table when the program starts.
extern const char* const kUsage;
// "zarvel-check" and the project's version, with the line end.
extern const char* const kVersionLine;

}  // namespace zarvel::cli
