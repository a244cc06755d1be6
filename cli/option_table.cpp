// Every option of zarvel-check, once: how it is parsed, what it does, and how the usage text,
// the completions and the man page name it (cli/options.h says what each field is for).
// The rows stand in the order of the usage text; the usage prints them under the heading of
// their group.

#include <iterator>

#include "cli/option_values.h"
#include "cli/options.h"
#include "fix/bookmark_fix_plan.h"

namespace zarvel::cli {

namespace {

// These two ways of giving links have no long name, so they cannot be rows of kOptionTable, and
// FindOption gives nullptr for either. They stand here so that the LinkSources group can show them
// beside its options; an entry added here changes the text shown and adds nothing to what is
// parsed. The two differ in how they are read: AddLinksFromSources takes an argument whole, so one
// with a space in it stays one link, while standard input goes through SplitTextFileLinks. The
// array has to come before kOptionGroups, which refers to it.
constexpr UsageEntry kLinkSourceEntries[] = {
    {"URL", "a link"},
    {"-", "links on standard input, one per line"},
};

// One heading for each OptionGroup value that the rows of kOptionTable use, in the same order as
// the rows. An option joins a group through its own .group field, not through its position, so a
// new group needs an entry here as well as rows that name it. The third member holds lines that
// belong under a heading without being options; LinkSources alone has some, and the empty braces
// elsewhere mean none. The line break inside the first heading is part of the text, so rewording
// it means choosing the break again.
constexpr OptionGroupSpec kOptionGroups[] = {
    {OptionGroup::LinkSources,
     "Where the links come from (any mix, in order; duplicates in other letter case are\nchecked once):",
     kLinkSourceEntries},
    {OptionGroup::Output, "Output:", {}},
    {OptionGroup::FixingBookmarks,
     "Fixing bookmarks where the browser keeps them (Firefox, Chromium-family browsers):", {}},
    {OptionGroup::HowChecked, "How the links are checked:", {}},
    {OptionGroup::RulesAndRequests, "Rules and requests:", {}},
    {OptionGroup::DeadPages, "Dead pages and archived copies:", {}},
    {OptionGroup::WholeSite, "Checking a whole site (--crawl):", {}},
    {OptionGroup::KeptResults, "Results kept between runs:", {}},
};

// What completions offer; the parser accepts more (any Chromium-family selector, a profile).
constexpr std::string_view kBookmarkChoices[] = {"list",  "chrome", "chromium", "brave",   "vivaldi",
                                                 "edge",  "opera",  "yandex",   "firefox", "ie"};
// The stores a fix, a restore and a backup list work on: no Internet Explorer.
constexpr std::string_view kFixableBrowserChoices[] = {"chrome", "chromium", "brave",  "vivaldi",
                                                       "edge",   "opera",    "yandex", "firefox"};
// Suggestions for --max-age, not its limits: the option's help names the units s, m, h, d and w,
// so 45m or 2w is as well formed as the four listed here. The value is read by ApplyMaxAge, which
// this list does not touch, so adding or dropping a suggestion leaves parsing alone. A new entry
// should still follow the help's form, a number and then one unit letter, since a user may pick it
// as it stands. main passes the resulting age to RunResults together with the current time.
constexpr std::string_view kMaxAgeChoices[] = {"30m", "12h", "1d", "7d"};
// Four file name endings in one string, parted by bars and written without dots; the rows with a
// single ending, "toml" for --config and "ini" for --session, use the same form without a bar. It
// belongs to what --html offers and does not restrict what the option takes: AddLinksFromSources
// gives the path to ReadLinksFromHtmlFile without looking at its ending, so a saved page named
// page.php can still be typed by hand.
constexpr std::string_view kHtmlFileTypes = "htm|html|shtml|xhtml";

constexpr OptionSpec kOptionTable[] = {
    // Link sources.
    {.longName = "file", .shortName = 'f', .value = OptionValue::TextList, .place = OptionPlace::LinkSource,
     .group = OptionGroup::LinkSources, .valueName = "FILE",
     .help = "links in a text file, one per line",
     .summary = "links in a text file, one per line",
     .offer = ValueOffer::Files, .apply = &ApplyFile},
    {.longName = "html", .value = OptionValue::TextList, .place = OptionPlace::LinkSource,
     .group = OptionGroup::LinkSources, .valueName = "FILE",
     .help = "the href and src links of an HTML file (relative ones are skipped)",
     .summary = "href and src links of an HTML file",
     .offer = ValueOffer::Files, .fileTypes = kHtmlFileTypes, .apply = &ApplyHtml},
    {.longName = "page", .value = OptionValue::TextList, .place = OptionPlace::LinkSource,
     .group = OptionGroup::LinkSources, .valueName = "URL",
     .help = "the href and src links of a web page (relative ones resolved;\n"
             "a URL without a scheme is taken as http)",
     .summary = "href and src links of a web page",
     .offer = ValueOffer::Urls, .apply = &ApplyPage},
    {.longName = "bookmarks", .value = OptionValue::TextList, .place = OptionPlace::LinkSource,
     .group = OptionGroup::LinkSources, .valueName = "BROWSER[:PROFILE]",
     .help = "the bookmarks of ie, firefox, opera or chrome, or of one profile of\n"
             "a Chromium-family browser: brave, vivaldi, edge, chromium, yandex,\n"
             "chrome:\"Profile 2\" (browser, or browser:profile folder or name)",
     .usageValue = "BROWSER",
     .alsoShown = {"--bookmarks list", "list the Chromium-family profiles found, and exit"},
     .summary = "bookmarks of a browser, or list the browsers found",
     .offer = ValueOffer::Choices, .choices = kBookmarkChoices, .apply = &ApplyBookmarks},
    {.longName = "crawl", .value = OptionValue::TextList, .place = OptionPlace::LinkSource,
     .group = OptionGroup::LinkSources, .valueName = "URL",
     .help = "the page and every page of its site it leads to, breadth first:\n"
             "every link found on them is checked once, with the pages and\n"
             "lines it is on",
     .summary = "the page and every page of its site it leads to",
     .offer = ValueOffer::Urls, .apply = &ApplyCrawl},

    // Output.
    {.longName = "format", .value = OptionValue::Text,
     .group = OptionGroup::Output, .valueName = "csv|json|junit|markdown|html|compact",
     .help = "csv (the default): the window's export; json: one object per link\n"
             "with its eight cells, verdict class, detail and evidence",
     .usageValue = "csv|json",
     .alsoShown = {"--format junit|markdown|html|compact",
                   "\n"
                   "a report once the run has ended: JUnit XML (a failed case per\n"
                   "problem), Markdown for an issue, one\n"
                   "self-contained HTML page that sorts and filters, or a line per\n"
                   "broken place, PAGE:LINE: broken: URL — Detail (the default of\n"
                   "--crawl on a terminal)"},
     .summary = "output format",
     .offer = ValueOffer::Choices, .choices = kFormatChoices, .apply = &ApplyFormat},
    {.longName = "output", .value = OptionValue::Text,
     .group = OptionGroup::Output, .valueName = "FILE",
     .help = "write the output to FILE (replaced whole, never half-written)\n"
             "instead of standard output",
     .summary = "write the output or report to a file",
     .offer = ValueOffer::Files, .apply = &ApplyOutput},
    {.longName = "all-places",
     .group = OptionGroup::Output,
     .help = "the reports (junit, markdown, html) list every place of each\n"
             "problem, not only the first 5",
     .summary = "list every place of each problem in the reports",
     .flag = &Options::allPlaces},
    {.longName = "strict",
     .group = OptionGroup::Output,
     .help = "blocked, transient and unknown links fail the run as well",
     .summary = "judge the run strictly for the exit status",
     .flag = &Options::strict},
    {.longName = "parking-list", .value = OptionValue::Text,
     .group = OptionGroup::Output, .valueName = "FILE",
     .help = "the list of parking services to use in place of the built-in one",
     .summary = "list of parking services in place of the built-in one",
     .offer = ValueOffer::Files, .text = &Options::parkingList},
    {.longName = "help", .shortName = 'h', .place = OptionPlace::CommandLineOnly,
     .group = OptionGroup::Output,
     .help = "this text",
     .summary = "print a short help text and exit",
     .answeredAlone = true, .flag = &Options::showHelp},
    {.longName = "version", .place = OptionPlace::CommandLineOnly,
     .group = OptionGroup::Output,
     .help = "the program's version",
     .summary = "print the version and exit",
     .answeredAlone = true, .flag = &Options::showVersion},

    // Fixing bookmarks: they change a user's files, so only a command line asks for them.
    {.longName = "fix", .value = OptionValue::Text, .place = OptionPlace::CommandLineOnly,
     .group = OptionGroup::FixingBookmarks, .valueName = "ACTION[,ACTION...]",
     .help = "with --bookmarks BROWSER[:PROFILE]: check its bookmarks, then\n"
             "move-broken (into \"Broken links 失效链接\" under Other bookmarks),\n"
             "delete-broken, apply-redirects (301, 308 and http→https), dedupe;\n"
             "prints one line per change and the counts; a backup of the store\n"
             "is made beside it first; refused while the browser is running",
     .summary = "fix the bookmarks of the --bookmarks profile",
     .offer = ValueOffer::ChoiceList, .choices = kFixActionNames, .apply = &ApplyFix},
    {.longName = "dry-run", .place = OptionPlace::CommandLineOnly,
     .group = OptionGroup::FixingBookmarks,
     .help = "with --fix: print the plan only, change nothing",
     .summary = "with --fix: print the plan only",
     .flag = &Options::dryRun},
    {.longName = "restore", .value = OptionValue::Text, .place = OptionPlace::CommandLineOnly,
     .group = OptionGroup::FixingBookmarks, .valueName = "BROWSER[:PROFILE]",
     .help = "put the newest complete backup of that store back (one\n"
             "not put back before: each restore goes one fix further back),\n"
             "and exit; the backup is checked first, a damaged one never used",
     .summary = "put the newest bookmark backup back",
     .offer = ValueOffer::Choices, .choices = kFixableBrowserChoices, .text = &Options::restore},
    {.longName = "backup", .value = OptionValue::Text, .place = OptionPlace::CommandLineOnly,
     .group = OptionGroup::FixingBookmarks, .valueName = "NAME",
     .help = "with --restore: put back this backup (a name --list-backups shows)",
     .summary = "with --restore: the backup to put back",
     .text = &Options::restoreBackup},
    {.longName = "list-backups", .value = OptionValue::Text, .place = OptionPlace::CommandLineOnly,
     .group = OptionGroup::FixingBookmarks, .valueName = "BROWSER[:PROFILE]",
     .help = "list the backups of that store with their time and\n"
             "bookmark count, newest first, and exit; ten are kept per store",
     .summary = "list the backups of a bookmark store",
     .offer = ValueOffer::Choices, .choices = kFixableBrowserChoices, .text = &Options::listBackups},

    // How the links are checked.
    {.longName = "jobs", .shortName = 'j', .value = OptionValue::Number,
     .group = OptionGroup::HowChecked, .valueName = "N",
     .help = "check up to N links at once (1 to 256, default 32; 1 checks\n"
             "one link after another)",
     .summary = "links checked at once (1 to 256, default 32)",
     .apply = &ApplyJobs},
    {.longName = "per-host", .value = OptionValue::Number,
     .group = OptionGroup::HowChecked, .valueName = "N",
     .help = "at most N links of one host at once (default 4)",
     .summary = "requests to one host at a time (default 4)",
     .apply = &ApplyPerHost},
    {.longName = "retry-failed",
     .group = OptionGroup::HowChecked,
     .help = "try links that got no answer once more, at the end of the run",
     .summary = "try the links that got no answer once more, at the end",
     .flag = &Options::retryFailed},

    // Rules and requests.
    {.longName = "exclude", .value = OptionValue::TextList,
     .group = OptionGroup::RulesAndRequests, .valueName = "REGEX",
     .help = "leave out links that match (PCRE2, on the resolved link);\n"
             "listed as \"Excluded 已排除\" in json, not in csv; repeatable",
     .summary = "leave out links that match",
     .apply = &ApplyExclude},
    {.longName = "include", .value = OptionValue::TextList,
     .group = OptionGroup::RulesAndRequests, .valueName = "REGEX",
     .help = "check links that match even when excluded; once given, links\n"
             "that match no --include are left out; repeatable",
     .summary = "check links that match, even when excluded",
     .apply = &ApplyInclude},
    {.longName = "accept", .value = OptionValue::TextList,
     .group = OptionGroup::RulesAndRequests, .valueName = "CODES",
     .help = "answer codes that count as OK, such as 200..299,403",
     .summary = "answer codes that count as OK",
     .apply = &ApplyAccept},
    {.longName = "header", .value = OptionValue::TextList,
     .group = OptionGroup::RulesAndRequests, .valueName = "\"Name: value\"",
     .help = "send this header line; repeatable",
     .usageValue = "'Name: value'",
     .summary = "header line sent inside the scope",
     .apply = &ApplyHeader},
    {.longName = "user-agent", .value = OptionValue::Text,
     .group = OptionGroup::RulesAndRequests, .valueName = "TEXT",
     .help = "the User-Agent of every request",
     .summary = "User-Agent of every request",
     .apply = &ApplyUserAgent},
    {.longName = "cookie-jar", .value = OptionValue::Text,
     .group = OptionGroup::RulesAndRequests, .valueName = "FILE",
     .help = "send the cookies of a Netscape cookie file (curl's, browsers' exports)",
     .summary = "Netscape cookie file, sent inside the scope",
     .offer = ValueOffer::Files, .text = &Options::cookieJar},
    {.longName = "user", .value = OptionValue::Text,
     .group = OptionGroup::RulesAndRequests, .valueName = "NAME:PASSWORD",
     .help = "HTTP Basic credentials (or the environment variable ZARVEL_USER,\n"
             "which keeps the password out of the process list)",
     .summary = "HTTP credentials sent inside the scope",
     .apply = &ApplyUser},
    {.longName = "proxy", .value = OptionValue::Text,
     .group = OptionGroup::RulesAndRequests, .valueName = "URL",
     .help = "send every request through this proxy (without it, http_proxy,\n"
             "https_proxy and no_proxy count)",
     .summary = "proxy for every request",
     .offer = ValueOffer::Urls, .apply = &ApplyProxy},
    {.longName = "scope", .value = OptionValue::TextList,
     .group = OptionGroup::RulesAndRequests, .valueName = "PREFIX",
     .help = "where headers, cookies and credentials may go, and which pages\n"
             "--crawl reads (repeatable); by default the folder of each --page\n"
             "and --crawl; with neither, headers and credentials go nowhere;\n"
             "never to another URL, not even through a redirect",
     .summary = "where headers, cookies and credentials may go",
     .offer = ValueOffer::Urls, .texts = &Options::scopePrefixes},
    {.longName = "config", .value = OptionValue::Text, .place = OptionPlace::CommandLineOnly,
     .group = OptionGroup::RulesAndRequests, .valueName = "FILE",
     .help = "read options from this TOML file instead of ./zarvel-check.toml or\n"
             "$XDG_CONFIG_HOME/zarvel/zarvel-check.toml; one key per long option\n"
             "(jobs = 8, strict = true, header = [\"A: b\"]); the command line wins",
     .summary = "TOML file of options",
     .offer = ValueOffer::Files, .fileTypes = "toml", .text = &Options::configFile},

    // Dead pages that answer 200, and archived copies of broken links.
    {.longName = "no-soft-404",
     .group = OptionGroup::DeadPages,
     .help = "do not read the pages of 200 answers; by default a page that says\n"
             "it is not there, on a host that answers a made-up path with the\n"
             "same page, is broken: \"Page not found (answers 200)\"",
     .summary = "do not read the pages of 200 answers for a not-found text",
     .flag = &Options::notFoundPages, .flagValue = false},
    {.longName = "suggest-archive",
     .group = OptionGroup::DeadPages,
     .help = "ask the archive's availability service for the nearest archived\n"
             "copy of each broken link (at most one question a second)",
     .summary = "ask the archive for a copy of each broken link",
     .flag = &Options::suggestArchive},
    {.longName = "archive-endpoint", .value = OptionValue::Text,
     .group = OptionGroup::DeadPages, .valueName = "URL",
     .help = "the availability service (default\n"
             "https://archive.org/wayback/available; also ZARVEL_ARCHIVE_ENDPOINT)",
     .summary = "the archive availability service",
     .offer = ValueOffer::Urls, .apply = &ApplyArchiveEndpoint},

    // Whole-site checks; --scope above also says which pages are read for links.
    {.longName = "depth", .value = OptionValue::Number,
     .group = OptionGroup::WholeSite, .valueName = "N",
     .help = "read pages at most N links away from the start (0: the start\n"
             "page only; default no limit)",
     .summary = "read pages at most N links from the start",
     .apply = &ApplyDepth},
    {.longName = "max-pages", .value = OptionValue::Number,
     .group = OptionGroup::WholeSite, .valueName = "N",
     .help = "read at most N pages (default 10000); later ones are only checked",
     .summary = "read at most N pages (default 10000)",
     .apply = &ApplyMaxPages},
    {.longName = "sitemap", .value = OptionValue::TextList,
     .group = OptionGroup::WholeSite, .valueName = "URL",
     .help = "a sitemap whose pages start the crawl too (repeatable; robots.txt's\n"
             "sitemaps and /sitemap.xml are read anyway)",
     .summary = "a sitemap whose pages start the crawl too",
     .offer = ValueOffer::Urls, .apply = &ApplySitemap},
    {.longName = "ignore-robots",
     .group = OptionGroup::WholeSite,
     .help = "read pages that robots.txt keeps crawlers away from (otherwise\n"
             "they are \"Not checked: robots.txt\") and ignore its Crawl-delay",
     .summary = "read pages robots.txt disallows",
     .flag = &Options::ignoreRobots},
    {.longName = "no-fragments",
     .group = OptionGroup::WholeSite,
     .help = "do not check that a link's #fragment names an anchor of its page",
     .summary = "do not check #fragments against the anchors of pages",
     .flag = &Options::checkFragments, .flagValue = false},

    // Results kept between runs.
    {.longName = "session", .value = OptionValue::Text,
     .group = OptionGroup::KeptResults, .valueName = "FILE",
     .help = "read the results of earlier runs from a session file (the\n"
             "window's format) and write this run's into it; with no other\n"
             "links given, its own links are checked",
     .summary = "keep the results between runs in a session file",
     .offer = ValueOffer::Files, .fileTypes = "ini", .apply = &ApplySession},
    {.longName = "max-age", .value = OptionValue::Text,
     .group = OptionGroup::KeptResults, .valueName = "DURATION",
     .help = "with --session: links that were OK within DURATION (30m, 12h,\n"
             "7d; units s, m, h, d, w) keep their results and are not asked\n"
             "again; failed ones are always checked",
     .summary = "with --session: links OK within this age are not asked again",
     .offer = ValueOffer::Choices, .choices = kMaxAgeChoices, .apply = &ApplyMaxAge},
};

}  // namespace

// The one way to the rows from outside this file, since the table itself sits in the unnamed
// namespace. The span owns nothing, but the table is a constant with static storage, so the span,
// the rows and the texts they point to stay valid for the whole run and can be read from several
// threads without a lock. The rows come in the order of the usage text, so a caller that walks
// them needs no sorting, and moving a row moves it for every caller that relies on that order.
std::span<const OptionSpec> OptionTable() noexcept
{
    // The array turns into a span that takes its length from the array's type, so a new row is
    // included without a count to update. Nothing is copied, and the call cannot fail, which is
    // why noexcept holds.
    return kOptionTable;
}

// The headings come apart from the rows, so a caller that prints by group has to join the two: for
// each group here, take the rows of OptionTable whose .group equals it. For example, KeptResults
// matches two rows, session and max-age, while Output matches seven, from format to version. As
// with OptionTable, the view stays valid for the whole run and must not be taken for a copy that
// can be changed.
std::span<const OptionGroupSpec> OptionGroups() noexcept
{
    // A group without extra entries holds an empty list, not a missing one, so a caller can loop
    // over the entries of each group without a test first.
    return kOptionGroups;
}

// The name is given without its dashes, as the table stores it: "jobs" finds a row, "--jobs" does
// not. Only long names are compared, so "j" finds nothing although jobs has that short name. The
// pointer leads into the table itself; it must not be freed, stays valid for the whole run, and is
// the same for each call with the same name, so two results can be compared by address. Those long
// names are also the keys of the config file, so renaming an option renames its key; for "user",
// main.cpp spells the key out too.
const OptionSpec* FindOption(std::string_view longName) noexcept
{
    // A plain walk from the top, short enough at a few dozen rows to need no index. The comparison
    // covers the whole name, length and letter case included, so order does not matter for names
    // that begin alike: "user" passes over the earlier user-agent row and stops at its own, and
    // "job" or "Jobs" matches nothing. Were two rows to share a long name, the first would hide
    // the second here, though both would still appear in OptionTable, so long names have to stay
    // unique.
    for (const OptionSpec& option : kOptionTable)
        if (option.longName == longName)
            return &option;
    // An unknown name is an ordinary result, not an error raised here, so a caller must test the
    // pointer before using it. An empty name ends here too, because each row has a long name. So
    // does "soft-404": the switch is stored as "no-soft-404", and no form without the "no-" is
    // derived from it.
    return nullptr;
}

}  // namespace zarvel::cli
