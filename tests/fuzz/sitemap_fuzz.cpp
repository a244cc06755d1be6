// A sitemap as a server sends it: XML, plain or gzip-compressed.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "crawl/sitemap_reader.h"
#include "fuzz_support.h"

using namespace zarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const SitemapRead read = ReadSitemap(std::string_view(reinterpret_cast<const char*>(data), size));
    fuzz::Require(read.locations.size() <= kSitemapMostLocations, "at most 50,000 locations");
    // Unreadable is all or nothing: locations met before the failure must not be handed over.
    // Other kinds may also have none, so the reverse is not required.
    if (read.kind == SitemapKind::Unreadable)
        fuzz::Require(read.locations.empty(), "an unreadable sitemap names no location");
    for (const auto& location : read.locations)
        fuzz::Require(!location.empty(), "no empty location");
    return 0;
}
