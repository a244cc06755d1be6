/*
 * Checks the search for link values in raw HTML and the conversion of a single link to UTF-8. Most
 * search tests go through a helper that collects the visited values and can pass on how the scan
 * ended; others call the visitor functions directly, to pick one attribute or to stop early. The
 * values are compared as raw bytes, since decoding belongs to the separate text functions tested
 * at the end.
 */
#include "sources/link_extractor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarvel {
namespace {

using namespace std::string_literals;

// The visitor returns true throughout, so the scan can't end as Stopped. Callers that care how it
// ended pass scan; the others leave it null.
std::vector<std::string> LinkValues(std::string_view document, LinkScan* scan = nullptr)
{
    std::vector<std::string> values;
    const LinkScan result = ForEachLinkValue(document, [&](std::string_view value) {
        values.emplace_back(value);
        return true;
    });
    if (scan != nullptr)
        *scan = result;
    return values;
}

struct ExtractCase {
    const char* name;
    std::string document;
    std::vector<std::string> values;
};

TEST(LinkExtractor, FindsQuotedHrefThenSrcValues)
{
    const ExtractCase cases[] = {
        {"href values come before src values", R"(<img src="http://i/1.png"><a href="a.html">x</a><img src="b.png">)",
         {"a.html", "http://i/1.png", "b.png"}},
        {"names in any letter case", R"(<A HREF="http://a/"><IMG Src="http://b/">)", {"http://a/", "http://b/"}},
        {"single quotes and bare values are not matched", R"(<a href='http://a/'><a href=http://b/><img src='c'>)", {}},
        {"blanks around the equals sign are not matched", R"(<a href = "http://a/"><a href= "http://b/">)", {}},
        {"a name that ends in href or src matches", R"(<a data-href="http://a/"><img data-src="http://b/">)",
         {"http://a/", "http://b/"}},
        {"srcset is another attribute", R"(<img srcset="http://a/ 2x">)", {}},
        {"a value may span lines", "<a href=\"http://a/\r\nb\">", {"http://a/\r\nb"}},
        {"an empty value is a value", R"(<a href="">)", {""}},
        {"a value ends at the next double quote", R"(<a href="http://a/?q=<b src=">)", {"http://a/?q=<b src="}},
        {"an unterminated value runs to the next quote", R"(<a href="x><a href="http://b/"><a href="http://c/">)",
         {"x><a href=", "http://c/"}},
        {"a quote that never closes gives nothing", R"(<a href="http://a/ and no more quotes)", {}},
        {"zero bytes are ordinary bytes", "<a href=\"http://a/\">\0<a href=\"http://b/\">"s, {"http://a/", "http://b/"}},
        {"bytes of any character set pass", "<a href=\"http://a/\xD6\xD0\xCE\xC4\">", {"http://a/\xD6\xD0\xCE\xC4"}},
        {"an empty document", "", {}},
    };
    for (const ExtractCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from a failing value, so Complete can only come from the scan itself. An empty
        // document and one without matches count as complete too.
        LinkScan scan = LinkScan::EngineError;
        EXPECT_EQ(LinkValues(c.document, &scan), c.values);
        EXPECT_EQ(scan, LinkScan::Complete);
    }
}

TEST(LinkExtractor, SeparateAttributesKeepDocumentOrder)
{
    const std::string document = R"(<a href="1"><img src="2"><a href="3"><img src="4">)";
    std::vector<std::string> sources;
    // A search for one attribute skips the other and keeps document order. The order across both
    // attributes, href before src, comes from ForEachLinkValue.
    ASSERT_EQ(ForEachAttributeValue(document, LinkAttribute::Src,
                                    [&](std::string_view value) {
                                        sources.emplace_back(value);
                                        return true;
                                    }),
              LinkScan::Complete);
    EXPECT_EQ(sources, (std::vector<std::string>{"2", "4"}));
}

TEST(LinkExtractor, VisitorCanEndTheSearch)
{
    const std::string document = R"(<a href="1"><a href="2"><img src="3">)";
    std::vector<std::string> values;
    EXPECT_EQ(ForEachLinkValue(document,
                               [&](std::string_view value) {
                                   values.emplace_back(value);
                                   // Returns true after the first value and false after the
                                   // second. The value that stops the search has already been
                                   // recorded, and the src value is never visited.
                                   return values.size() < 2;
                               }),
              LinkScan::Stopped);
    EXPECT_EQ(values, (std::vector<std::string>{"1", "2"}));
}

// A value that runs over most of a large document takes one lazy step per byte; the engine's
// default step limit would end the search there and lose the links after it.
TEST(LinkExtractor, ValuesLongerThanTheEngineDefaultLimitAreFound)
{
    // The value is 24 MiB long. The links after it, one href and one src, show that both searches
    // get past it.
    const std::string longValue(24 << 20, 'a');
    const std::string document = "<a href=\"" + longValue + "\"><a href=\"http://last/\"><img src=\"http://img/\">";
    LinkScan scan = LinkScan::EngineError;
    const std::vector<std::string> values = LinkValues(document, &scan);
    EXPECT_EQ(scan, LinkScan::Complete);
    ASSERT_EQ(values.size(), 3u);
    // Compares sizes, so a failure doesn't print megabytes of text.
    EXPECT_EQ(values[0].size(), longValue.size());
    EXPECT_EQ(values[1], "http://last/");
    EXPECT_EQ(values[2], "http://img/");
}

TEST(LinkExtractor, ManyLinksAreAllFound)
{
    // Each link has its own number, so the first and last values together with the count reveal a
    // search that stops early or repeats a match.
    std::string document;
    for (int i = 0; i < 20000; ++i)
        document += "<li><a href=\"http://h/" + std::to_string(i) + "\">x</a>\n";
    const std::vector<std::string> values = LinkValues(document);
    ASSERT_EQ(values.size(), 20000u);
    EXPECT_EQ(values.front(), "http://h/0");
    EXPECT_EQ(values.back(), "http://h/19999");
}

TEST(LinkText, ConvertsToUtf8)
{
    struct Case {
        const char* name;
        std::string link;
        bool utf8;
        std::string converted;
    };
    // The GBK bytes D6 D0 CE C4 aren't valid UTF-8, so they are converted and give the same text
    // as the case above. Both functions stop at a zero byte: the FF behind it neither makes the
    // link invalid nor reaches the result.
    const Case cases[] = {
        {"ascii", "http://a/b", true, "http://a/b"},
        {"utf-8", "http://a/\xE4\xB8\xAD\xE6\x96\x87", true, "http://a/\xE4\xB8\xAD\xE6\x96\x87"},
        {"gbk", "http://a/\xD6\xD0\xCE\xC4", false, "http://a/\xE4\xB8\xAD\xE6\x96\x87"},
        {"cut at a zero byte", "http://a/\0\xFF"s, true, "http://a/"},
        {"empty", "", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsUtf8(c.link), c.utf8);
        EXPECT_EQ(LinkTextToUtf8(c.link), c.converted);
    }
}

}  // namespace
}  // namespace zarvel
