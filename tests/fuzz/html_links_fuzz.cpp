// The links of a crawled page: every link absolute http(s), every line inside the page.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "crawl/html_links.h"
#include "fuzz_support.h"

using namespace zarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view html(reinterpret_cast<const char*>(data), size);
    const HtmlPageLinks page = ReadHtmlLinks(html, "http://site.example/dir/page.html");
    // A line ends at LF, CRLF or a lone CR, as HTML reads line breaks.
    long lines = 1;
    for (std::size_t i = 0; i < html.size(); ++i)
        if (html[i] == '\n' || (html[i] == '\r' && (i + 1 == html.size() || html[i + 1] != '\n')))
            ++lines;
    for (const HtmlLink& link : page.links) {
        fuzz::Require(link.url.starts_with("http://") || link.url.starts_with("https://"), "only http(s) links");
        fuzz::Require(link.url.find_first_of(" \t\r\n") == std::string::npos, "no blank inside a link");
        fuzz::Require(link.line >= 0 && link.line <= lines, "a line inside the page");
    }
    for (const auto& anchor : page.anchors)
        (void)FragmentMatchesAnchor(anchor, page.anchors);
    return 0;
}
