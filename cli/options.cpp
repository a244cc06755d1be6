#include "cli/options.h"

#include "platform/text.h"
#include "sources/bookmark_commands.h"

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
    "  --page URL            the href and src links of a web page (relative ones resolved)\n"
    "  --bookmarks BROWSER   the bookmarks of ie, firefox, opera or chrome\n"
    "\n"
    "Output:\n"
    "  --format csv|json     csv (the default): the window's export; json: one object per link\n"
    "                        with its eight cells, verdict class, detail and evidence\n"
    "  --strict              blocked, transient and unknown links fail the run as well\n"
    "  --parking-list FILE   the list of parking services to use in place of the built-in one\n"
    "  -h, --help            this text\n"
    "\n"
    "Each link gets a verdict: ok, redirect, broken, blocked (a bot wall turned the checker\n"
    "away), transient (a failure that often passes) or unknown. A summary line by class goes\n"
    "to standard error.\n"
    "\n"
    "Exit status: 0 when no link is broken, 1 when any is (with --strict also when any is\n"
    "blocked, transient or unknown), 2 for a usage error or a source that could not be read,\n"
    "130 when interrupted.\n";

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
};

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
        if (argument == "--format" || argument == "--parking-list") {
            if (!valueAttached) {
                if (i + 1 >= arguments.size()) {
                    error = "option " + argument + " needs a value";
                    return std::nullopt;
                }
                value = arguments[++i];
            }
            if (argument == "--parking-list") {
                options.parkingList = value;
            } else if (value == "csv" || value == "json") {
                options.format = value == "csv" ? OutputFormat::Csv : OutputFormat::Json;
            } else {
                error = "unknown format '" + value + "' (csv or json)";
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
            if (option->kind == LinkSourceKind::Bookmarks && BookmarkCommandOfBrowser(value) == 0) {
                error = "unknown browser '" + value + "' (ie, firefox, opera or chrome)";
                return std::nullopt;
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
    if (!options.showHelp && options.sources.empty()) {
        error = "no links given";
        return std::nullopt;
    }
    return options;
}

}  // namespace zarvel::cli
