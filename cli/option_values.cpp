/*
 * Each handler takes the text of one value, stores the result in Options and returns true, or puts
 * a message in `error` and returns false. They share the signature that ApplyOption calls through
 * OptionSpec::apply. Options that can be repeated append to a list, while single ones overwrite,
 * so there the last value counts. Rules that involve two options, such as --max-age with
 * --session, are left to Parse in cli/options.cpp, which looks at the members set here once all
 * values are applied.
 */
#include "cli/option_values.h"

#include "cli/link_rules.h"
#include "fix/bookmark_fix_plan.h"
#include "http/request_options.h"
#include "platform/text.h"
#include "sources/bookmark_stores.h"
#include "sources/url_input_rules.h"

namespace zarvel::cli {

namespace {

// Blanks around a value that names one link or page; the same set the text-file reading skips.
constexpr std::string_view kBlanks = " \t\r\n\b";

// The value of a count option: a whole number from 1 to `most`.
bool ReadCount(std::string_view name, const std::string& value, int most, int& count, std::string& error)
{
    // -1 marks a bad character or a number already past `most`. Leading zeros are harmless: "008"
    // reads as 8.
    int read = 0;
    for (const char c : value) {
        // Testing `read > most` before another digit is added stops a long value from overflowing.
        // The number can reach at most `most` * 10 + 9, so that has to fit an int: for 100'000'000
        // it is 1'000'000'009.
        if (c < '0' || c > '9' || read > most) {
            read = -1;
            break;
        }
        read = read * 10 + (c - '0');
    }
    // The upper bound is tested again because the last digit may have passed it: with a limit of
    // 1000000, "9999999" leaves the loop as 9999999. Zero and an empty value fail `read < 1`.
    if (value.empty() || read < 1 || read > most) {
        error = "option " + std::string(name) + " needs a whole number from 1 to " + std::to_string(most);
        return false;
    }
    // `count` is written only on success, so a refused value leaves the earlier setting in place.
    count = read;
    return true;
}

bool AddSource(Options& options, LinkSourceKind kind, std::string value)
{
    options.sources.push_back({kind, std::move(value)});
    return true;
}

}  // namespace

// Parse also uses this for links given as plain arguments. Only the two ends are trimmed; blanks
// inside the text stay.
std::string TrimBlanks(std::string text)
{
    TrimLeftChars(text, kBlanks);
    TrimRightChars(text, kBlanks);
    return text;
}

bool ApplyFile(Options& options, std::string_view, const std::string& value, std::string&)
{
    return AddSource(options, LinkSourceKind::TextFile, value);
}

bool ApplyHtml(Options& options, std::string_view, const std::string& value, std::string&)
{
    return AddSource(options, LinkSourceKind::HtmlFile, value);
}

bool ApplyPage(Options& options, std::string_view shownName, const std::string& value, std::string& error)
{
    // The page is named as in the window's page dialog, so that its relative links resolve
    // against the URL that is actually downloaded.
    const std::optional<std::string> page = ApplyUrlInputRules(TrimBlanks(value));
    if (!page) {
        error = "option " + std::string(shownName) + " needs a URL";
        return false;
    }
    // The source keeps the URL as the input rules returned it, not the text that was typed.
    return AddSource(options, LinkSourceKind::WebPage, *page);
}

bool ApplyBookmarks(Options& options, std::string_view, const std::string& value, std::string& error)
{
    // Anything that starts with "firefox:" passes by its prefix alone, so the part after the colon
    // is not checked here.
    if (!IsKnownBookmarkSelector(value) && !StartsWithIgnoreAsciiCase(value, "firefox:")) {
        error = "unknown browser '" + value +
                "' (ie, firefox, opera, chrome, chromium, brave, vivaldi, edge, yandex, ... or list)";
        return false;
    }
    // "list" gets this far only if IsKnownBookmarkSelector accepts it. It adds no source; the flag
    // is what keeps Parse from answering "no links given".
    if (AsciiLowerCopy(value) == "list") {
        options.listBookmarkStores = true;
        return true;
    }
    return AddSource(options, LinkSourceKind::Bookmarks, value);
}

bool ApplyCrawl(Options& options, std::string_view shownName, const std::string& value, std::string& error)
{
    const std::optional<std::string> start = ApplyUrlInputRules(TrimBlanks(value));
    if (!start) {
        error = "option " + std::string(shownName) + " needs a URL";
        return false;
    }
    // As with ApplyPage, the start URL is stored in its completed form.
    return AddSource(options, LinkSourceKind::Crawl, *start);
}

bool ApplyFormat(Options& options, std::string_view, const std::string& value, std::string& error)
{
    if (const std::optional<OutputFormat> format = report::OutputFormatNamed(value)) {
        options.format = *format;
        // Without this flag, an explicit --format csv could not be told from the default, which is
        // Csv too.
        options.formatGiven = true;
        return true;
    }
    // "(csv, json, junit, markdown, html or compact)"
    std::string names;
    // The separator goes before each name but the first. With six formats, index 5 gets " or " and
    // indexes 1 to 4 get ", ".
    for (size_t i = 0; i < report::kOutputFormats.size(); ++i) {
        if (i > 0)
            names += i + 1 == report::kOutputFormats.size() ? " or " : ", ";
        names += report::kOutputFormats[i].name;
    }
    error = "unknown format '" + value + "' (" + names + ")";
    return false;
}

bool ApplyJobs(Options& options, std::string_view shownName, const std::string& value, std::string& error)
{
    return ReadCount(shownName, value, kMostCheckJobs, options.jobs, error);
}

bool ApplyPerHost(Options& options, std::string_view shownName, const std::string& value, std::string& error)
{
    return ReadCount(shownName, value, 1'000'000, options.perHost, error);
}

// Fixing bookmarks.

bool ApplyFix(Options& options, std::string_view, const std::string& value, std::string& error)
{
    std::string unknown;
    // The result is assigned before it is tested, so a refusal also clears an earlier value. Parse
    // gives up its Options on any refusal, so the cleared member is not used there.
    options.fixActions = ParseFixActions(value, &unknown);
    if (!options.fixActions) {
        std::string names;
        // The list comes from kFixActionNames, so a name added there shows up in the message by
        // itself.
        for (const std::string_view name : kFixActionNames)
            names += (names.empty() ? "" : ", ") + std::string(name);
        error = "unknown fix '" + unknown + "' (" + names + ")";
        return false;
    }
    return true;
}

// Rules and requests.

bool ApplyExclude(Options& options, std::string_view shownName, const std::string& value, std::string& error)
{
    if (!IsUsableLinkPattern(value, error)) {
        // `error` already holds the reason from the pattern check; the option's name is put in
        // front of it.
        error = "option " + std::string(shownName) + ": " + error;
        return false;
    }
    options.excludePatterns.push_back(value);
    return true;
}

bool ApplyInclude(Options& options, std::string_view shownName, const std::string& value, std::string& error)
{
    if (!IsUsableLinkPattern(value, error)) {
        error = "option " + std::string(shownName) + ": " + error;
        return false;
    }
    // The pattern is kept as text, and each further --include adds to the list instead of
    // replacing it.
    options.includePatterns.push_back(value);
    return true;
}

bool ApplyAccept(Options& options, std::string_view shownName, const std::string& value, std::string& error)
{
    const std::optional<std::vector<CodeRange>> ranges = ReadCodeRanges(value);
    if (!ranges) {
        error = "option " + std::string(shownName) + " needs answer codes from 100 to 999, such as 200..299,403";
        return false;
    }
    // The ranges are appended, so a second --accept widens the set. When the value cannot be read,
    // none of it is added.
    options.acceptedCodes.insert(options.acceptedCodes.end(), ranges->begin(), ranges->end());
    return true;
}

bool ApplyHeader(Options& options, std::string_view shownName, const std::string& value, std::string& error)
{
    // The value may be a secret: the message does not repeat it.
    if (!IsHeaderLine(value)) {
        error = "option " + std::string(shownName) + " needs \"Name: value\" (one line, a name without blanks)";
        return false;
    }
    options.headers.push_back(value);
    return true;
}

bool ApplyUserAgent(Options& options, std::string_view shownName, const std::string& value, std::string& error)
{
    // The value is tested as part of a complete header line, but only the value itself is stored.
    if (!IsHeaderLine("User-Agent: " + value)) {
        error = "option " + std::string(shownName) + " needs one line of text";
        return false;
    }
    options.userAgent = value;
    return true;
}

bool ApplyUser(Options& options, std::string_view shownName, const std::string& value, std::string& error)
{
    const size_t colon = value.find(':');
    // The first colon ends the name, so "ann:a:b" has the password "a:b" and "ann:" an empty one,
    // while ":x" and "ann" are refused. "X: " is only there to let the header-line test run on the
    // value. The message leaves the value out because it holds a password.
    if (colon == 0 || colon == std::string::npos || !IsHeaderLine("X: " + value)) {
        error = "option " + std::string(shownName) + " needs NAME:PASSWORD";
        return false;
    }
    options.user = value;
    return true;
}

bool ApplyProxy(Options& options, std::string_view shownName, const std::string& value, std::string& error)
{
    // Beyond being non-empty, the value only has to fit on a header line; its form as a URL is not
    // examined here.
    if (value.empty() || !IsHeaderLine("X: " + value)) {
        error = "option " + std::string(shownName) + " needs a URL";
        return false;
    }
    options.proxy = value;
    return true;
}

// Whole-site checks.
bool ApplyDepth(Options& options, std::string_view shownName, const std::string& value, std::string& error)
{
    // Zero needs its own case because ReadCount starts at 1. Only the exact text "0" matches; "00"
    // goes on to ReadCount and is refused.
    if (value == "0") {
        options.crawlDepth = 0;
        return true;
    }
    if (!ReadCount(shownName, value, 1'000'000, options.crawlDepth, error)) {
        // ReadCount's message would say "from 1", so it is replaced by one with the range that
        // holds here.
        error = "option " + std::string(shownName) + " needs a whole number from 0 to 1000000";
        return false;
    }
    return true;
}

bool ApplyMaxPages(Options& options, std::string_view shownName, const std::string& value, std::string& error)
{
    return ReadCount(shownName, value, 100'000'000, options.crawlMaxPages, error);
}

bool ApplySitemap(Options& options, std::string_view shownName, const std::string& value, std::string& error)
{
    const std::string sitemap = TrimBlanks(value);
    // Unlike --page and --crawl, the URL is not completed: the scheme must be typed, in upper or
    // lower case.
    if (!StartsWithIgnoreAsciiCase(sitemap, "http://") && !StartsWithIgnoreAsciiCase(sitemap, "https://")) {
        error = "option " + std::string(shownName) + " needs an http or https URL";
        return false;
    }
    // A sitemap goes to its own list and not to `sources`, so it does not count as a link source
    // in Parse.
    options.sitemaps.push_back(sitemap);
    return true;
}

// Dead pages that answer 200, and archived copies of broken links.
bool ApplyArchiveEndpoint(Options& options, std::string_view shownName, const std::string& value, std::string& error)
{
    // Blanks are not trimmed here, so a value with a leading blank is refused.
    if (!StartsWithIgnoreAsciiCase(value, "http://") && !StartsWithIgnoreAsciiCase(value, "https://")) {
        error = "option " + std::string(shownName) + " needs an http or https URL";
        return false;
    }
    options.archiveEndpoint = value;
    return true;
}

// Reports and results kept between runs.
bool ApplyOutput(Options& options, std::string_view shownName, const std::string& value, std::string& error)
{
    if (value.empty()) {
        error = "option " + std::string(shownName) + " needs a file name";
        return false;
    }
    options.outputFile = value;
    return true;
}

bool ApplySession(Options& options, std::string_view shownName, const std::string& value, std::string& error)
{
    if (value.empty()) {
        error = "option " + std::string(shownName) + " needs a file name";
        return false;
    }
    // Parse tests whether this member is set: it stands in for a missing link source and is
    // required by --max-age.
    options.sessionFile = value;
    return true;
}

bool ApplyMaxAge(Options& options, std::string_view, const std::string& value, std::string& error)
{
    // A zero such as "0s" is a valid duration and leaves `maxAge` set, which is not the same as
    // leaving the option out.
    options.maxAge = ParseDuration(value);
    if (!options.maxAge) {
        error = "option --max-age needs a duration such as 30m, 12h or 7d";
        return false;
    }
    return true;
}

}  // namespace zarvel::cli
