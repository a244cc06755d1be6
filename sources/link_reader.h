#pragma once
// The one seam every link reader sits behind: a document's text and where it came from go in,
// its links come out, each with the file or page it is on, its line and column there, and its
// text. The readers are the text list (sources/text_file_links), the HTML import
// (sources/import_document), browser bookmark exports (sources/netscape_bookmarks), and, from
// crawl/ above this floor, the crawl's HTML reader and the sitemap reader. A file's reader is
// chosen by sources/link_file_kinds, so a new format is one reader and one row there.
//
// Readers keep no state between calls and may be used from any thread. Each keeps its own
// rules for which links it takes (the text list takes the first word of each line, the HTML
// import only http links, ...); the seam does not change what a reader finds.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zarvel {

struct LinkOrigin {
    std::string location;  // the file's path or the page's URL
    std::string baseUrl;   // what relative links resolve against; empty for a local file
};

struct FoundLink {
    std::string url;
    std::string location;  // the origin's location
    int line = 0;          // from 1; 0 when the reader does not know it
    int column = 0;        // in bytes from 1; 0 when the reader does not know it
    std::string text;      // the link's text or title; empty when it has none
};

class LinkReader {
public:
    virtual ~LinkReader() = default;
    [[nodiscard]] virtual std::vector<FoundLink> ReadLinks(std::string_view text, const LinkOrigin& origin) const = 0;
};

struct TextPlace {
    int line = 1;
    int column = 1;
};

// The line and column of a byte of `text`: lines end with LF, CR LF or a lone CR.
[[nodiscard]] TextPlace PlaceOfOffset(std::string_view text, std::size_t offset);

// Turns offsets into places for many offsets in increasing order, in one pass over the text.
class TextPlaceFinder {
public:
    explicit TextPlaceFinder(std::string_view text) : m_text(text) {}
    // `offset` must not be before the previous call's.
    [[nodiscard]] TextPlace At(std::size_t offset);

private:
    std::string_view m_text;
    std::size_t m_at = 0;
    TextPlace m_place;
};

}  // namespace zarvel
