// A site's robots.txt: the rules for zarvel, asked about paths taken from the same input.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "crawl/robots_txt.h"
#include "fuzz_support.h"

using namespace zarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const RobotsRules rules = RobotsRules::Parse(text, "zarvel");
    fuzz::Require(rules.Allows("/robots.txt"), "robots.txt itself is always allowed");
    if (const auto delay = rules.CrawlDelay())
        fuzz::Require(delay->count() >= 0, "a crawl delay is never negative");
    // Paths made of the input's own lines meet its patterns at their worst.
    size_t start = 0;
    for (int asked = 0; asked < 16 && start < text.size(); ++asked) {
        const size_t end = text.find('\n', start);
        const std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        (void)rules.Allows("/" + std::string(line));
        start = end == std::string_view::npos ? text.size() : end + 1;
    }
    return 0;
}
