#pragma once
// Sitemaps as sites publish them: a <urlset> of pages or a <sitemapindex> of further sitemaps,
// each location in a <loc>, plain or gzip-compressed. Read with a streaming XML reader that
// loads no DTD, expands no entity and opens no network connection; a document that declares a
// DTD is refused unread, and a compressed one is inflated only up to the size limit.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "sources/link_reader.h"

namespace zarvel {

// The limits sites are held to: 50 MiB (uncompressed) and 50,000 locations per sitemap.
inline constexpr std::size_t kSitemapMostBytes = std::size_t{50} << 20;
inline constexpr std::size_t kSitemapMostLocations = 50000;

enum class SitemapKind {
    UrlSet,        // locations are pages
    Index,         // locations are sitemaps
    Unreadable,    // not a sitemap, malformed, too large, or declaring a DTD
};

struct SitemapRead {
    SitemapKind kind = SitemapKind::Unreadable;
    std::vector<std::string> locations;  // in document order, blanks around them trimmed
    std::string problem;                 // why it is unreadable, or why reading stopped early
};

// Reads a sitemap as served (gzip recognised by its magic bytes). `lines`, when given, gets
// the line of each location's <loc>, in step with the locations.
[[nodiscard]] SitemapRead ReadSitemap(std::string_view bytes, std::vector<int>* lines = nullptr);

// The sitemap reader behind the link readers' seam: every location, pages and further
// sitemaps alike, with the line of its <loc>.
class SitemapLinkReader final : public LinkReader {
public:
    [[nodiscard]] std::vector<FoundLink> ReadLinks(std::string_view text, const LinkOrigin& origin) const override;
};

}  // namespace zarvel
