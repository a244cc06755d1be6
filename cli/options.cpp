#include "cli/options.h"

#include "platform/text.h"
#include "sources/bookmark_commands.h"
#include "sources/bookmark_stores.h"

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
    "  --bookmarks BROWSER   the bookmarks of ie, firefox, opera or chrome, or of one profile of\n"
    "                        a Chromium-family browser: brave, vivaldi, edge, chromium, yandex,\n"
    "                        chrome:\"Profile 2\" (browser, or browser:profile folder or name)\n"
    "  --bookmarks list      list the Chromium-family profiles found, and exit\n"
    "  -h, --help            this text\n"
    "\n"
    "Exit status: 0 when every link answered with a code below 400, 1 when any did not,\n"
    "2 for a usage error or a source that could not be read, 130 when interrupted.\n";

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
        if (const OptionWithValue* option = FindOptionWithValue(argument)) {
            if (!valueAttached) {
                if (i + 1 >= arguments.size()) {
                    error = "option " + argument + " needs a value";
                    return std::nullopt;
                }
                value = arguments[++i];
            }
            if (option->kind == LinkSourceKind::Bookmarks && !IsKnownBookmarkSelector(value)) {
                error = "unknown browser '" + value +
                        "' (ie, firefox, opera, chrome, chromium, brave, vivaldi, edge, yandex, ... or list)";
                return std::nullopt;
            }
            if (option->kind == LinkSourceKind::Bookmarks && AsciiLowerCopy(value) == "list") {
                options.listBookmarkStores = true;
                continue;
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
    if (!options.showHelp && !options.listBookmarkStores && options.sources.empty()) {
        error = "no links given";
        return std::nullopt;
    }
    return options;
}

}  // namespace zarvel::cli
