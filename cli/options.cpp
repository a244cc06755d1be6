#include "cli/options.h"

#include <algorithm>

#include "cli/link_rules.h"
#include "http/request_options.h"
#include "platform/text.h"
#include "sources/bookmark_commands.h"
#include "sources/url_input_rules.h"
#include "sources/bookmark_stores.h"
#include "fix/bookmark_fix_plan.h"

namespace zarvel::cli {

const char* const kUsage =
    "usage: zarvel-check [OPTION]... [URL]...\n"
    "\n"
    "Checks each link: does its host resolve (Host: 正常 or 异常), which HTTP status code\n"
    "and reason phrase its server answers to a GET that does not follow redirects, and where\n"
    "a redirect points. Prints the results as CSV (the format of the window's export).\n"
    "\n"
    "Where the links come from (any mix, in order; duplicates in other letter case are\n"
    "checked once):\n"
    "  URL                   a link\n"
    "  -                     links on standard input, one per line\n"
    "  -f, --file FILE       links in a text file, one per line\n"
    "  --html FILE           the href and src links of an HTML file (relative ones are skipped)\n"
    "  --page URL            the href and src links of a web page (relative ones resolved;\n"
    "                        a URL without a scheme is taken as http)\n"
    "  --bookmarks BROWSER   the bookmarks of ie, firefox, opera or chrome, or of one profile of\n"
    "                        a Chromium-family browser: brave, vivaldi, edge, chromium, yandex,\n"
    "                        chrome:\"Profile 2\" (browser, or browser:profile folder or name)\n"
    "  --bookmarks list      list the Chromium-family profiles found, and exit\n"
    "  --crawl URL           the page and every page of its site it leads to, breadth first:\n"
    "                        every link found on them is checked once, with the pages and\n"
    "                        lines it is on\n"
    "\n"
    "Output:\n"
    "  --format csv|json     csv (the default): the window's export; json: one object per link\n"
    "                        with its eight cells, verdict class, detail and evidence\n"
    "  --format junit|markdown|html\n"
    "                        a report once the run has ended: JUnit XML (a test suite per\n"
    "                        page, broken links fail), Markdown for an issue, or one\n"
    "                        self-contained HTML page that sorts and filters\n"
    "  --output FILE         write the output to FILE (replaced whole, never half-written)\n"
    "                        instead of standard output\n"
    "  --strict              blocked, transient and unknown links fail the run as well\n"
    "  --parking-list FILE   the list of parking services to use in place of the built-in one\n"
    "  -h, --help            this text\n"
    "  --version             the program's version\n"
    "\n"
    "Fixing bookmarks where the browser keeps them (Firefox, Chromium-family browsers):\n"
    "  --fix ACTION[,ACTION...]  with --bookmarks BROWSER[:PROFILE]: check its bookmarks, then\n"
    "                        move-broken (into \"Broken links 失效链接\" under Other bookmarks),\n"
    "                        delete-broken, apply-redirects (301, 308 and http→https), dedupe;\n"
    "                        prints one line per change and the counts; a backup of the store\n"
    "                        is made beside it first; refused while the browser is running\n"
    "  --dry-run             with --fix: print the plan only, change nothing\n"
    "  --restore BROWSER[:PROFILE]  put the newest complete backup of that store back (one\n"
    "                        not put back before: each restore goes one fix further back),\n"
    "                        and exit; the backup is checked first, a damaged one never used\n"
    "  --backup NAME         with --restore: put back this backup (a name --list-backups shows)\n"
    "  --list-backups BROWSER[:PROFILE]  list the backups of that store with their time and\n"
    "                        bookmark count, newest first, and exit; ten are kept per store\n"
    "\n"
    "How the links are checked:\n"
    "  -j, --jobs N          check up to N links at once (1 to 256, default 32; 1 checks\n"
    "                        one link after another)\n"
    "  --per-host N          at most N links of one host at once (default 4)\n"
    "  --retry-failed        try links that got no answer once more, at the end of the run\n"
    "\n"
    "Rules and requests:\n"
    "  --exclude REGEX       leave out links that match (PCRE2, on the resolved link);\n"
    "                        listed as \"Excluded 已排除\" in json, not in csv; repeatable\n"
    "  --include REGEX       check links that match even when excluded; once given, links\n"
    "                        that match no --include are left out; repeatable\n"
    "  --accept CODES        answer codes that count as OK, such as 200..299,403\n"
    "  --header 'Name: value'  send this header line; repeatable\n"
    "  --user-agent TEXT     the User-Agent of every request\n"
    "  --cookie-jar FILE     send the cookies of a Netscape cookie file (curl's, browsers' exports)\n"
    "  --user NAME:PASSWORD  HTTP Basic credentials (or the environment variable ZARVEL_USER,\n"
    "                        which keeps the password out of the process list)\n"
    "  --proxy URL           send every request through this proxy (without it, http_proxy,\n"
    "                        https_proxy and no_proxy count)\n"
    "  --scope PREFIX        where headers, cookies and credentials may go, and which pages\n"
    "                        --crawl reads (repeatable); by default the folder of each --page\n"
    "                        and --crawl; with neither, headers and credentials go nowhere;\n"
    "                        never to another URL, not even through a redirect\n"
    "  --config FILE         read options from this TOML file instead of ./zarvel-check.toml or\n"
    "                        $XDG_CONFIG_HOME/zarvel/zarvel-check.toml; one key per long option\n"
    "                        (jobs = 8, strict = true, header = [\"A: b\"]); the command line wins\n"
    "\n"
    "Dead pages and archived copies:\n"
    "  --no-soft-404         do not read the pages of 200 answers; by default a page that says\n"
    "                        it is not there, on a host that answers a made-up path with the\n"
    "                        same page, is broken: \"Page not found (answers 200)\"\n"
    "  --suggest-archive     ask the archive's availability service for the nearest archived\n"
    "                        copy of each broken link (at most one question a second)\n"
    "  --archive-endpoint URL  the availability service (default\n"
    "                        https://archive.org/wayback/available; also ZARVEL_ARCHIVE_ENDPOINT)\n"
    "\n"
    "Checking a whole site (--crawl):\n"
    "  --depth N             read pages at most N links away from the start (0: the start\n"
    "                        page only; default no limit)\n"
    "  --max-pages N         read at most N pages (default 10000); later ones are only checked\n"
    "  --sitemap URL         a sitemap whose pages start the crawl too (repeatable; robots.txt's\n"
    "                        sitemaps and /sitemap.xml are read anyway)\n"
    "  --ignore-robots       read pages that robots.txt keeps crawlers away from (otherwise\n"
    "                        they are \"Not checked: robots.txt\") and ignore its Crawl-delay\n"
    "  --no-fragments        do not check that a link's #fragment names an anchor of its page\n"
    "\n"
    "Results kept between runs:\n"
    "  --session FILE        read the results of earlier runs from a session file (the\n"
    "                        window's format) and write this run's into it; with no other\n"
    "                        links given, its own links are checked\n"
    "  --max-age DURATION    with --session: links that were OK within DURATION (30m, 12h,\n"
    "                        7d) keep their results and are not asked again; failed ones\n"
    "                        are always checked\n"
    "\n"
    "Rows are printed in the order of the links as soon as they are decided.\n"
    "\n"
    "Each link gets a verdict: ok, redirect, broken, blocked (a bot wall turned the checker\n"
    "away), transient (a failure that often passes) or unknown. A summary line by class goes\n"
    "to standard error.\n"
    "\n"
    "Exit status: 0 when no link is broken, 1 when any is (with --strict also when any is\n"
    "blocked, transient, unknown or not checked), 2 for a usage error or a source that could\n"
    "not be read (with --fix or --restore: also when the browser is running, the bookmarks\n"
    "changed since the check, or no backup could be made), 130 when interrupted (SIGINT), 143 when terminated (SIGTERM); the rows\n"
    "checked until then are printed (and saved to the session file).\n";

const char* const kVersionLine = "zarvel-check " ZARVEL_VERSION "\n";

namespace {

// The value of a count option: a whole number from 1 to `most`.
bool ReadCount(std::string_view name, const std::string& value, int most, int& count, std::string& error)
{
    int read = 0;
    for (const char c : value) {
        if (c < '0' || c > '9' || read > most) {
            read = -1;
            break;
        }
        read = read * 10 + (c - '0');
    }
    if (value.empty() || read < 1 || read > most) {
        error = "option " + std::string(name) + " needs a whole number from 1 to " + std::to_string(most);
        return false;
    }
    count = read;
    return true;
}

// Blanks around a value that names one link or page; the same set the text-file reading skips.
constexpr std::string_view kBlanks = " \t\r\n\b";

std::string TrimBlanks(std::string text)
{
    TrimLeftChars(text, kBlanks);
    TrimRightChars(text, kBlanks);
    return text;
}

bool AddSource(Options& options, LinkSourceKind kind, std::string value)
{
    options.sources.push_back({kind, std::move(value)});
    return true;
}

bool ApplyFile(Options& options, std::string_view, const std::string& value, std::string&)
{
    return AddSource(options, LinkSourceKind::TextFile, value);
}

bool ApplyHtml(Options& options, std::string_view, const std::string& value, std::string&)
{
    return AddSource(options, LinkSourceKind::HtmlFile, value);
}

bool ApplyPage(Options& options, std::string_view shownName, const std::string& value, std::string& error)
{
    // The page is named as in the window's page dialog, so that its relative links resolve
    // against the URL that is actually downloaded.
    const std::optional<std::string> page = ApplyUrlInputRules(TrimBlanks(value));
    if (!page) {
        error = "option " + std::string(shownName) + " needs a URL";
        return false;
    }
    return AddSource(options, LinkSourceKind::WebPage, *page);
}

bool ApplyBookmarks(Options& options, std::string_view, const std::string& value, std::string& error)
{
    if (!IsKnownBookmarkSelector(value) && !StartsWithIgnoreAsciiCase(value, "firefox:")) {
        error = "unknown browser '" + value +
                "' (ie, firefox, opera, chrome, chromium, brave, vivaldi, edge, yandex, ... or list)";
        return false;
    }
    if (AsciiLowerCopy(value) == "list") {
        options.listBookmarkStores = true;
        return true;
    }
    return AddSource(options, LinkSourceKind::Bookmarks, value);
}

bool ApplyCrawl(Options& options, std::string_view shownName, const std::string& value, std::string& error)
{
    const std::optional<std::string> start = ApplyUrlInputRules(TrimBlanks(value));
    if (!start) {
        error = "option " + std::string(shownName) + " needs a URL";
        return false;
    }
    return AddSource(options, LinkSourceKind::Crawl, *start);
}

// The --format names, in the order the usage lists them.
struct FormatName {
    const char* name;
    OutputFormat format;
};

constexpr FormatName kFormatNames[] = {
    {"csv", OutputFormat::Csv},           {"json", OutputFormat::Json}, {"junit", OutputFormat::Junit},
    {"markdown", OutputFormat::Markdown}, {"html", OutputFormat::Html},
};

bool ApplyFormat(Options& options, std::string_view, const std::string& value, std::string& error)
{
    for (const FormatName& format : kFormatNames) {
        if (value == format.name) {
            options.format = format.format;
            return true;
        }
    }
    error = "unknown format '" + value + "' (csv, json, junit, markdown or html)";
    return false;
}

bool ApplyStrict(Options& options, std::string_view, const std::string&, std::string&)
{
    options.strict = true;
    return true;
}

bool ApplyParkingList(Options& options, std::string_view, const std::string& value, std::string&)
{
    options.parkingList = value;
    return true;
}

bool ApplyHelp(Options& options, std::string_view, const std::string&, std::string&)
{
    options.showHelp = true;
    return true;
}

bool ApplyVersion(Options& options, std::string_view, const std::string&, std::string&)
{
    options.showVersion = true;
    return true;
}

bool ApplyJobs(Options& options, std::string_view shownName, const std::string& value, std::string& error)
{
    return ReadCount(shownName, value, kMostCheckJobs, options.jobs, error);
}

bool ApplyPerHost(Options& options, std::string_view shownName, const std::string& value, std::string& error)
{
    return ReadCount(shownName, value, 1'000'000, options.perHost, error);
}

bool ApplyRetryFailed(Options& options, std::string_view, const std::string&, std::string&)
{
    options.retryFailed = true;
    return true;
}

// Fixing bookmarks.

bool ApplyFix(Options& options, std::string_view, const std::string& value, std::string& error)
{
    std::string unknown;
    options.fixActions = ParseFixActions(value, &unknown);
    if (!options.fixActions) {
        error = "unknown fix '" + unknown + "' (move-broken, delete-broken, apply-redirects, dedupe)";
        return false;
    }
    return true;
}

bool ApplyDryRun(Options& options, std::string_view, const std::string&, std::string&)
{
    options.dryRun = true;
    return true;
}

bool ApplyRestore(Options& options, std::string_view, const std::string& value, std::string&)
{
    options.restore = value;
    return true;
}

bool ApplyBackup(Options& options, std::string_view, const std::string& value, std::string&)
{
    options.restoreBackup = value;
    return true;
}

bool ApplyListBackups(Options& options, std::string_view, const std::string& value, std::string&)
{
    options.listBackups = value;
    return true;
}

// Rules and requests.

bool ApplyExclude(Options& options, std::string_view shownName, const std::string& value, std::string& error)
{
    if (!IsUsableLinkPattern(value, error)) {
        error = "option " + std::string(shownName) + ": " + error;
        return false;
    }
    options.excludePatterns.push_back(value);
    return true;
}

bool ApplyInclude(Options& options, std::string_view shownName, const std::string& value, std::string& error)
{
    if (!IsUsableLinkPattern(value, error)) {
        error = "option " + std::string(shownName) + ": " + error;
        return false;
    }
    options.includePatterns.push_back(value);
    return true;
}

bool ApplyAccept(Options& options, std::string_view shownName, const std::string& value, std::string& error)
{
    const std::optional<std::vector<CodeRange>> ranges = ReadCodeRanges(value);
    if (!ranges) {
        error = "option " + std::string(shownName) + " needs answer codes from 100 to 999, such as 200..299,403";
        return false;
    }
    options.acceptedCodes.insert(options.acceptedCodes.end(), ranges->begin(), ranges->end());
    return true;
}

bool ApplyHeader(Options& options, std::string_view shownName, const std::string& value, std::string& error)
{
    // The value may be a secret: the message does not repeat it.
    if (!IsHeaderLine(value)) {
        error = "option " + std::string(shownName) + " needs \"Name: value\" (one line, a name without blanks)";
        return false;
    }
    options.headers.push_back(value);
    return true;
}

bool ApplyUserAgent(Options& options, std::string_view shownName, const std::string& value, std::string& error)
{
    if (!IsHeaderLine("User-Agent: " + value)) {
        error = "option " + std::string(shownName) + " needs one line of text";
        return false;
    }
    options.userAgent = value;
    return true;
}

bool ApplyCookieJar(Options& options, std::string_view, const std::string& value, std::string&)
{
    options.cookieJar = value;
    return true;
}

bool ApplyUser(Options& options, std::string_view shownName, const std::string& value, std::string& error)
{
    const size_t colon = value.find(':');
    if (colon == 0 || colon == std::string::npos || !IsHeaderLine("X: " + value)) {
        error = "option " + std::string(shownName) + " needs NAME:PASSWORD";
        return false;
    }
    options.user = value;
    return true;
}

bool ApplyProxy(Options& options, std::string_view shownName, const std::string& value, std::string& error)
{
    if (value.empty() || !IsHeaderLine("X: " + value)) {
        error = "option " + std::string(shownName) + " needs a URL";
        return false;
    }
    options.proxy = value;
    return true;
}

bool ApplyScope(Options& options, std::string_view, const std::string& value, std::string&)
{
    options.scopePrefixes.push_back(value);
    return true;
}

// Whole-site checks.
bool ApplyDepth(Options& options, std::string_view shownName, const std::string& value, std::string& error)
{
    if (value == "0") {
        options.crawlDepth = 0;
        return true;
    }
    if (!ReadCount(shownName, value, 1'000'000, options.crawlDepth, error)) {
        error = "option " + std::string(shownName) + " needs a whole number from 0 to 1000000";
        return false;
    }
    return true;
}

bool ApplyMaxPages(Options& options, std::string_view shownName, const std::string& value, std::string& error)
{
    return ReadCount(shownName, value, 100'000'000, options.crawlMaxPages, error);
}

bool ApplySitemap(Options& options, std::string_view shownName, const std::string& value, std::string& error)
{
    const std::string sitemap = TrimBlanks(value);
    if (!StartsWithIgnoreAsciiCase(sitemap, "http://") && !StartsWithIgnoreAsciiCase(sitemap, "https://")) {
        error = "option " + std::string(shownName) + " needs an http or https URL";
        return false;
    }
    options.sitemaps.push_back(sitemap);
    return true;
}

bool ApplyIgnoreRobots(Options& options, std::string_view, const std::string&, std::string&)
{
    options.ignoreRobots = true;
    return true;
}

bool ApplyNoFragments(Options& options, std::string_view, const std::string&, std::string&)
{
    options.checkFragments = false;
    return true;
}

// Dead pages that answer 200, and archived copies of broken links.
bool ApplyNoSoftNotFound(Options& options, std::string_view, const std::string&, std::string&)
{
    options.notFoundPages = false;
    return true;
}

bool ApplySuggestArchive(Options& options, std::string_view, const std::string&, std::string&)
{
    options.suggestArchive = true;
    return true;
}

bool ApplyArchiveEndpoint(Options& options, std::string_view shownName, const std::string& value, std::string& error)
{
    if (!StartsWithIgnoreAsciiCase(value, "http://") && !StartsWithIgnoreAsciiCase(value, "https://")) {
        error = "option " + std::string(shownName) + " needs an http or https URL";
        return false;
    }
    options.archiveEndpoint = value;
    return true;
}

// Reports and results kept between runs.
bool ApplyOutput(Options& options, std::string_view shownName, const std::string& value, std::string& error)
{
    if (value.empty()) {
        error = "option " + std::string(shownName) + " needs a file name";
        return false;
    }
    options.outputFile = value;
    return true;
}

bool ApplySession(Options& options, std::string_view shownName, const std::string& value, std::string& error)
{
    if (value.empty()) {
        error = "option " + std::string(shownName) + " needs a file name";
        return false;
    }
    options.sessionFile = value;
    return true;
}

bool ApplyMaxAge(Options& options, std::string_view, const std::string& value, std::string& error)
{
    options.maxAge = ParseDuration(value);
    if (!options.maxAge) {
        error = "option --max-age needs a duration such as 30m, 12h or 7d";
        return false;
    }
    return true;
}

bool ApplyConfig(Options& options, std::string_view, const std::string& value, std::string&)
{
    options.configFile = value;
    return true;
}

// Every option of zarvel-check. A row here is a command-line option and a config key at once.
constexpr OptionSpec kOptionTable[] = {
    // Link sources.
    {"file", 'f', OptionValue::TextList, OptionPlace::LinkSource, &ApplyFile},
    {"html", 0, OptionValue::TextList, OptionPlace::LinkSource, &ApplyHtml},
    {"page", 0, OptionValue::TextList, OptionPlace::LinkSource, &ApplyPage},
    {"bookmarks", 0, OptionValue::TextList, OptionPlace::LinkSource, &ApplyBookmarks},
    {"crawl", 0, OptionValue::TextList, OptionPlace::LinkSource, &ApplyCrawl},
    // Output.
    {"format", 0, OptionValue::Text, OptionPlace::Anywhere, &ApplyFormat},
    {"strict", 0, OptionValue::None, OptionPlace::Anywhere, &ApplyStrict},
    {"parking-list", 0, OptionValue::Text, OptionPlace::Anywhere, &ApplyParkingList},
    {"help", 'h', OptionValue::None, OptionPlace::CommandLineOnly, &ApplyHelp},
    {"version", 0, OptionValue::None, OptionPlace::CommandLineOnly, &ApplyVersion},
    // How the links are checked.
    {"jobs", 'j', OptionValue::Number, OptionPlace::Anywhere, &ApplyJobs},
    {"per-host", 0, OptionValue::Number, OptionPlace::Anywhere, &ApplyPerHost},
    {"retry-failed", 0, OptionValue::None, OptionPlace::Anywhere, &ApplyRetryFailed},
    // Fixing bookmarks: they change a user's files, so only a command line asks for them.
    {"fix", 0, OptionValue::Text, OptionPlace::CommandLineOnly, &ApplyFix},
    {"dry-run", 0, OptionValue::None, OptionPlace::CommandLineOnly, &ApplyDryRun},
    {"restore", 0, OptionValue::Text, OptionPlace::CommandLineOnly, &ApplyRestore},
    {"backup", 0, OptionValue::Text, OptionPlace::CommandLineOnly, &ApplyBackup},
    {"list-backups", 0, OptionValue::Text, OptionPlace::CommandLineOnly, &ApplyListBackups},
    // Rules and requests.
    {"exclude", 0, OptionValue::TextList, OptionPlace::Anywhere, &ApplyExclude},
    {"include", 0, OptionValue::TextList, OptionPlace::Anywhere, &ApplyInclude},
    {"accept", 0, OptionValue::TextList, OptionPlace::Anywhere, &ApplyAccept},
    {"header", 0, OptionValue::TextList, OptionPlace::Anywhere, &ApplyHeader},
    {"user-agent", 0, OptionValue::Text, OptionPlace::Anywhere, &ApplyUserAgent},
    {"cookie-jar", 0, OptionValue::Text, OptionPlace::Anywhere, &ApplyCookieJar},
    {"user", 0, OptionValue::Text, OptionPlace::Anywhere, &ApplyUser},
    {"proxy", 0, OptionValue::Text, OptionPlace::Anywhere, &ApplyProxy},
    {"scope", 0, OptionValue::TextList, OptionPlace::Anywhere, &ApplyScope},
    {"config", 0, OptionValue::Text, OptionPlace::CommandLineOnly, &ApplyConfig},
    // Whole-site checks.
    {"depth", 0, OptionValue::Number, OptionPlace::Anywhere, &ApplyDepth},
    {"max-pages", 0, OptionValue::Number, OptionPlace::Anywhere, &ApplyMaxPages},
    {"sitemap", 0, OptionValue::TextList, OptionPlace::Anywhere, &ApplySitemap},
    {"ignore-robots", 0, OptionValue::None, OptionPlace::Anywhere, &ApplyIgnoreRobots},
    {"no-fragments", 0, OptionValue::None, OptionPlace::Anywhere, &ApplyNoFragments},
    // Dead pages that answer 200, and archived copies of broken links.
    {"no-soft-404", 0, OptionValue::None, OptionPlace::Anywhere, &ApplyNoSoftNotFound},
    {"suggest-archive", 0, OptionValue::None, OptionPlace::Anywhere, &ApplySuggestArchive},
    {"archive-endpoint", 0, OptionValue::Text, OptionPlace::Anywhere, &ApplyArchiveEndpoint},
    // Reports and results kept between runs.
    {"output", 0, OptionValue::Text, OptionPlace::Anywhere, &ApplyOutput},
    {"session", 0, OptionValue::Text, OptionPlace::Anywhere, &ApplySession},
    {"max-age", 0, OptionValue::Text, OptionPlace::Anywhere, &ApplyMaxAge},
};

// One piece of the command line: an option with its value, or a link source of its own.
struct CommandLineItem {
    const OptionSpec* option = nullptr;  // null: `value` is a link, or standard input
    bool standardInput = false;
    std::string shownName;               // the option as typed, without a value
    std::string value;
};

const OptionSpec* FindShortOption(char letter) noexcept
{
    for (const OptionSpec& option : kOptionTable)
        if (option.shortName != 0 && option.shortName == letter)
            return &option;
    return nullptr;
}

// Splits the command line into its options and links; nothing when an option is unknown,
// lacks its value or is given one it does not take.
std::optional<std::vector<CommandLineItem>> ReadCommandLine(const std::vector<std::string>& arguments,
                                                            std::string& error)
{
    std::vector<CommandLineItem> items;
    bool onlyLinksFollow = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        CommandLineItem item;
        if (onlyLinksFollow || argument.empty() || argument[0] != '-') {
            item.value = argument;
            items.push_back(std::move(item));
            continue;
        }
        if (argument == "--") {
            onlyLinksFollow = true;
            continue;
        }
        if (argument == "-") {
            item.standardInput = true;
            items.push_back(std::move(item));
            continue;
        }
        bool valueAttached = false;
        if (argument.starts_with("--")) {
            const size_t equals = argument.find('=');
            item.shownName = argument.substr(0, equals);
            if (equals != std::string::npos) {
                item.value = argument.substr(equals + 1);
                valueAttached = true;
            }
            item.option = FindOption(std::string_view(item.shownName).substr(2));
        } else {
            item.shownName = argument.substr(0, 2);
            item.option = FindShortOption(argument[1]);
            // Only -j takes its value in the same argument (-j8).
            if (argument.size() > 2 && item.option != nullptr && item.option->value == OptionValue::Number) {
                item.value = argument.substr(2);
                valueAttached = true;
            } else if (argument.size() > 2) {
                item.option = nullptr;
                item.shownName = argument;
            }
        }
        if (item.option == nullptr) {
            error = "unknown option " + item.shownName;
            return std::nullopt;
        }
        if (item.option->value == OptionValue::None) {
            if (valueAttached) {
                error = "option " + item.shownName + " takes no value";
                return std::nullopt;
            }
        } else if (!valueAttached) {
            if (i + 1 >= arguments.size()) {
                error = "option " + item.shownName + " needs a value";
                return std::nullopt;
            }
            item.value = arguments[++i];
        }
        items.push_back(std::move(item));
    }
    return items;
}

bool IsLinkItem(const CommandLineItem& item) noexcept
{
    return item.option == nullptr || item.option->place == OptionPlace::LinkSource;
}

std::optional<Options> Parse(const std::vector<std::string>& arguments, const std::vector<ConfigSetting>& config,
                             bool linksNeeded, std::string& error)
{
    const std::optional<std::vector<CommandLineItem>> items = ReadCommandLine(arguments, error);
    if (!items)
        return std::nullopt;
    const auto given = [&](std::string_view longName) {
        return std::any_of(items->begin(), items->end(), [&](const CommandLineItem& item) {
            return item.option != nullptr && item.option->longName == longName;
        });
    };
    const bool commandLineNamesLinks = std::any_of(items->begin(), items->end(), IsLinkItem);

    Options options;
    for (const ConfigSetting& setting : config) {
        const OptionSpec* option = FindOption(setting.key);
        if (option == nullptr || option->place == OptionPlace::CommandLineOnly) {
            error = setting.place + ": unknown key '" + setting.key + "'";
            return std::nullopt;
        }
        if (given(option->longName) || (option->place == OptionPlace::LinkSource && commandLineNamesLinks))
            continue;
        if (!option->apply(options, "--" + setting.key, setting.value, error)) {
            error = setting.place + ": key '" + setting.key + "': " + error;
            return std::nullopt;
        }
    }
    for (const CommandLineItem& item : *items) {
        if (item.standardInput) {
            options.sources.push_back({LinkSourceKind::StandardInput, {}});
        } else if (item.option == nullptr) {
            // A link on the command line is one whole argument: only the blanks around it go.
            options.sources.push_back({LinkSourceKind::Argument, TrimBlanks(item.value)});
        } else if (!item.option->apply(options, item.shownName, item.value, error)) {
            return std::nullopt;
        }
    }
    if (options.fixActions &&
        (options.sources.size() != 1 || options.sources.front().kind != LinkSourceKind::Bookmarks)) {
        error = "--fix needs exactly one source: --bookmarks BROWSER[:PROFILE]";
        return std::nullopt;
    }
    if (options.dryRun && !options.fixActions) {
        error = "--dry-run goes with --fix";
        return std::nullopt;
    }
    if (options.restoreBackup && !options.restore) {
        error = "--backup goes with --restore";
        return std::nullopt;
    }
    if (options.maxAge && !options.sessionFile) {
        error = "option --max-age needs --session FILE (the results it keeps are read from there)";
        return std::nullopt;
    }
    // With a session file and no other source, the session's own links are checked.
    if (linksNeeded && !options.showHelp && !options.showVersion && !options.listBookmarkStores && !options.restore &&
        !options.listBackups &&
        options.sources.empty() && !options.sessionFile) {
        error = "no links given";
        return std::nullopt;
    }
    return options;
}

}  // namespace

std::optional<std::chrono::seconds> ParseDuration(const std::string& text)
{
    // Up to about a century; more is a typing error, and would overflow the arithmetic.
    constexpr long long kMostSeconds = 100LL * 366 * 24 * 3600;
    if (text.size() < 2)
        return std::nullopt;
    long long unit = 0;
    switch (text.back()) {
    case 's': unit = 1; break;
    case 'm': unit = 60; break;
    case 'h': unit = 3600; break;
    case 'd': unit = 24 * 3600; break;
    case 'w': unit = 7 * 24 * 3600; break;
    default: return std::nullopt;
    }
    long long value = 0;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value * unit > kMostSeconds)
            return std::nullopt;
    }
    return std::chrono::seconds(value * unit);
}

std::span<const OptionSpec> OptionTable() noexcept
{
    return kOptionTable;
}

const OptionSpec* FindOption(std::string_view longName) noexcept
{
    for (const OptionSpec& option : kOptionTable)
        if (option.longName == longName)
            return &option;
    return nullptr;
}

int BookmarkCommandOfBrowser(const std::string& browser)
{
    const std::string name = AsciiLowerCopy(browser);
    if (name == "ie")
        return kImportIeFavoritesCommand;
    if (name == "firefox")
        return kImportFirefoxFavoritesCommand;
    if (name == "opera")
        return kImportOperaFavoritesCommand;
    if (name == "chrome")
        return kImportChromeFavoritesCommand;
    return 0;
}

std::optional<Options> ParseOptions(const std::vector<std::string>& arguments, std::string& error)
{
    return Parse(arguments, {}, true, error);
}

std::optional<Options> ParseOptions(const std::vector<std::string>& arguments,
                                    const std::vector<ConfigSetting>& config, std::string& error)
{
    return Parse(arguments, config, true, error);
}

std::optional<Options> PeekCommandLine(const std::vector<std::string>& arguments, std::string& error)
{
    return Parse(arguments, {}, false, error);
}

bool CommandLineGives(const std::vector<std::string>& arguments, std::string_view longName)
{
    std::string error;
    const std::optional<std::vector<CommandLineItem>> items = ReadCommandLine(arguments, error);
    return items && std::any_of(items->begin(), items->end(), [&](const CommandLineItem& item) {
               return item.option != nullptr && item.option->longName == longName;
           });
}

}  // namespace zarvel::cli
