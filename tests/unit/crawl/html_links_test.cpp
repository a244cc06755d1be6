/*
 * Feeds small HTML pages to ReadHtmlLinks and checks the links and anchors it returns. Links are
 * compared in document order, each with its absolute URL, the line its tag starts on and its text.
 * The anchors collected from a page are then handed to FragmentMatchesAnchor to see which
 * fragments they satisfy. A last case feeds oversized and malformed input and checks bounds
 * instead of exact results.
 */
#include "crawl/html_links.h"

#include <gtest/gtest.h>

namespace zarvel {
namespace {

TEST(HtmlLinksTest, ReadsEveryKindOfLinkWithItsLineAndText)
{
    const std::string html =
        "<!doctype html>\n"
        "<html><head>\n"
        "<link rel=stylesheet href=/s.css><link rel=preconnect href=https://fonts.example>\n"
        "<link rel='shortcut icon' href=favicon.ico><script src=app.js></script>\n"
        "</head><body>\n"
        "<a href='one.html'>  One\n  <b>link</b> </a>\n"
        "<a href=\"mailto:x@example.com\">mail</a><a href='tel:123'>t</a><a href='javascript:go()'>j</a>\n"
        "<img src=pic.png alt='A picture' srcset='pic-2x.png 2x, pic,3.png 3x'>\n"
        "<a href=two.html><img src=i.png alt='Icon'></a>\n"
        "<form action=/search><input name=q></form><form method=POST action=/login></form>\n"
        "<iframe src=frame.html></iframe><video src=v.mp4 poster=v.jpg></video><audio src=a.ogg></audio>\n"
        "<picture><source srcset='wide.webp 800w'></picture><map><area href=area.html alt=Area></map>\n"
        "<img src='data:image/png;base64,AAAA'><a href=''>self</a><a href='#'>top</a>\n"
        "</body></html>\n";
    const HtmlPageLinks page = ReadHtmlLinks(html, "http://site.example/dir/index.html");
    struct Expected {
        const char* url;
        int line;
        const char* text;
    };
    // In the srcset, the comma after "2x" separates candidates but the one inside "pic,3.png"
    // belongs to the URL. Text comes from the anchor with its whitespace folded, or from the alt
    // text of an image, as for two.html.
    const Expected expected[] = {
        {"http://site.example/s.css", 3, ""},
        {"http://site.example/dir/favicon.ico", 4, ""},
        {"http://site.example/dir/app.js", 4, ""},
        {"http://site.example/dir/one.html", 6, "One link"},
        {"http://site.example/dir/pic.png", 9, "A picture"},
        {"http://site.example/dir/pic-2x.png", 9, "A picture"},
        {"http://site.example/dir/pic,3.png", 9, "A picture"},
        {"http://site.example/dir/two.html", 10, "Icon"},
        {"http://site.example/dir/i.png", 10, "Icon"},
        {"http://site.example/search", 11, ""},
        {"http://site.example/dir/frame.html", 12, ""},
        {"http://site.example/dir/v.mp4", 12, ""},
        {"http://site.example/dir/v.jpg", 12, ""},
        {"http://site.example/dir/a.ogg", 12, ""},
        {"http://site.example/dir/wide.webp", 13, ""},
        {"http://site.example/dir/area.html", 13, "Area"},
    };
    // Stops the test on a different count, since the loop indexes both lists by the same i.
    ASSERT_EQ(page.links.size(), std::size(expected));
    for (size_t i = 0; i < page.links.size(); ++i) {
        EXPECT_EQ(page.links[i].url, expected[i].url) << i;
        EXPECT_EQ(page.links[i].line, expected[i].line) << expected[i].url;
        EXPECT_EQ(page.links[i].text, expected[i].text) << expected[i].url;
    }
}

TEST(HtmlLinksTest, BaseHrefCountsForTheWholePageAndAnchorsAreCollected)
{
    const std::string html =
        "<a href=before.html>b</a><base href='https://cdn.example/root/'>\n"
        "<h2 id=\"caf&eacute;\">x</h2><a name=old-style></a><p id=''>\n"
        "<a href='#caf%C3%A9'>frag</a><svg><a id=in-svg></a></svg>";
    const HtmlPageLinks page = ReadHtmlLinks(html, "http://site.example/page.html");
    ASSERT_EQ(page.links.size(), 2u);
    // The base element comes after this link and still applies to it. It also moves the
    // fragment-only link below away from the page's own URL.
    EXPECT_EQ(page.links[0].url, "https://cdn.example/root/before.html");
    EXPECT_EQ(page.links[1].url, "https://cdn.example/root/#caf%C3%A9");
    // The entity in the id is decoded, the name of an a element counts like an id, and the empty
    // id adds nothing.
    EXPECT_EQ(page.anchors, (std::vector<std::string>{"café", "old-style", "in-svg"}));
    EXPECT_TRUE(FragmentMatchesAnchor("caf%C3%A9", page.anchors));
    EXPECT_TRUE(FragmentMatchesAnchor("café", page.anchors));
    EXPECT_TRUE(FragmentMatchesAnchor("old-style", page.anchors));
    EXPECT_TRUE(FragmentMatchesAnchor("TOP", page.anchors));  // the top of any page
    // Apart from the top of the page, matching is case-sensitive.
    EXPECT_FALSE(FragmentMatchesAnchor("Old-Style", page.anchors));
    EXPECT_FALSE(FragmentMatchesAnchor("missing", page.anchors));
}

TEST(HtmlLinksTest, HostileMarkupStaysBounded)
{
    // Nesting a hundred thousand deep, an unclosed tag at the end, a NUL byte: read, not crashed.
    std::string html;
    for (int i = 0; i < 100000; ++i)
        html += "<div><a href=x" + std::to_string(i % 3) + ">";
    // The explicit length of 14 keeps the NUL and what follows it; without it the string would end
    // after the z.
    html += std::string("<a href=\"z\0y\">", 14) + "<a href=unclosed";
    const HtmlPageLinks page = ReadHtmlLinks(html, "http://site.example/");
    // The loop yields just three distinct URLs, x0 to x2, so this lower bound holds whether or not
    // repeats are merged. No anchor is ever closed, hence the cap on text length.
    EXPECT_GE(page.links.size(), 3u);
    EXPECT_LE(page.links.front().text.size(), 200u);
    EXPECT_TRUE(ReadHtmlLinks("", "http://site.example/").links.empty());
}

}  // namespace
}  // namespace zarvel
