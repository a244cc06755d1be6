// Every link reader behind the one seam (links with place and text) and the file kinds that pick them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crawl/html_links.h"
#include "crawl/sitemap_reader.h"
#include "sources/import_document.h"
#include "sources/link_file_kinds.h"
#include "sources/link_reader.h"
#include "sources/netscape_bookmarks.h"
#include "sources/text_file_links.h"

namespace zarvel {
namespace {

// Runs five link readers over short inputs held in strings and compares each link found with an
// expected address, place and text. The first test walks a table that pairs a reader with an input
// and its origin, so a further case is one more entry. The second covers a line longer than the
// piece limit of the text splitter. The last checks the step before reading: a file's name and
// content give a kind, and the kind gives a reader.
struct Expected {
    std::string url;
    int line;
    int column;
    std::string text;
};

struct ReaderCase {
    const char* name;
    // A reference to one of the constants below, which last for the whole run; a temporary reader
    // would be gone before the loop reads through it.
    const LinkReader& reader;
    LinkOrigin origin;
    std::string input;
    std::vector<Expected> links;
};

const TextListLinkReader kText;
const HtmlImportLinkReader kHtml;
const BookmarkFileLinkReader kBookmarks;
const CrawlHtmlLinkReader kCrawlHtml;
const SitemapLinkReader kSitemap;

TEST(LinkReaders, EachReaderGivesItsLinksWithPlaceAndText)
{
    const std::vector<ReaderCase> cases = {
        // CR LF, a lone CR and a byte-order mark; the column is the word's, after leading blanks.
        {"text list", kText, {"links.txt", ""}, "\xEF\xBB\xBFhttp://a.example/ x\r\n\r  \thttp://b.example/\rc d\n",
         {{"http://a.example/", 1, 1, ""}, {"http://b.example/", 3, 4, ""}, {"c", 4, 1, ""}}},
        // Hrefs before srcs, each placed at its value; a file's relative link is not http.
        {"HTML file", kHtml, {"page.html", ""},
         "<img src=\"http://i.example/p.png\">\n <a href=\"http://a.example/\">A</a><a href=\"rel.html\">",
         {{"http://a.example/", 2, 11, ""}, {"http://i.example/p.png", 1, 11, ""}}},
        {"web page", kHtml, {"http://site.example/dir/", "http://site.example/dir/"}, "<a href=\"rel.html\">",
         {{"http://site.example/dir/rel.html", 1, 10, ""}}},
        {"bookmark file", kBookmarks, {"bookmarks.html", ""},
         "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n    <DT><H3>News</H3>\n    <DL><p>\n"
         "        <DT><A HREF=\"https://n.example/\">N &amp; M</A>\n    </DL><p>\n</DL><p>\n",
         {{"https://n.example/", 5, 13, "N & M"}}},
        {"crawled page", kCrawlHtml, {"http://site.example/a/", "http://site.example/a/"}, "<p>\n<a href=b.html>  B\n</a>",
         {{"http://site.example/a/b.html", 2, 0, "B"}}},
        {"sitemap", kSitemap, {"http://site.example/sitemap.xml", ""},
         "<?xml version=\"1.0\"?>\n<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n"
         "<url><loc> http://site.example/1 </loc></url>\n\n<url>\n<loc>http://site.example/2</loc></url>\n</urlset>\n",
         {{"http://site.example/1", 3, 0, ""}, {"http://site.example/2", 6, 0, ""}}},
    };
    for (const ReaderCase& test : cases) {
        SCOPED_TRACE(test.name);
        const std::vector<FoundLink> links = test.reader.ReadLinks(test.input, test.origin);
        ASSERT_EQ(links.size(), test.links.size());
        for (size_t i = 0; i < links.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(links[i].url, test.links[i].url);
            EXPECT_EQ(links[i].location, test.origin.location);
            EXPECT_EQ(links[i].line, test.links[i].line);
            EXPECT_EQ(links[i].column, test.links[i].column);
            EXPECT_EQ(links[i].text, test.links[i].text);
        }
    }
}

TEST(LinkReaders, AWordOfALongLineIsPlacedInItsPiece)
{
    // The piece limit cuts the line; the second piece's word keeps its column on the line.
    const std::string line = std::string(TextFileLinkSplitter::kMaxPieceBytes, 'a') + " http://b.example/\n";
    const std::vector<FoundLink> links = kText.ReadLinks(line + "next", {"long.txt", ""});
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[1].url, "http://b.example/");
    EXPECT_EQ(links[1].column, static_cast<int>(TextFileLinkSplitter::kMaxPieceBytes) + 2);
    EXPECT_EQ(links[2].line, 2);
}

TEST(LinkReaders, TheFileKindPicksTheReader)
{
    struct KindCase {
        const char* name;
        const char* text;
        LinkFileKind kind;
    };
    // The last ending of the name decides, in upper or lower case. Content matters only under an
    // HTML ending, where the bookmark doctype turns Html into BookmarkFile; the same doctype in
    // export.txt changes nothing.
    const KindCase cases[] = {
        {"links.txt", "http://a.example/", LinkFileKind::Text},
        {"links", "<a href=\"http://a.example/\">", LinkFileKind::Text},
        {"page.html", "<p>", LinkFileKind::Html},
        {"PAGE.HTM", "<p>", LinkFileKind::Html},
        {"page.shtml", "", LinkFileKind::Html},
        {"page.xhtml", "", LinkFileKind::Html},
        {"page.html.txt", "", LinkFileKind::Text},
        {"export.html", "\n<!doctype netscape-bookmark-file-1>", LinkFileKind::BookmarkFile},
        {"export.txt", "<!DOCTYPE NETSCAPE-Bookmark-file-1>", LinkFileKind::Text},
    };
    for (const KindCase& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(LinkFileKindOf(test.name, test.text), test.kind);
    }
    // A dynamic_cast to a pointer gives null for another type, so a kind wired to the wrong reader
    // fails here.
    EXPECT_NE(dynamic_cast<const TextListLinkReader*>(&LinkReaderOf(LinkFileKind::Text)), nullptr);
    EXPECT_NE(dynamic_cast<const HtmlImportLinkReader*>(&LinkReaderOf(LinkFileKind::Html)), nullptr);
    EXPECT_NE(dynamic_cast<const BookmarkFileLinkReader*>(&LinkReaderOf(LinkFileKind::BookmarkFile)), nullptr);
}

}  // namespace
}  // namespace zarvel
