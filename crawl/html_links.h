#pragma once
// The links of an HTML page as a browser's parser sees them (an HTML5 parser, so broken markup
// reads as browsers read it), each with the line of its element and its text, and the names
// the page's fragments may point at.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "sources/link_reader.h"

namespace zarvel {

// A page nested deeper than this is read without its tree (its links, ids, texts and lines
// alike): parsing a tree costs time that grows with the square of its depth.
inline constexpr std::size_t kMostHtmlNesting = 1000;

struct HtmlLink {
    std::string url;   // absolute, resolved against the page (or its <base href>)
    int line = 0;      // of the element's start tag, from 1; 0 when the parser made the element up
    std::string text;  // the link's text, blanks collapsed; an image's alt text
};

struct HtmlPageLinks {
    std::vector<HtmlLink> links;       // in document order; a link may come more than once
    std::vector<std::string> anchors;  // every id and <a name>, as written (entities decoded)
};

// Reads the links of a page given as UTF-8 text: a/area href, link href (but preconnect and
// dns-prefetch hints), img/source src and srcset, script, iframe, video, audio and track src,
// video poster, form action for a GET form, all resolved against <base href> when the page
// has one. Only http(s) links are kept (mailto:, tel:, javascript:, data: and the like are
// not links to check); a link to the page itself without a fragment is left out.
[[nodiscard]] HtmlPageLinks ReadHtmlLinks(std::string_view html, std::string_view pageUrl);

// The crawl's HTML reader behind the link readers' seam: ReadHtmlLinks against the origin's
// base URL (else its location), each link with its element's line (no column: the parser's
// columns are not the document's bytes).
class CrawlHtmlLinkReader final : public LinkReader {
public:
    [[nodiscard]] std::vector<FoundLink> ReadLinks(std::string_view text, const LinkOrigin& origin) const override;
};

// Whether a fragment names one of the anchors, as browsers match it: the fragment as written,
// or percent-decoded.
[[nodiscard]] bool FragmentMatchesAnchor(std::string_view fragment, const std::vector<std::string>& anchors);

}  // namespace zarvel
