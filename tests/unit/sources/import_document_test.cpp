/*
 * Checks how an HTML document becomes a list of import links, from loading its bytes to the
 * finished URLs. The link tests hand a document held in memory to a shared helper, which gathers
 * what the scan yields in either mode. The file tests write small documents to a temporary folder
 * and compare the load result together with the text left in the output string. The last test runs
 * loading and link search as one step, as a command-line caller would.
 */
#include "sources/import_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scoped_temp_dir.h"

namespace zarvel {
namespace {

using namespace std::string_literals;

// An anchor to a relative page, an image by absolute URL, and the links that no mode keeps.
const std::string kDocument = R"(<html><body>
<img src="http://img.example.com/logo.png">
<a href="sub/page.html">relative</a>
<A HREF="http://Example.com/Caps">capitals</A>
<a href='http://example.com/single'>single quotes</a>
<div data-href="https://example.com/data"></div>
<a href="mailto:someone@example.com">mail</a>
<a href="ftp://example.com/file">ftp</a>
<a href="/rooted">rooted</a>
</body></html>)";

// Copies each link out of its string_view, since a view doesn't own its bytes. The visitor returns
// true throughout, so a scan that ends in anything but Complete fails the calling test, though the
// links gathered so far are still returned.
std::vector<std::string> ImportLinks(ImportMode mode, const std::string& source, std::string_view document)
{
    std::vector<std::string> links;
    EXPECT_EQ(ForEachImportLink(mode, source, document,
                                [&](std::string_view link) {
                                    links.emplace_back(link);
                                    return true;
                                }),
              LinkScan::Complete);
    return links;
}

// A file has no base URL, so sub/page.html and /rooted are dropped along with mailto and ftp. The
// image stands first in the document but last in the result, because href values are searched
// before src values.
TEST(ImportDocument, FileKeepsOnlyAbsoluteHttpLinks)
{
    EXPECT_EQ(ImportLinks(ImportMode::File, "/tmp/page.html", kDocument),
              (std::vector<std::string>{"http://Example.com/Caps", "https://example.com/data",
                                        "http://img.example.com/logo.png"}));
}

// The base loses its last segment before joining: /dir/index.html with sub/page.html gives
// /dir/sub/page.html, while /rooted replaces the whole path. Resolving doesn't rescue mailto or
// ftp links.
TEST(ImportDocument, PageResolvesRelativeLinksAgainstItsUrl)
{
    EXPECT_EQ(ImportLinks(ImportMode::WebPage, "http://example.com/dir/index.html", kDocument),
              (std::vector<std::string>{"http://example.com/dir/sub/page.html", "http://Example.com/Caps",
                                        "https://example.com/data", "http://example.com/rooted",
                                        "http://img.example.com/logo.png"}));
}

TEST(ImportDocument, ControlBytesOfLinksArePercentEncoded)
{
    // Only the control bytes change: 0x1B becomes %1B and CR LF becomes %0D%0A, while the blank
    // after them stays as it is.
    const std::string document = "<a href=\"http://a/x\x1B]0;owned\x07y\">"
                                 "<a href=\"next\r\n page.html\">";
    EXPECT_EQ(ImportLinks(ImportMode::WebPage, "http://h/dir/", document),
              (std::vector<std::string>{"http://a/x%1B]0;owned%07y", "http://h/dir/next%0D%0A page.html"}));
    // The second link is relative, so File mode drops it.
    EXPECT_EQ(ImportLinks(ImportMode::File, "x.html", document), (std::vector<std::string>{"http://a/x%1B]0;owned%07y"}));
}

TEST(ImportDocument, LinksBecomeUtf8)
{
    // One document mixes a GBK link with a UTF-8 one. The GBK bytes are converted and the UTF-8
    // bytes stay as they are, so a single document-wide conversion would break one of the two.
    const std::string document = "<a href=\"http://a/\xD6\xD0\xCE\xC4\"><a href=\"http://b/\xE4\xB8\xAD\">";
    EXPECT_EQ(ImportLinks(ImportMode::File, "x.html", document),
              (std::vector<std::string>{"http://a/\xE4\xB8\xAD\xE6\x96\x87", "http://b/\xE4\xB8\xAD"}));
}

TEST(ImportDocument, ReadsFilesUpToTheirFirstZeroByte)
{
    const testing::ScopedTempDir folder;
    struct Case {
        const char* name;
        std::string bytes;
        DocumentLoad load;
        std::string document;
    };
    // The s suffix keeps zero bytes inside a literal; without it the string would end at the first
    // one. "\x7F" stands apart from "ELF" because E is a hex digit and would join the escape. The
    // binary case loads just the 7 bytes before its first zero, although 3 MiB follow.
    const Case cases[] = {
        {"text", "<a href=\"http://a/\">", DocumentLoad::Loaded, "<a href=\"http://a/\">"},
        {"empty", "", DocumentLoad::Empty, ""},
        {"begins with a zero byte", "\0<a href=\"http://a/\">"s, DocumentLoad::Empty, ""},
        {"zero byte inside", "<a href=\"http://a/\">\0<a href=\"http://b/\">"s, DocumentLoad::Loaded,
         "<a href=\"http://a/\">"},
        {"binary", "\x7F" "ELF\x02\x01\x01\0\0\0"s + std::string(3 << 20, '\xFF'), DocumentLoad::Loaded, "\x7F" "ELF\x02\x01\x01"},
        {"larger than one read", std::string((1 << 20) + 17, 'h'), DocumentLoad::Loaded,
         std::string((1 << 20) + 17, 'h')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with old text to show that a load replaces the string, even when the result is
        // Empty.
        std::string document = "old";
        EXPECT_EQ(ReadDocumentFile(folder.WriteFile("page.html", c.bytes), document), c.load);
        EXPECT_EQ(document, c.document);
    }
    std::string document;
    EXPECT_EQ(ReadDocumentFile(folder.Path() / "missing.html", document), DocumentLoad::CannotOpen);
    // A folder is refused in the same way as a missing file.
    EXPECT_EQ(ReadDocumentFile(folder.Path(), document), DocumentLoad::CannotOpen);
}

TEST(ImportDocument, FileTextBeyondTheCapIsRefused)
{
    const testing::ScopedTempDir folder;
    struct Case {
        std::string bytes;
        size_t cap;
        DocumentLoad load;
    };
    // The cap is inclusive: 6 bytes pass at 6 and fail at 5. It counts the text and not the file,
    // so the 7 bytes of the last case pass a cap of 3, with the zero byte after "abc".
    const Case cases[] = {
        {"abcdef", 5, DocumentLoad::TooLarge},
        {"abcdef", 6, DocumentLoad::Loaded},
        {"abcdef", 7, DocumentLoad::Loaded},
        {"abc\0def"s, 3, DocumentLoad::Loaded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes.size()) + " bytes up to " + std::to_string(c.cap));
        const auto path = folder.WriteFile("page.html", c.bytes);
        std::string document;
        EXPECT_EQ(ReadDocumentFile(path, document, nullptr, {}, c.cap), c.load);
        // A refused load leaves no partial text behind.
        EXPECT_EQ(document.empty(), c.load != DocumentLoad::Loaded);
    }
}

TEST(ImportDocument, OpenedCallbackAndCancelEndTheLoad)
{
    const testing::ScopedTempDir folder;
    const auto path = folder.WriteFile("page.html", "<a href=\"http://a/\">");
    std::string document;
    int opened = 0;
    // The comma expression counts the call and then returns false, which ends the load as
    // Cancelled.
    EXPECT_EQ(ReadDocumentFile(path, document, nullptr, [&] { return ++opened, false; }), DocumentLoad::Cancelled);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(document.empty());
    // The callback runs only once the file is open, so the count stays at 1 for a missing file.
    EXPECT_EQ(ReadDocumentFile(folder.Path() / "missing.html", document, nullptr, [&] { return ++opened, true; }),
              DocumentLoad::CannotOpen);
    EXPECT_EQ(opened, 1);

    CancelFlag cancel;
    cancel.Raise();
    EXPECT_EQ(ReadDocumentFile(path, document, &cancel), DocumentLoad::Cancelled);
}

TEST(ImportDocument, HtmlFileForTheCommandLine)
{
    const testing::ScopedTempDir folder;
    const auto links = ReadLinksFromHtmlFile(folder.WriteFile("page.html", kDocument));
    ASSERT_TRUE(links.has_value());
    ASSERT_EQ(links->size(), 3u);
    EXPECT_EQ((*links)[0].url, "http://Example.com/Caps");
    EXPECT_TRUE((*links)[0].title.empty());
    EXPECT_TRUE((*links)[0].source.empty());
    // An empty file gives nullopt just like a missing one, not an empty list.
    EXPECT_EQ(ReadLinksFromHtmlFile(folder.WriteFile("empty.html", "")), std::nullopt);
    EXPECT_EQ(ReadLinksFromHtmlFile(folder.Path() / "missing.html"), std::nullopt);
}

}  // namespace
}  // namespace zarvel
