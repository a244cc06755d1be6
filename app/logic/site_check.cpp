/*
 * Holds the logic of a whole-site check that needs no window: it turns a typed address into the
 * start URL, holds the dialog's numbers to their ranges, and builds the status and clipboard
 * texts. The functions share no state, so they can be called in any order.
 */
#include "app/logic/site_check.h"

#include <algorithm>

#include "net/url_resolver.h"
#include "net/link_scope.h"
#include "platform/text.h"
#include "sources/url_input_rules.h"
#include "table/verdict_summary.h"

namespace zarvel {


std::optional<std::string> CompleteSiteStartUrl(std::string_view typed)
{
    std::string text(typed);
    TrimLeftChars(text, " \t\r\n");
    TrimRightChars(text, " \t\r\n");
    const std::optional<std::string> completed = ApplyUrlInputRules(text);
    if (!completed)
        return std::nullopt;
    // The crawl reads only http(s) pages of a named host; "httpftp://…" and "http://" are no start.
    const std::optional<std::string> resolved = ResolveReference(*completed, "");
    // ResolveReference gets an empty base, so the completed text must stand as an absolute URL by
    // itself. The resolved form serves just for this test; the caller gets the completed text.
    if (!resolved || LinkScope::FromStartUrl(*resolved).IsEmpty())
        return std::nullopt;
    return completed;
}

CrawlSettings SiteCheckCrawlSettings(const SiteCheckChoice& choice)
{
    CrawlSettings settings;
    // A negative depth, whatever its size, becomes -1: -7 gives -1, 0 stays 0 and 5000 gives 1000.
    settings.maxDepth = choice.maxDepth < 0 ? -1 : std::min(choice.maxDepth, kMostSiteCheckDepth);
    // At least one page is read: 0 or a negative number gives 1.
    settings.maxPages = std::clamp(choice.maxPages, 1, kMostSiteCheckPages);
    settings.checkFragments = choice.checkFragments;
    return settings;
}

std::string ReadingSiteMapsStatusText()
{
    return "Reading robots.txt and sitemaps 读取robots.txt和网站地图 ...";
}

std::string SiteCheckCountsText(int pagesRead, int linksFound)
{
    return GroupedCount(pagesRead) + (pagesRead == 1 ? " page read, " : " pages read, ") + GroupedCount(linksFound) +
           (linksFound == 1 ? " link found" : " links found") + " 已读" + std::to_string(pagesRead) + "个页面，发现" +
           std::to_string(linksFound) + "个链接";
}

std::string LinkPlacesText(const std::vector<LinkPlace>& places, const std::vector<int>& chosen)
{
    // Takes its text by value, so the place itself is not altered.
    const auto flat = [](std::string text) {
        std::replace_if(text.begin(), text.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
        return text;
    };
    std::string text;
    const auto add = [&](const LinkPlace& place) {
        text += flat(place.page);
        text += '\t';
        text += std::to_string(place.line);
        text += '\t';
        text += flat(place.text);
        text += "\r\n";
    };
    if (chosen.empty()) {
        for (const LinkPlace& place : places)
            add(place);
        return text;
    }
    // Follows the order of the chosen indices; those outside the list are passed over.
    for (const int index : chosen)
        if (index >= 0 && static_cast<size_t>(index) < places.size())
            add(places[static_cast<size_t>(index)]);
    return text;
}

}  // namespace zarvel
