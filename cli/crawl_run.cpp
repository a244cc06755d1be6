/*
 * Sets up a crawl from the command-line options and prints its closing figures. MakeSiteCrawl
 * settles the scope and limits first, because the crawl takes its settings when it is constructed,
 * and then hands it the sources one by one. PrintCrawlFigures reads the finished numbers back and
 * writes notes first, then one summary line.
 */
#include "cli/crawl_run.h"

#include "cli/link_list.h"
#include "cli/link_sources.h"

namespace zarvel::cli {

std::unique_ptr<SiteCrawl> MakeSiteCrawl(const Options& options, const CancelFlag& interrupted,
                                         std::shared_ptr<const RequestOptions> request, std::string& error)
{
    CrawlSettings settings;
    if (!options.scopePrefixes.empty()) {
        std::optional<LinkScope> scope = LinkScope::FromPrefixes(options.scopePrefixes, error);
        if (!scope) {
            error = "option --scope: " + error;
            return nullptr;
        }
        settings.scope = std::move(*scope);
    }
    settings.maxDepth = options.crawlDepth;
    settings.maxPages = options.crawlMaxPages;
    settings.obeyRobots = !options.ignoreRobots;
    settings.checkFragments = options.checkFragments;
    settings.sitemaps = options.sitemaps;
    auto crawl = std::make_unique<SiteCrawl>(std::move(settings));

    // The sources in their order: pages to crawl, and links to check as they are.
    for (const LinkSource& source : options.sources) {
        // An interrupt is not an error here: the crawl is returned with the sources added so far.
        if (interrupted.IsRaised())
            break;
        if (source.kind == LinkSourceKind::Crawl) {
            crawl->AddStart(source.value);
            continue;
        }
        // A fresh list for each source keeps the links in the order of the sources. It drops
        // repeats within one source only; a link repeated across sources still reaches AddLink
        // twice.
        LinkList links;
        if (!AddLinksFromSources({source}, links, &interrupted, error, request))
            return nullptr;
        for (int row = 0; row < links.Count(); ++row)
            crawl->AddLink(links.Url(row));
    }
    return crawl;
}

void PrintCrawlFigures(const SiteCrawl& crawl, std::FILE* err)
{
    const CrawlFigures figures = crawl.Figures();
    for (const std::string& note : figures.notes)
        std::fprintf(err, "zarvel-check: note: %s\n", note.c_str());
    if (figures.linksLeftOut > 0)
        std::fprintf(err, "zarvel-check: note: %d links beyond %d were left out\n", figures.linksLeftOut,
                     kCrawlMostLinks);
    if (figures.placesLeftOut > 0)
        std::fprintf(err, "zarvel-check: note: %d places of links beyond %d were not kept\n", figures.placesLeftOut,
                     kCrawlMostPlaces);
    std::string line = "zarvel-check: crawl: " + std::to_string(figures.pagesRead) + " pages read, " +
                       std::to_string(crawl.Count()) + " links";
    // Parts with a zero count are left out, so a plain run reads "12 pages read, 80 links".
    if (figures.robotsExcluded > 0)
        line += ", " + std::to_string(figures.robotsExcluded) + " pages not read (robots.txt)";
    if (figures.sitemapsRead > 0)
        line += ", " + std::to_string(figures.sitemapsRead) + " sitemaps read";
    line += "\n";
    std::fwrite(line.data(), 1, line.size(), err);
}

}  // namespace zarvel::cli
