/*
 * Puts the help text together from a fixed introduction, the option tables and a fixed closing
 * part. The groups set the order of the sections, and each section takes its options from the one
 * shared table, so a new option there shows up without a change here. The text is built once, on
 * the first call, and then kept for the life of the program.
 */
#include "cli/usage_text.h"

#include <string_view>

#include "cli/options.h"

namespace zarvel::cli {

namespace {

// Ends with an empty line, as each option group does, so the parts can be joined without
// separators.
constexpr std::string_view kIntroduction =
    "usage: zarvel-check [OPTION]... [URL]...\n"
    "\n"
    "Checks each link: does its host resolve (Host: 正常 or 异常), which HTTP status code\n"
    "and reason phrase its server answers to a GET that does not follow redirects, and where\n"
    "a redirect points. Prints the results as CSV (the format of the window's export).\n"
    "\n";

constexpr std::string_view kClosing =
    "Rows are printed in the order of the links as soon as they are decided.\n"
    "\n"
    "Each link gets a verdict: ok, redirect, broken, blocked (a bot wall turned the checker\n"
    "away), transient (a failure that often passes) or unknown. A summary line by class goes\n"
    "to standard error.\n"
    "\n"
    "Exit status: 0 when no link is broken, 1 when any is (with --strict also when any is\n"
    "blocked, transient, unknown or not checked), 2 for a usage error or a source that could\n"
    "not be read (with --fix or --restore: also when the browser is running, the bookmarks\n"
    "changed since the check, or no backup could be made), 130 when interrupted (SIGINT), 143 when "
    "terminated (SIGTERM); the rows\n"
    "checked until then are printed (and saved to the session file).\n";

// Where the right column starts; a longer left column is followed by two blanks instead.
constexpr size_t kHelpColumn = 24;

// Help may span several lines, each starting at the help column. An entry of 12 characters, indent
// included, gets 12 blanks; one of 22 gets 2, the smallest gap; one of 23 also gets 2, so its help
// starts one column late. Help that begins with a line break leaves the left column alone on its
// line.
void AppendEntry(std::string& text, std::string_view left, std::string_view help)
{
    const std::string entry = "  " + std::string(left);
    text += entry;
    bool firstLine = true;
    while (true) {
        const size_t end = help.find('\n');
        const std::string_view line = help.substr(0, end);
        if (firstLine) {
            // Empty first lines get no padding, which avoids trailing blanks after the left
            // column.
            if (!line.empty())
                text += entry.size() + 2 <= kHelpColumn ? std::string(kHelpColumn - entry.size(), ' ') : "  ";
            firstLine = false;
        } else {
            text += std::string(kHelpColumn, ' ');
        }
        text += line;
        text += '\n';
        // The last line has no line break after it, so the test comes after the line is added.
        // Empty help thus still prints its entry.
        if (end == std::string_view::npos)
            break;
        help.remove_prefix(end + 1);
    }
}

std::string LeftColumn(const OptionSpec& option)
{
    std::string left;
    if (option.shortName != 0)
        left = std::string{'-', option.shortName} + ", ";
    left += "--" + std::string(option.longName);
    // The usage value, when set, takes the place of the value name; with both empty the option is
    // shown bare.
    const std::string_view value = option.usageValue.empty() ? option.valueName : option.usageValue;
    if (!value.empty())
        left += " " + std::string(value);
    return left;
}

std::string MakeUsageText()
{
    std::string text(kIntroduction);
    for (const OptionGroupSpec& group : OptionGroups()) {
        text += group.heading;
        text += '\n';
        for (const UsageEntry& entry : group.leading)
            AppendEntry(text, entry.left, entry.help);
        // The table is walked once per group, so options keep their table order within a section.
        // An option whose group is not among the groups is not printed.
        for (const OptionSpec& option : OptionTable()) {
            if (option.group != group.group)
                continue;
            AppendEntry(text, LeftColumn(option), option.help);
            if (!option.alsoShown.left.empty())
                AppendEntry(text, option.alsoShown.left, option.alsoShown.help);
        }
        text += '\n';
    }
    text += kClosing;
    return text;
}

}  // namespace

// The static local keeps the string alive and unchanged, so a pointer taken from c_str() stays
// valid. Returning a copy instead would leave such a pointer dangling.
const std::string& UsageText()
{
    static const std::string text = MakeUsageText();
    return text;
}

// main() prints it as it stands; it is made before main() runs.
const char* const kUsage = UsageText().c_str();

}  // namespace zarvel::cli
