// Links resolved as browsers resolve them, on hostile text: the first line is the page's URL,
// the rest a reference found on it. What the crawl requests and keys its sites by must be a
// plain http(s) URL in printable ASCII.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "net/url_resolver.h"

using namespace zarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t lineEnd = input.find('\n');
    const std::string_view base = input.substr(0, lineEnd);
    const std::string_view reference = lineEnd == std::string_view::npos ? std::string_view{} : input.substr(lineEnd + 1);

    const std::string path = RemoveDotSegments(reference);
    fuzz::Require(RemoveDotSegments(path) == path, "dot segments are removed at once");

    if (const auto scheme = ResolveSchemeRelative("http", reference))
        fuzz::Require(scheme->starts_with("http://"), "a scheme-relative reference takes the scheme given");

    const auto resolved = ResolveReference(base, reference);
    if (!resolved)
        return 0;
    fuzz::Require(resolved->starts_with("http://") || resolved->starts_with("https://"), "a link resolves to http(s)");
    for (const char c : *resolved)
        fuzz::Require(static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F,
                      "a resolved link is printable ASCII");
    const std::string origin = OriginOf(*resolved);
    fuzz::Require(origin.empty() || resolved->starts_with(origin.substr(0, origin.find("://") + 3)),
                  "an origin keeps the scheme");
    return 0;
}
