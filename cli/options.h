#pragma once
// The command line of zarvel-check.

#include <optional>
#include <string>
#include <vector>

namespace zarvel::cli {

enum class LinkSourceKind {
    Argument,   // a link given on the command line
    StandardInput,
    TextFile,   // -f FILE: one link per line
    HtmlFile,   // --html FILE
    WebPage,    // --page URL
    Bookmarks,  // --bookmarks ie|firefox|opera|chrome
};

struct LinkSource {
    LinkSourceKind kind;
    std::string value;  // the link, file, page URL or browser name; empty for standard input
};

enum class OutputFormat { Csv, Json };

struct Options {
    std::vector<LinkSource> sources;  // in the order given
    bool showHelp = false;
    OutputFormat format = OutputFormat::Csv;
    bool strict = false;                     // blocked, transient and unknown links fail the run too
    std::optional<std::string> parkingList;  // a list of parking services in place of the built-in one
};

// The options, or nothing (with `error` set) when the command line is not understood.
[[nodiscard]] std::optional<Options> ParseOptions(const std::vector<std::string>& arguments, std::string& error);

// The bookmark command id of a browser name (ie, firefox, opera, chrome), or 0.
[[nodiscard]] int BookmarkCommandOfBrowser(const std::string& browser);

extern const char* const kUsage;

}  // namespace zarvel::cli
