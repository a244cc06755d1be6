#pragma once
// zarvel-check --crawl: the crawl's settings from the options, its start pages and the links of
// the other sources, and the figures it ends with.

#include <cstdio>
#include <memory>
#include <string>

#include "cli/options.h"
#include "crawl/site_crawl.h"
#include "http/request_options.h"
#include "platform/cancel_flag.h"

namespace zarvel::cli {

// The crawl of the options' --crawl pages, with every other source's links as rows that are
// checked but not read. Null (with `error` set) when a source or --scope is unusable.
[[nodiscard]] std::unique_ptr<SiteCrawl> MakeSiteCrawl(const Options& options, const CancelFlag& interrupted,
                                                       std::shared_ptr<const RequestOptions> request,
                                                       std::string& error);

// What the crawl did, on `err`: its notes, the pages read and the links found.
void PrintCrawlFigures(const SiteCrawl& crawl, std::FILE* err);

}  // namespace zarvel::cli
