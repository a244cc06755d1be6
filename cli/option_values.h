#pragma once
// The options whose value is checked or converted before it lands in Options: each function
// applies one value as OptionSpec::apply does. Plain switches and texts need none; their rows
// in the option table name the member they set.

#include <array>
#include <string>
#include <string_view>

#include "cli/options.h"
#include "report/output_formats.h"

namespace zarvel::cli {

// The --format names alone, in the order of the formats' table, for the completions to offer.
inline const auto kFormatChoices = [] {
    std::array<std::string_view, report::kOutputFormats.size()> names{};
    for (size_t i = 0; i < names.size(); ++i)
        names[i] = report::kOutputFormats[i].name;
    return names;
}();

// Blanks around a link taken off the command line go, as the text-file reading drops them.
[[nodiscard]] std::string TrimBlanks(std::string text);

// Link sources.
bool ApplyFile(Options& options, std::string_view shownName, const std::string& value, std::string& error);
bool ApplyHtml(Options& options, std::string_view shownName, const std::string& value, std::string& error);
bool ApplyPage(Options& options, std::string_view shownName, const std::string& value, std::string& error);
bool ApplyBookmarks(Options& options, std::string_view shownName, const std::string& value, std::string& error);
bool ApplyCrawl(Options& options, std::string_view shownName, const std::string& value, std::string& error);
// Output.
bool ApplyFormat(Options& options, std::string_view shownName, const std::string& value, std::string& error);
bool ApplyOutput(Options& options, std::string_view shownName, const std::string& value, std::string& error);
// How the links are checked.
bool ApplyJobs(Options& options, std::string_view shownName, const std::string& value, std::string& error);
bool ApplyPerHost(Options& options, std::string_view shownName, const std::string& value, std::string& error);
// Fixing bookmarks.
bool ApplyFix(Options& options, std::string_view shownName, const std::string& value, std::string& error);
// Rules and requests.
bool ApplyExclude(Options& options, std::string_view shownName, const std::string& value, std::string& error);
bool ApplyInclude(Options& options, std::string_view shownName, const std::string& value, std::string& error);
bool ApplyAccept(Options& options, std::string_view shownName, const std::string& value, std::string& error);
bool ApplyHeader(Options& options, std::string_view shownName, const std::string& value, std::string& error);
bool ApplyUserAgent(Options& options, std::string_view shownName, const std::string& value, std::string& error);
bool ApplyUser(Options& options, std::string_view shownName, const std::string& value, std::string& error);
bool ApplyProxy(Options& options, std::string_view shownName, const std::string& value, std::string& error);
// Whole-site checks.
bool ApplyDepth(Options& options, std::string_view shownName, const std::string& value, std::string& error);
bool ApplyMaxPages(Options& options, std::string_view shownName, const std::string& value, std::string& error);
bool ApplySitemap(Options& options, std::string_view shownName, const std::string& value, std::string& error);
// Dead pages and archived copies.
bool ApplyArchiveEndpoint(Options& options, std::string_view shownName, const std::string& value, std::string& error);
// Results kept between runs.
bool ApplySession(Options& options, std::string_view shownName, const std::string& value, std::string& error);
bool ApplyMaxAge(Options& options, std::string_view shownName, const std::string& value, std::string& error);

}  // namespace zarvel::cli
