// What names zarvel-check's options to a user (--help, the man page, the shell completions)
// against the option table, which is the only list of them; and the window program's man page
// and completions against its help text.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/completion_scripts.h"
#include "cli/options.h"
#include "support/program_run.h"
#include "support/scoped_temp_dir.h"

using namespace zarvel;
using zarvel::testing::RunProgram;
using zarvel::testing::ScopedTempDir;

namespace {

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    // Blank lines are kept, and a newline at the very end does not add an empty line.
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// The table holds names without their dashes, as in "fix" or "max-age"; this is the form a user
// types.
std::string LongName(const cli::OptionSpec& option)
{
    return "--" + std::string(option.longName);
}

// The usage's entry of an option: its first line and the lines indented below it.
std::string UsageEntryOf(const std::string& usage, const std::string& left)
{
    std::string entry;
    bool inside = false;
    for (const std::string& line : Lines(usage)) {
        // Lines below the first belong to the entry as long as they are indented by 24 blanks.
        // This check comes before the one for the first line, which is indented by two and would
        // otherwise end its own entry.
        if (inside && !line.starts_with(std::string(24, ' ')))
            break;
        // The blank after `left` keeps a longer name with the same beginning from matching. An
        // option listed with its short name must be asked for as it is printed, short name
        // included.
        if (line.starts_with("  " + left + " "))
            inside = true;
        if (inside)
            entry += line + "\n";
    }
    // Empty when no entry was found, which the caller has to check.
    return entry;
}

// True when `word` stands in `text` on its own (no letter or digit on either side).
bool NamesWord(const std::string& text, const std::string& word)
{
    // The search goes on one character after a hit that was part of a word. For "d" in "days, d"
    // the first hit is followed by a letter and is passed over, and the last one counts; in "30d"
    // there is none, because of the digit before it.
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        // The cast is needed because std::isalnum is undefined for negative values, which a plain
        // char of a UTF-8 text can have.
        const bool freeBefore = at == 0 || !std::isalnum(static_cast<unsigned char>(text[at - 1]));
        const size_t end = at + word.size();
        const bool freeAfter = end == text.size() || !std::isalnum(static_cast<unsigned char>(text[end]));
        if (freeBefore && freeAfter)
            return true;
    }
    return false;
}

}  // namespace

TEST(ZarvelCheckHelp, NamesEveryOptionAndEveryUnitOfMaxAge)
{
    const zarvel::testing::ProgramResult help = RunProgram({ZARVEL_CHECK_PROGRAM, "--help"});
    ASSERT_EQ(help.exitStatus, 0) << help.errors;
    const std::vector<std::string> lines = Lines(help.output);
    for (const cli::OptionSpec& option : cli::OptionTable()) {
        SCOPED_TRACE(LongName(option));
        // An option is listed either as "  --name" or, when it has a short name, as "  -x,
        // --name".
        const bool listed = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.starts_with("  " + LongName(option)) ||
                   (option.shortName != 0 && line.starts_with(std::string("  -") + option.shortName + ", " + LongName(option)));
        });
        EXPECT_TRUE(listed);
    }

    const std::string maxAge = UsageEntryOf(help.output, "--max-age");
    ASSERT_FALSE(maxAge.empty());
    int units = 0;
    // The units are found by asking the parser: "1a" to "1z" are tried, and each letter it accepts
    // must stand in the help as a word of its own. A unit added to the parser therefore fails here
    // until the help names it.
    for (char unit = 'a'; unit <= 'z'; ++unit) {
        if (!cli::ParseDuration(std::string("1") + unit))
            continue;
        ++units;
        EXPECT_TRUE(NamesWord(maxAge, std::string(1, unit))) << "unit " << unit << " in:\n" << maxAge;
    }
    // Without this the test would pass if the parser took no unit at all, as the loop would then
    // have checked nothing.
    EXPECT_GT(units, 0);
}

TEST(ZarvelCheckOptionTable, EachRowSaysWhatAValueDoesOnceAndNamesTheValueItTakes)
{
    for (const cli::OptionSpec& option : cli::OptionTable()) {
        SCOPED_TRACE(LongName(option));
        // Each comparison counts as 1 or 0, so the sum is the number of places the row gives for
        // its value. None would leave the option without effect, and two would leave open which
        // one holds.
        const int actions = (option.flag != nullptr) + (option.text != nullptr) + (option.texts != nullptr) +
                            (option.apply != nullptr);
        EXPECT_EQ(actions, 1);
        // Checked in both directions: a switch must have a flag, and an option that takes a value
        // must not.
        EXPECT_EQ(option.flag != nullptr, option.value == cli::OptionValue::None) << "a member flag is for switches";
        EXPECT_EQ(option.valueName.empty(), option.value == cli::OptionValue::None);
        EXPECT_FALSE(option.help.empty());
        EXPECT_FALSE(option.summary.empty());
        const bool offersChoices =
            option.offer == cli::ValueOffer::Choices || option.offer == cli::ValueOffer::ChoiceList;
        // Choices without an offer that uses them would never be shown, and such an offer without
        // choices would show nothing.
        EXPECT_EQ(offersChoices, !option.choices.empty());
        const bool inGroup = std::any_of(cli::OptionGroups().begin(), cli::OptionGroups().end(),
                                         [&](const cli::OptionGroupSpec& group) { return group.group == option.group; });
        EXPECT_TRUE(inGroup) << "an option in no group is missing from --help";
    }
}

// What completions offer, the parser must take: a name offered and refused is worse than none.
TEST(ZarvelCheckOptionTable, EveryChoiceOfferedIsAccepted)
{
    for (const cli::OptionSpec& option : cli::OptionTable()) {
        for (const std::string_view choice : option.choices) {
            SCOPED_TRACE(LongName(option) + " " + std::string(choice));
            std::vector<std::string> arguments{LongName(option), std::string(choice)};
            // These two get companion options, so that an error speaks about the choice being
            // tried and not about the option standing alone.
            if (option.longName == "fix")
                arguments.insert(arguments.end(), {"--bookmarks", "firefox"});
            if (option.longName == "max-age")
                arguments.insert(arguments.end(), {"--session", "s.ini"});
            std::string error;
            EXPECT_TRUE(cli::PeekCommandLine(arguments, error)) << error;
        }
    }
}

namespace {

// An entry of the man page: ".BR \-f ", " \-\-file " \fIFILE\fP"" as it reads: "-f, --file FILE".
// .B keeps the blanks between its words; .BR and .BI join theirs, alternating fonts.
std::string ManEntryText(const std::string& line)
{
    // The macro decides what a blank means: after .B it is part of the text, after .BR and .BI it
    // just separates the arguments.
    const bool alternates = !line.starts_with(".B ");
    std::string joined;
    // Starts at the first blank, which skips the macro's name.
    size_t at = line.find(' ');
    while (at != std::string::npos && at < line.size()) {
        if (line[at] == ' ') {
            if (!alternates && !joined.empty())
                joined += ' ';
            ++at;
        } else if (line[at] == '"') {
            // Blanks within quotes are text under every macro. If the closing quote is missing,
            // the rest of the line is taken and the loop ends.
            const size_t end = line.find('"', at + 1);
            joined += line.substr(at + 1, end - at - 1);
            at = end == std::string::npos ? end : end + 1;
        } else {
            const size_t end = line.find(' ', at);
            joined += line.substr(at, end - at);
            at = end;
        }
    }
    // The second pass resolves the escapes. The example above is joined to \-f, \-\-file
    // \fIFILE\fP by the first pass and leaves this one as "-f, --file FILE".
    std::string text;
    for (size_t i = 0; i < joined.size(); ++i) {
        if (joined[i] != '\\' || i + 1 == joined.size()) {
            text += joined[i];
        } else if (joined[i + 1] == 'f') {
            // Together with the loop's own step this passes over three characters, such as \fI.
            i += 2;  // a change of font
        } else if (joined.compare(i, 4, "\\(dq") == 0) {
            text += '"';
            i += 3;
        } else if (joined[i + 1] == '&') {
            // The escape \& prints nothing, so both of its characters are dropped.
            ++i;
        } else {
            text += joined[i + 1];  // \- and \e
            ++i;
        }
    }
    return text;
}

// A shortName of 0 means that there is none, as in the option table, and an empty valueName marks
// a switch, so both can be compared with the table directly.
struct ManOption {
    char shortName = 0;
    std::string valueName;
};

// Every entry of the man page that names a long option, by the option's long name.
std::multimap<std::string, ManOption> ManPageOptions(const std::string& page)
{
    // A multimap, because an option may have several entries, as --bookmarks has one for its usual
    // value and one for "list".
    std::multimap<std::string, ManOption> options;
    const std::vector<std::string> lines = Lines(page);
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::string& entry = lines[i + 1];
        // An entry counts when it comes on the line right after .TP and is set in one of the three
        // macros; tagged paragraphs in another form are left out.
        if (lines[i] != ".TP" || !(entry.starts_with(".B ") || entry.starts_with(".BR ") || entry.starts_with(".BI ")))
            continue;
        std::string text = ManEntryText(entry);
        ManOption option;
        // Cuts off the short form: "-f, --file FILE" gives the short name f and leaves "--file
        // FILE".
        if (text.size() > 4 && text[0] == '-' && text[1] != '-' && text.compare(2, 2, ", ") == 0) {
            option.shortName = text[1];
            text.erase(0, 4);
        }
        if (!text.starts_with("--") || text.size() == 2)
            continue;
        const size_t blank = text.find(' ');
        if (blank != std::string::npos)
            option.valueName = text.substr(blank + 1);
        // For "--file FILE" the blank is at 6, so 6 - 2 = 4 characters from position 2 give
        // "file". Without a blank, npos as the count takes the whole rest.
        options.emplace(text.substr(2, blank == std::string::npos ? blank : blank - 2), option);
    }
    return options;
}

}  // namespace

TEST(ZarvelCheckManPage, HasAnEntryForEveryOptionWithItsValueNameAndNoOther)
{
    const std::string page = zarvel::testing::ReadWholeFile(ZARVEL_SOURCE_DIR "/packaging/man/zarvel-check.1");
    ASSERT_FALSE(page.empty());
    const std::multimap<std::string, ManOption> entries = ManPageOptions(page);
    for (const cli::OptionSpec& option : cli::OptionTable()) {
        SCOPED_TRACE(LongName(option));
        // All the entries of this name are looked at. One of them must carry the table's value
        // name and short name.
        const auto [first, last] = entries.equal_range(std::string(option.longName));
        bool described = false;
        for (auto entry = first; entry != last; ++entry) {
            const ManOption& man = entry->second;
            if (man.valueName == option.valueName) {
                described = true;
                EXPECT_EQ(man.shortName, option.shortName);
                continue;
            }
            // A value of its own meaning, as the usage shows it too: --bookmarks list.
            const std::string alsoShown = LongName(option) + " " + man.valueName;
            // An entry with another value name is allowed only if the table itself shows that
            // form, so the man page cannot bring in a usage of its own.
            EXPECT_EQ(option.alsoShown.left, alsoShown) << "value name '" << man.valueName << "'";
        }
        EXPECT_TRUE(described) << "no entry '" << LongName(option) << " " << option.valueName << "'";
    }
    // The other direction: an entry left behind by an option that was removed or renamed is found
    // here.
    for (const auto& [name, man] : entries)
        EXPECT_NE(cli::FindOption(name), nullptr) << "the man page describes --" << name << ", which is no option";
}

namespace {

// Runs the bash completion as bash would for a command line whose last word is being typed,
// and returns what it offers, one word a line. _filedir stands in as "<files PATTERN>".
class BashCompletion {
public:
    BashCompletion()
    {
        m_script = m_folder.WriteFile("zarvel-check", cli::BashCompletion());
        // The driver defines the two helpers that the script calls, loads the script and builds
        // the state bash would give it. Exit status 3 means that the script could not be loaded.
        // Word 0 is the program, so COMP_CWORD=$# points at the last word: for "--format" and "j"
        // it is 2, with cur set to j and prev to --format.
        m_driver = m_folder.WriteFile("offer.sh", R"(
_init_completion() {
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
    split=false
}
_filedir() { COMPREPLY=("<files${1:+ $1}>"); }
source "$1" || exit 3
shift
COMP_WORDS=(zarvel-check "$@")
COMP_CWORD=$#
COMPREPLY=()
_zarvel_check
printf '%s\n' "${COMPREPLY[@]}"
)");
    }

    // The last element of `words` is the one being typed; an empty string there means that the
    // user has typed a blank and nothing more. Each call starts a bash of its own, so no state is
    // carried from one offer to the next.
    [[nodiscard]] std::set<std::string> Offer(const std::vector<std::string>& words) const
    {
        std::vector<std::string> arguments{"bash", m_driver.string(), m_script.string()};
        arguments.insert(arguments.end(), words.begin(), words.end());
        const zarvel::testing::ProgramResult run = RunProgram(arguments);
        EXPECT_EQ(run.exitStatus, 0) << run.errors;
        std::set<std::string> offered;
        // With an empty COMPREPLY, printf still prints one line end. Dropping empty lines makes
        // "nothing offered" an empty set.
        for (const std::string& line : Lines(run.output))
            if (!line.empty())
                offered.insert(line);
        return offered;
    }

private:
    ScopedTempDir m_folder;
    std::filesystem::path m_script;
    std::filesystem::path m_driver;
};

}  // namespace

TEST(ZarvelCheckCompletion, BashOffersEveryOptionAndWhatEachValueCanBe)
{
    const BashCompletion bash;
    const std::set<std::string> options = bash.Offer({"-"});
    for (const cli::OptionSpec& option : cli::OptionTable()) {
        SCOPED_TRACE(LongName(option));
        EXPECT_EQ(options.count(LongName(option)), 1u);
        if (option.shortName != 0) {
            EXPECT_EQ(options.count(std::string{'-', option.shortName}), 1u);
        }
        // A switch has no value to complete, so what follows applies to options with a value.
        if (option.value == cli::OptionValue::None)
            continue;

        std::set<std::string> expected;
        // There is no default branch. An offer that leaves `expected` empty must produce no words
        // at all, which is what is wanted for free text and for addresses.
        switch (option.offer) {
        case cli::ValueOffer::Files:
            expected = {option.fileTypes.empty() ? "<files>" : "<files @(" + std::string(option.fileTypes) + ")>"};
            break;
        case cli::ValueOffer::Choices:
        case cli::ValueOffer::ChoiceList:
            expected = {option.choices.begin(), option.choices.end()};
            break;
        case cli::ValueOffer::Nothing:
        case cli::ValueOffer::Urls:
            break;
        }
        EXPECT_EQ(bash.Offer({LongName(option), ""}), expected);
        // A value may begin with a dash; no option is offered in its place.
        if (expected.empty()) {
            EXPECT_EQ(bash.Offer({LongName(option), "-"}), expected);
        }
    }
    // The short form must complete as the long one does, and below a started value must narrow the
    // choices: "j" leaves json and junit.
    EXPECT_EQ(bash.Offer({"-f", ""}), std::set<std::string>{"<files>"});
    EXPECT_EQ(bash.Offer({"--format", "j"}), (std::set<std::string>{"json", "junit"}));
}

// This script is not run but searched as text, line by line, on the footing that each option has
// one line of its own.
TEST(ZarvelCheckCompletion, ZshHasOneArgumentPerOptionWithItsValue)
{
    const std::vector<std::string> lines = Lines(cli::ZshCompletion());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "#compdef zarvel-check");
    for (const cli::OptionSpec& option : cli::OptionTable()) {
        SCOPED_TRACE(LongName(option));
        const bool takesValue = option.value != cli::OptionValue::None;
        // --jobs= in a brace list ({-j+,--jobs=}) or before its description (--per-host=[...]).
        const std::string name = LongName(option) + (takesValue ? "=" : "");
        int arguments = 0;
        // The character after the name, "[" or "}", is part of the search, so an option whose name
        // begins with this one is not counted for it.
        for (const std::string& line : lines) {
            if (line.find(name + "[") == std::string::npos && line.find(name + "}") == std::string::npos)
                continue;
            ++arguments;
            if (option.shortName != 0) {
                // In the brace list a short option that takes a value is written as "-j+,", and a
                // switch without the plus.
                EXPECT_NE(line.find(std::string{'-', option.shortName} + (takesValue ? "+," : ",")), std::string::npos)
                    << line;
            }
            if (takesValue) {
                // The bracket closes the description, and the colon after it begins the part about
                // the value.
                EXPECT_NE(line.find("]:"), std::string::npos) << line;
            }
            // The star lets zsh offer the option again after it has been used, as an option that
            // gathers a list needs.
            if (option.value == cli::OptionValue::TextList) {
                EXPECT_TRUE(line.starts_with("  '*")) << "repeatable: " << line;
            }
            // Quotes that the shell reads (not \') come in pairs.
            int quotes = 0;
            // In 'it'\''s' the escaped quote is passed over and four are counted. An odd count
            // would mean a string left open, which would swallow the lines after it.
            for (size_t i = 0; i < line.size(); ++i)
                quotes += line[i] == '\'' && (i == 0 || line[i - 1] != '\\');
            EXPECT_EQ(quotes % 2, 0) << line;
        }
        // Zero means that the option is missing from the script, and two that it is described
        // twice.
        EXPECT_EQ(arguments, 1);
    }
}

namespace {

// The text of the C++ string literals that follow `marker` in `source`, up to the statement's end.
std::string StringLiteralAfter(const std::string& source, const std::string& marker)
{
    std::string text;
    size_t at = source.find(marker);
    if (at == std::string::npos)
        return text;
    // The end is a semicolon before a real line break. A semicolon followed by \n inside a literal
    // does not match, since there the source holds a backslash and an n.
    const size_t end = source.find(";\n", at);
    bool inside = false;
    for (at += marker.size(); at < end; ++at) {
        const char c = source[at];
        // Each plain quote enters or leaves a literal, so neighbouring literals are joined and the
        // blanks and line breaks between them are left out.
        if (c == '"') {
            inside = !inside;
        } else if (inside && c == '\\' && at + 1 < end) {
            const char escaped = source[++at];
            // \n becomes a line break, which Lines needs later; for other escapes, such as \" and
            // \\, the character after the backslash is taken as it is.
            text += escaped == 'n' ? '\n' : escaped;
        } else if (inside) {
            text += c;
        }
    }
    return text;
}

bool ScriptNamesOption(const std::string& script, const std::string& option)
{
    // The name must stand between delimiters, so "--file" is not found in "--files". The
    // characters after it include =, [ and +, with which zsh marks values and descriptions. The
    // name goes into the pattern unescaped, which works for letters, digits, underscores and
    // dashes.
    return std::regex_search(script, std::regex("(^|[\\s'{,])" + option + "([\\s'},=\\[+]|$)"));
}

}  // namespace

// The window program has three options, which Qt's parser reads; its help text lists them.
TEST(ZarvelWindowOptions, CompletionsAndManPageNameEveryOptionOfItsHelp)
{
    const std::string help = StringLiteralAfter(
        zarvel::testing::ReadWholeFile(ZARVEL_SOURCE_DIR "/app/start_options.cpp"), "kHelpText =");
    std::map<std::string, char> options;
    // Matches an option at the start of a help line, after two blanks: "  -x, --name" gives x and
    // name, and without a short form the first group stays unmatched. Running text that mentions
    // an option is not taken.
    const std::regex entry(R"(^  (?:-(\w), )?--([\w-]+))");
    for (const std::string& line : Lines(help)) {
        std::smatch match;
        if (std::regex_search(line, match, entry))
            options[match[2]] = match[1].matched ? match[1].str()[0] : 0;
    }
    // If the constant is renamed or moved, the text comes back empty; this stops the test there,
    // as the loop below would otherwise pass without checking anything.
    ASSERT_FALSE(options.empty()) << help;

    const std::string bash = zarvel::testing::ReadWholeFile(ZARVEL_SOURCE_DIR "/packaging/completions/zarvel.bash");
    const std::string zsh = zarvel::testing::ReadWholeFile(ZARVEL_SOURCE_DIR "/packaging/completions/_zarvel");
    const std::multimap<std::string, ManOption> man =
        ManPageOptions(zarvel::testing::ReadWholeFile(ZARVEL_SOURCE_DIR "/packaging/man/zarvel.1"));
    for (const auto& [name, shortName] : options) {
        SCOPED_TRACE("--" + name);
        for (const std::string* script : {&bash, &zsh}) {
            EXPECT_TRUE(ScriptNamesOption(*script, "--" + name));
            if (shortName != 0) {
                EXPECT_TRUE(ScriptNamesOption(*script, std::string{'-', shortName}));
            }
        }
        const auto described = man.find(name);
        // ASSERT, because the next line reads through the iterator, which must not be done at the
        // end of the map.
        ASSERT_NE(described, man.end()) << "not in zarvel.1";
        EXPECT_EQ(described->second.shortName, shortName);
    }
    // And back again: an entry in the man page must belong to an option that the help lists.
    for (const auto& [name, described] : man)
        EXPECT_EQ(options.count(name), 1u) << "zarvel.1 describes --" << name << ", which the help does not name";
}
