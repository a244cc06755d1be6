#include "cli/options.h"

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
    "  --restore BROWSER[:PROFILE]  put the newest backup of that store back, and exit\n"
    "\n"
    "How the links are checked:\n"
    "  -j, --jobs N          check up to N links at once (1 to 256, default 32; 1 checks\n"
    "                        one link after another)\n"
    "  --per-host N          at most N links of one host at once (default 4)\n"
    "  --retry-failed        try links that got no answer once more, at the end of the run\n"
    "\n"
    "\n"
    "Checking a whole site (--crawl):\n"
    "  --scope PREFIX        pages under this URL prefix are read for links (repeatable; by\n"
    "                        default the start page's scheme, host, port and folder); links\n"
    "                        outside are checked, never read\n"
    "  --depth N             read pages at most N links away from the start (0: the start\n"
    "                        page only; default no limit)\n"
    "  --max-pages N         read at most N pages (default 10000); later ones are only checked\n"
    "  --sitemap URL         a sitemap whose pages start the crawl too (repeatable; robots.txt's\n"
    "                        sitemaps and /sitemap.xml are read anyway)\n"
    "  --ignore-robots       read pages that robots.txt keeps crawlers away from (otherwise\n"
    "                        they are \"Not checked: robots.txt\") and ignore its Crawl-delay\n"
    "  --no-fragments        do not check that a link's #fragment names an anchor of its page\n"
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
    "checked until then are printed.\n";

const char* const kVersionLine = "zarvel-check " ZARVEL_VERSION "\n";

namespace {

struct OptionWithValue {
    const char* shortName;
    const char* longName;
    LinkSourceKind kind;
};

constexpr OptionWithValue kOptionsWithValue[] = {
    {"-f", "--file", LinkSourceKind::TextFile},
    {nullptr, "--html", LinkSourceKind::HtmlFile},
    {nullptr, "--page", LinkSourceKind::WebPage},
    {nullptr, "--bookmarks", LinkSourceKind::Bookmarks},
    {nullptr, "--crawl", LinkSourceKind::Crawl},
};

// The value of a count option: a whole number from 1 to `most`.
bool ReadCount(const std::string& name, const std::string& value, int most, int& count, std::string& error)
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
        error = "option " + name + " needs a whole number from 1 to " + std::to_string(most);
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

const OptionWithValue* FindOptionWithValue(const std::string& name)
{
    for (const OptionWithValue& option : kOptionsWithValue)
        if ((option.shortName != nullptr && name == option.shortName) || name == option.longName)
            return &option;
    return nullptr;
}

}  // namespace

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
    Options options;
    bool onlyLinksFollow = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string argument = arguments[i];
        if (onlyLinksFollow) {
            options.sources.push_back({LinkSourceKind::Argument, argument});
            continue;
        }
        if (argument == "--") {
            onlyLinksFollow = true;
            continue;
        }
        if (argument == "-h" || argument == "--help") {
            options.showHelp = true;
            continue;
        }
        if (argument == "--version") {
            options.showVersion = true;
            continue;
        }
        if (argument == "-") {
            options.sources.push_back({LinkSourceKind::StandardInput, {}});
            continue;
        }
        std::string value;
        bool valueAttached = false;
        if (const size_t equals = argument.find('='); argument.starts_with("--") && equals != std::string::npos) {
            value = argument.substr(equals + 1);
            argument.resize(equals);
            valueAttached = true;
        }
        if (argument == "--strict" && !valueAttached) {
            options.strict = true;
            continue;
        }
        if (argument.size() > 2 && argument.starts_with("-j") && !valueAttached) {
            value = argument.substr(2);  // -j8
            argument = "-j";
            valueAttached = true;
        }
        // Fixing bookmarks.
        if (argument == "--dry-run" && !valueAttached) {
            options.dryRun = true;
            continue;
        }
        if (argument == "--fix" || argument == "--restore") {
            if (!valueAttached) {
                if (i + 1 >= arguments.size()) {
                    error = "option " + argument + " needs a value";
                    return std::nullopt;
                }
                value = arguments[++i];
            }
            if (argument == "--restore") {
                options.restore = value;
                continue;
            }
            std::string unknown;
            options.fixActions = ParseFixActions(value, &unknown);
            if (!options.fixActions) {
                error = "unknown fix '" + unknown + "' (move-broken, delete-broken, apply-redirects, dedupe)";
                return std::nullopt;
            }
            continue;
        }
        if (argument == "--retry-failed" && !valueAttached) {
            options.retryFailed = true;
            continue;
        }
        if (argument == "-j" || argument == "--jobs" || argument == "--per-host" || argument == "--format" ||
            argument == "--parking-list") {
            if (!valueAttached) {
                if (i + 1 >= arguments.size()) {
                    error = "option " + argument + " needs a value";
                    return std::nullopt;
                }
                value = arguments[++i];
            }
            if (argument == "--parking-list") {
                options.parkingList = value;
            } else if (argument == "--format") {
                if (value != "csv" && value != "json") {
                    error = "unknown format '" + value + "' (csv or json)";
                    return std::nullopt;
                }
                options.format = value == "csv" ? OutputFormat::Csv : OutputFormat::Json;
            } else {
                int& count = argument == "--per-host" ? options.perHost : options.jobs;
                const int most = argument == "--per-host" ? 1'000'000 : kMostCheckJobs;
                if (!ReadCount(argument, value, most, count, error))
                    return std::nullopt;
            }
            continue;
        }
        // Whole-site checks.
        if (argument == "--ignore-robots" && !valueAttached) {
            options.ignoreRobots = true;
            continue;
        }
        if (argument == "--no-fragments" && !valueAttached) {
            options.checkFragments = false;
            continue;
        }
        if (argument == "--scope" || argument == "--depth" || argument == "--max-pages" || argument == "--sitemap") {
            if (!valueAttached) {
                if (i + 1 >= arguments.size()) {
                    error = "option " + argument + " needs a value";
                    return std::nullopt;
                }
                value = arguments[++i];
            }
            if (argument == "--scope") {
                options.scopes.push_back(TrimBlanks(value));
            } else if (argument == "--sitemap") {
                options.sitemaps.push_back(TrimBlanks(value));
            } else if (argument == "--max-pages") {
                if (!ReadCount(argument, value, 100'000'000, options.crawlMaxPages, error))
                    return std::nullopt;
            } else if (value == "0") {
                options.crawlDepth = 0;
            } else if (!ReadCount(argument, value, 1'000'000, options.crawlDepth, error)) {
                error = "option --depth needs a whole number from 0 to 1000000";
                return std::nullopt;
            }
            continue;
        }
        if (const OptionWithValue* option = FindOptionWithValue(argument)) {
            if (!valueAttached) {
                if (i + 1 >= arguments.size()) {
                    error = "option " + argument + " needs a value";
                    return std::nullopt;
                }
                value = arguments[++i];
            }
            if (option->kind == LinkSourceKind::Bookmarks && !IsKnownBookmarkSelector(value) &&
                !StartsWithIgnoreAsciiCase(value, "firefox:")) {
                error = "unknown browser '" + value +
                        "' (ie, firefox, opera, chrome, chromium, brave, vivaldi, edge, yandex, ... or list)";
                return std::nullopt;
            }
            if (option->kind == LinkSourceKind::Bookmarks && AsciiLowerCopy(value) == "list") {
                options.listBookmarkStores = true;
                continue;
            }
            if (option->kind == LinkSourceKind::WebPage || option->kind == LinkSourceKind::Crawl) {
                // The page is named as in the window's page dialog, so that its relative links
                // resolve against the URL that is actually downloaded.
                const std::optional<std::string> page = ApplyUrlInputRules(TrimBlanks(value));
                if (!page) {
                    error = "option " + argument + " needs a URL";
                    return std::nullopt;
                }
                value = *page;
            }
            options.sources.push_back({option->kind, value});
            continue;
        }
        if (argument.starts_with('-')) {
            error = "unknown option " + argument;
            return std::nullopt;
        }
        options.sources.push_back({LinkSourceKind::Argument, argument});
    }
    // A link on the command line is one whole argument: only the blanks around it go.
    for (LinkSource& source : options.sources)
        if (source.kind == LinkSourceKind::Argument)
            source.value = TrimBlanks(std::move(source.value));
    if (options.fixActions &&
        (options.sources.size() != 1 || options.sources.front().kind != LinkSourceKind::Bookmarks)) {
        error = "--fix needs exactly one source: --bookmarks BROWSER[:PROFILE]";
        return std::nullopt;
    }
    if (options.dryRun && !options.fixActions) {
        error = "--dry-run goes with --fix";
        return std::nullopt;
    }
    if (!options.showHelp && !options.showVersion && !options.listBookmarkStores && !options.restore &&
        options.sources.empty()) {
        error = "no links given";
        return std::nullopt;
    }
    return options;
}

}  // namespace zarvel::cli
