/*
 * Builds the bash and zsh completion scripts as text from the option table, so that both offer the
 * options the program knows. BashCompletion goes through the table twice, first for the case
 * branches that complete an option's value, then for the list of option names. ZshCompletion turns
 * each option into one argument of _arguments, put together by ZshOptionArgument. The helpers
 * return fragments of shell source that are pasted between quotes, so each must fit the quoting
 * around it.
 */
#include "cli/completion_scripts.h"

#include <string_view>

#include "cli/options.h"

namespace zarvel::cli {

namespace {

constexpr std::string_view kMadeFrom = "Made from zarvel-check's option table (cli/option_table.cpp) by the build.";

std::string Joined(std::span<const std::string_view> words, std::string_view separator)
{
    std::string text;
    for (const std::string_view word : words) {
        // Tests the text so far, not the position: an empty first word gets no separator after it.
        if (!text.empty())
            text += separator;
        text += word;
    }
    return text;
}

std::string LongName(const OptionSpec& option)
{
    return "--" + std::string(option.longName);
}

std::string ShortName(const OptionSpec& option)
{
    return std::string{'-', option.shortName};
}

// --- bash ---

std::string BashCaseLabel(const OptionSpec& option)
{
    // A case pattern that matches either spelling, such as "-f | --format".
    return option.shortName != 0 ? ShortName(option) + " | " + LongName(option) : LongName(option);
}

// What bash offers for the value, or "" when it offers nothing.
std::string BashValueCommand(const OptionSpec& option)
{
    switch (option.offer) {
    case ValueOffer::Files:
        // The file types go into an extended glob as they are, so several are parted by '|':
        // "html|json" becomes _filedir '@(html|json)'.
        return option.fileTypes.empty() ? "_filedir" : "_filedir '@(" + std::string(option.fileTypes) + ")'";
    case ValueOffer::Choices:
    case ValueOffer::ChoiceList:
        // The choices stand unescaped in single quotes and compgen splits them at spaces, so a
        // choice may hold neither a quote nor a space.
        return "COMPREPLY=($(compgen -W '" + Joined(option.choices, " ") + "' -- \"$cur\"))";
    case ValueOffer::Nothing:
    case ValueOffer::Urls:
        break;
    }
    return {};
}

// --- zsh ---

// Inside '...' of the script: a quote ends the word, so it is written as '\''.
std::string ZshQuoted(std::string_view text)
{
    // Example: it's becomes it'\''s, which closes the quotes, adds an escaped quote and opens them
    // again.
    std::string quoted;
    for (const char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted;
}

// _arguments reads a description up to ']' and a message up to ':'.
std::string ZshEscaped(std::string_view text, std::string_view special)
{
    std::string escaped;
    for (const char c : text) {
        // Only the characters in `special` get a backslash: with "[]", the text a[b] becomes
        // a\[b\].
        if (special.find(c) != std::string_view::npos)
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string ZshAction(const OptionSpec& option)
{
    switch (option.offer) {
    case ValueOffer::Files:
        // The qualifier (-.) limits the matches to regular files, links to such files included.
        return option.fileTypes.empty() ? "_files" : "_files -g \"*.(" + std::string(option.fileTypes) + ")(-.)\"";
    case ValueOffer::Urls:
        return "_urls";
    case ValueOffer::Choices:
        return "(" + Joined(option.choices, " ") + ")";
    case ValueOffer::ChoiceList:
        // _sequence completes a comma-separated list, so choices are offered again after each
        // comma.
        return "_sequence compadd - " + Joined(option.choices, " ");
    case ValueOffer::Nothing:
        break;
    }
    // For _arguments a single space means that a value is required but nothing can be offered for
    // it.
    return " ";
}

std::string ZshOptionArgument(const OptionSpec& option)
{
    const bool takesValue = option.value != OptionValue::None;
    std::string exclusions;
    // The order matters: an option answered alone shuts out all other options and arguments,
    // whatever else it is. "*" lets a list option be given repeatedly; otherwise either spelling
    // shuts out both.
    if (option.answeredAlone)
        exclusions = "(- *)";
    else if (option.value == OptionValue::TextList)
        exclusions = "*";
    else if (option.shortName != 0)
        exclusions = "(" + ShortName(option) + " " + LongName(option) + ")";

    std::string names;
    if (option.shortName != 0) {
        // Closes the quote before the brace and opens it again after it, as the shell expands
        // braces only outside quotes. For -f and --format with a value the result starts '(-f
        // --format)'{-f+,--format=}'[ and becomes two arguments. "+" allows the value in the same
        // word as the short name, "=" after an equals sign.
        names = "'{" + ShortName(option) + (takesValue ? "+" : "") + "," + LongName(option) + (takesValue ? "=" : "") +
                "}'";
    } else {
        names = LongName(option) + (takesValue ? "=" : "");
    }
    // Escaped for _arguments first and quoted for the shell second, since the shell removes its
    // layer first.
    std::string argument = "'" + exclusions + names + "[" + ZshQuoted(ZshEscaped(option.summary, "[]")) + "]";
    if (takesValue)
        argument += ":" + ZshQuoted(ZshEscaped(option.valueName, ":")) + ":" + ZshQuoted(ZshAction(option));
    argument += "'";
    // '' around nothing is no word at all; drop the empty pair a leading brace leaves.
    if (argument.starts_with("''"))
        argument.erase(0, 2);
    return argument;
}

}  // namespace

std::string BashCompletion()
{
    std::string script = "# bash completion for zarvel-check                                      -*- shell-script -*-\n";
    script += "# " + std::string(kMadeFrom) + "\n\n";
    script += "_zarvel_check()\n"
              "{\n"
              "    local cur prev words cword split\n"
              "    _init_completion -s || return\n"
              "\n"
              "    case $prev in\n";
    std::string offerNothing;
    for (const OptionSpec& option : OptionTable()) {
        // An option without a value needs no branch: the word after it is completed like any
        // other.
        if (option.value == OptionValue::None)
            continue;
        const std::string command = BashValueCommand(option);
        if (command.empty()) {
            // Gathered into one shared pattern, written after the loop.
            offerNothing += (offerNothing.empty() ? "" : " | ") + BashCaseLabel(option);
            continue;
        }
        script += "        " + BashCaseLabel(option) + ")\n            " + command +
                  "\n            return\n            ;;\n";
    }
    // These options still need a branch that returns, or option names would be offered where their
    // value belongs. Without any such option the branch is left out, as an empty pattern is a
    // syntax error.
    if (!offerNothing.empty())
        script += "        " + offerNothing + ")\n            return\n            ;;\n";
    std::string words;
    for (const OptionSpec& option : OptionTable()) {
        if (option.shortName != 0)
            words += ShortName(option) + " ";
        words += LongName(option) + " ";
    }
    // Removes the space after the last name; the table must hold at least one option, since
    // pop_back needs a string that is not empty.
    words.pop_back();
    // With --name=value, _init_completion -s sets split; the script then returns here if no branch
    // above took the value.
    script += "    esac\n"
              "    $split && return\n"
              "\n"
              "    if [[ $cur == -* ]]; then\n"
              "        COMPREPLY=($(compgen -W '" +
              words +
              "' -- \"$cur\"))\n"
              "    fi\n"
              "} && complete -F _zarvel_check zarvel-check\n"
              "\n"
              "# ex: filetype=sh\n";
    return script;
}

std::string ZshCompletion()
{
    std::string script = "#compdef zarvel-check\n# " + std::string(kMadeFrom) + "\n\n_arguments -s -S \\\n";
    for (const OptionSpec& option : OptionTable())
        script += "  " + ZshOptionArgument(option) + " \\\n";
    // The last argument, for the links themselves, so no backslash continues the command after it.
    script += "  '*:link (- for standard input):_urls'\n";
    return script;
}

}  // namespace zarvel::cli
