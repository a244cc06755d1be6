#pragma once
// The window's whole-site check: what the dialog asks for, how a typed start URL becomes the
// URL the crawl starts at, the crawl's settings from the choice, and the texts the run shows.
// The crawl itself is the one zarvel-check runs (crawl/site_crawl.h).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/logic/main_window_view.h"
#include "crawl/site_crawl.h"
#include "table/row_record.h"

namespace zarvel {

// The captions of the dialog and of the list of pages linking to a link.
inline constexpr const char* kCheckWholeSiteCaption = "检查网站 Check a Whole Site";
inline constexpr const char* kPagesLinkingHereCaption = "Pages Linking Here 引用此链接的页面";

// The dialog's limits on what may be asked for.
inline constexpr int kMostSiteCheckDepth = 1000;
inline constexpr int kMostSiteCheckPages = kCrawlMostLinks;

// The URL a whole-site check starts at, for what the user typed: blanks around it dropped, a
// scheme put in front as the web-page dialog does it (ApplyUrlInputRules), and only an http or
// https URL with a host accepted. Nothing for anything else.
[[nodiscard]] std::optional<std::string> CompleteSiteStartUrl(std::string_view typed);

// The crawl's settings for the dialog's choice (values out of range are held to the range).
[[nodiscard]] CrawlSettings SiteCheckCrawlSettings(const SiteCheckChoice& choice);

// "Reading robots.txt and sitemaps 读取robots.txt和网站地图 ...", while the crawl prepares.
[[nodiscard]] std::string ReadingSiteMapsStatusText();
// "12 pages read, 340 links found 已读12个页面，发现340个链接".
[[nodiscard]] std::string SiteCheckCountsText(int pagesRead, int linksFound);

// What "Copy 拷贝" of the list of pages linking to a link puts on the clipboard: one line per
// place chosen (all when none is), its page, line and text separated by tabs, each line ended
// by CRLF as the other copy commands do. Tabs and line ends inside a text become blanks.
[[nodiscard]] std::string LinkPlacesText(const std::vector<LinkPlace>& places, const std::vector<int>& chosen);

}  // namespace zarvel
