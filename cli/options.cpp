/*
 * Turns the command line and a config file's settings into one Options, or into a single error
 * message at the first problem. ReadCommandLine splits the arguments into items without
 * interpreting their values; Parse then applies the config settings that the command line does not
 * override, then the items in their order, and last checks the rules between options. Both kinds
 * of setting go through ApplyOption, so a value is treated alike wherever it comes from.
 * ParseOptions and PeekCommandLine differ only in the config they pass and in whether links are
 * required.
 */
#include "cli/options.h"

#include <algorithm>

#include "cli/option_values.h"
#include "platform/text.h"
#include "sources/bookmark_commands.h"

namespace zarvel::cli {

// The pieces are joined by the compiler, so ZARVEL_VERSION has to be a macro that expands to a
// string literal.
const char* const kVersionLine = "zarvel-check " ZARVEL_VERSION "\n";

namespace {

// One piece of the command line: an option with its value, or a link source of its own.
struct CommandLineItem {
    const OptionSpec* option = nullptr;  // null: `value` is a link, or standard input
    bool standardInput = false;
    std::string shownName;               // the option as typed, without a value
    std::string value;
};

// Rows without a short letter hold 0 and are skipped, so a zero `letter` cannot match one of them.
const OptionSpec* FindShortOption(char letter) noexcept
{
    for (const OptionSpec& option : OptionTable())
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
        // An empty argument also becomes a link item, and testing for it first keeps `argument[0]`
        // valid. After "--", even "-" and "--strict" are plain links.
        if (onlyLinksFollow || argument.empty() || argument[0] != '-') {
            item.value = argument;
            items.push_back(std::move(item));
            continue;
        }
        if (argument == "--") {
            onlyLinksFollow = true;
            continue;
        }
        // This has to come before the short options, which read a letter after the dash.
        if (argument == "-") {
            item.standardInput = true;
            items.push_back(std::move(item));
            continue;
        }
        bool valueAttached = false;
        if (argument.starts_with("--")) {
            // Only the first '=' splits, so --header=A:b=c keeps "A:b=c" as its value. Without
            // one, `equals` is npos and substr returns the whole argument.
            const size_t equals = argument.find('=');
            item.shownName = argument.substr(0, equals);
            if (equals != std::string::npos) {
                item.value = argument.substr(equals + 1);
                // Kept apart from `value` because an attached value may be empty: "--output=" must
                // not go on to take the next argument.
                valueAttached = true;
            }
            item.option = FindOption(std::string_view(item.shownName).substr(2));
        } else {
            item.shownName = argument.substr(0, 2);
            item.option = FindShortOption(argument[1]);
            // Only -j takes its value in the same argument (-j8).
            if (argument.size() > 2 && item.option != nullptr && item.option->value == OptionValue::Number) {
                // The test is on the Number shape and not on the letter, so any row with a short
                // letter and that shape can be written this way. "-j8" gives the name "-j" and the
                // value "8".
                item.value = argument.substr(2);
                valueAttached = true;
            } else if (argument.size() > 2) {
                // Short options cannot be joined or carry other text, so the row is dropped and
                // the whole argument is reported as unknown.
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
            // The next argument is taken whatever it looks like, even "--" or one that starts with
            // a dash. Advancing `i` keeps it from being read again as an item of its own.
            item.value = arguments[++i];
        }
        items.push_back(std::move(item));
    }
    return items;
}

// Standard input counts as a link too, since its item has no option.
bool IsLinkItem(const CommandLineItem& item) noexcept
{
    return item.option == nullptr || item.option->place == OptionPlace::LinkSource;
}

// `linksNeeded` governs only the last check, the one for missing links.
std::optional<Options> Parse(const std::vector<std::string>& arguments, const std::vector<ConfigSetting>& config,
                             bool linksNeeded, std::string& error)
{
    const std::optional<std::vector<CommandLineItem>> items = ReadCommandLine(arguments, error);
    if (!items)
        return std::nullopt;
    // Items are compared by the long name of their row, so -j on the command line also overrides
    // the config key "jobs".
    const auto given = [&](std::string_view longName) {
        return std::any_of(items->begin(), items->end(), [&](const CommandLineItem& item) {
            return item.option != nullptr && item.option->longName == longName;
        });
    };
    // This must be known before the config loop, which skips the file's link sources when the
    // command line has any.
    const bool commandLineNamesLinks = std::any_of(items->begin(), items->end(), IsLinkItem);

    Options options;
    for (const ConfigSetting& setting : config) {
        const OptionSpec* option = FindOption(setting.key);
        // A key that is valid only on the command line gets the same message as one that does not
        // exist.
        if (option == nullptr || option->place == OptionPlace::CommandLineOnly) {
            error = setting.place + ": unknown key '" + setting.key + "'";
            return std::nullopt;
        }
        // An overridden setting is skipped before its value is looked at, so a bad value there
        // raises no error. An unknown key still does.
        if (given(option->longName) || (option->place == OptionPlace::LinkSource && commandLineNamesLinks))
            continue;
        if (!ApplyOption(*option, options, "--" + setting.key, setting.value, error)) {
            error = setting.place + ": key '" + setting.key + "': " + error;
            return std::nullopt;
        }
    }
    // The items come after the config settings, and in typed order, so the last of several single
    // values wins.
    for (const CommandLineItem& item : *items) {
        if (item.standardInput) {
            options.sources.push_back({LinkSourceKind::StandardInput, {}});
        } else if (item.option == nullptr) {
            // A link on the command line is one whole argument: only the blanks around it go.
            options.sources.push_back({LinkSourceKind::Argument, TrimBlanks(item.value)});
        } else if (!ApplyOption(*item.option, options, item.shownName, item.value, error)) {
            return std::nullopt;
        }
    }
    // The rules between options wait until both loops are done, since either side may supply one
    // half of a pair. --bookmarks list adds no source and so fails here. The size test also keeps
    // front() off an empty list.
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
    // The shortest valid text is one digit and a unit letter.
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
        // Checking after each digit keeps the product small enough for the next step. "12h" goes
        // through 1 and 12 and gives 43200 seconds; "36600d" is exactly the limit, and "36601d" is
        // refused.
        if (value * unit > kMostSeconds)
            return std::nullopt;
    }
    return std::chrono::seconds(value * unit);
}

bool ApplyOption(const OptionSpec& option, Options& options, std::string_view shownName, const std::string& value,
                 std::string& error)
{
    // The first member pointer that is set decides, and `apply` is called without a null test, so
    // each row must set exactly one of the four. A switch ignores `value`; its row's `flagValue`
    // may be false, as an option that turns something off needs.
    if (option.flag != nullptr) {
        options.*option.flag = option.flagValue;
        return true;
    }
    if (option.text != nullptr) {
        options.*option.text = value;
        return true;
    }
    if (option.texts != nullptr) {
        (options.*option.texts).push_back(value);
        return true;
    }
    return option.apply(options, shownName, value, error);
}

int BookmarkCommandOfBrowser(const std::string& browser)
{
    const BookmarkStore* store = FindBookmarkStore(browser);
    return store != nullptr ? store->commandId : 0;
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
    // With no config and no links required, an empty command line gives an Options with its
    // default values.
    return Parse(arguments, {}, false, error);
}

// Only splits the command line and applies nothing, so an option with a value that would be
// refused still counts as given, as does one typed by its short letter. If the splitting fails,
// the answer is false and the message is dropped.
bool CommandLineGives(const std::vector<std::string>& arguments, std::string_view longName)
{
    std::string error;
    const std::optional<std::vector<CommandLineItem>> items = ReadCommandLine(arguments, error);
    return items && std::any_of(items->begin(), items->end(), [&](const CommandLineItem& item) {
               return item.option != nullptr && item.option->longName == longName;
           });
}

}  // namespace zarvel::cli
