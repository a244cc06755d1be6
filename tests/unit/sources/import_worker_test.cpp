// Label: threaded
// The worker import against a recording window: the status texts, the links handed over, the
// end of the import, and what happens when the window goes away. Pages come from an
// in-process HTTP server.

#include "sources/import_worker.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "platform/text.h"
#include "support/http_test_server.h"
#include "support/scoped_temp_dir.h"

namespace zarvel {
namespace {

using namespace std::string_literals;
using testing::HttpTestServer;

// Records every window call in order. Runs the window work at once, on the calling thread.
class RecordingOwner : public ImportOwner {
public:
    std::vector<std::string> events;  // "status:...", "enable:1", "finished", "check"
    std::vector<std::string> links;
    int windowCallsLeft = 1 << 30;      // calls after this many report the window gone
    std::string throwOnLink;            // OnAddLink of this URL runs out of memory

    // Stands in for the window thread by running the work before it returns, so the vectors need
    // no lock. A false return tells the import that the window is gone.
    bool CallOnWindowThread(const std::function<void()>& work) override
    {
        // The count is tested before it drops: starting from 2, two calls run their work and the
        // third returns false, as do those after it.
        if (windowCallsLeft-- <= 0)
            return false;
        work();
        return true;
    }
    void SetStatusText(const std::string& text) override { events.push_back("status:" + text); }
    void EnableCommandControls(bool enable) override { events.push_back(enable ? "enable:1" : "enable:0"); }
    void ImportFinished() override { events.emplace_back("finished"); }
    void StartCheckAfterImport() override { events.emplace_back("check"); }
    // The entry must come with an empty title and source, since an import knows nothing but the
    // URL. A null entry ends the method at once, before it is dereferenced.
    void OnAddLink(const BookmarkEntry* entry) override
    {
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->title.empty());
        EXPECT_TRUE(entry->source.empty());
        // Throws before the link is recorded, so links holds just the entries that were fully
        // taken.
        if (!throwOnLink.empty() && entry->url == throwOnLink)
            throw std::bad_alloc();
        // Copies the URL, so the record doesn't depend on how long the caller keeps the entry.
        links.push_back(entry->url);
    }
};

// An image by absolute URL before a relative anchor, and the links no import keeps.
const std::string kPage = R"(<html><body>
<img src="http://img.example.com/logo.png">
<a href="sub/page.html">relative</a>
<A HREF="http://Example.com/Caps">capitals</A>
<a href='http://example.com/single'>single quotes</a>
<div data-href="https://example.com/data"></div>
<a href="mailto:someone@example.com">mail</a>
</body></html>)";

// Keeps the status events in order and cuts the 7 characters of "status:", so "status:OK" gives
// "OK". Tests that care about where the other events fall compare owner.events directly.
std::vector<std::string> Statuses(const RecordingOwner& owner)
{
    std::vector<std::string> statuses;
    for (const std::string& event : owner.events)
        if (event.starts_with("status:"))
            statuses.push_back(event.substr(7));
    return statuses;
}

TEST(ImportWorker, HtmlFileHandsOverItsAbsoluteLinks)
{
    const testing::ScopedTempDir folder;
    const std::string path = folder.WriteFile("page.html", kPage).string();
    RecordingOwner owner;
    RunLinkImport(owner, ImportMode::File, path, nullptr);
    // The src link comes last although it stands first in the page, because href values are
    // searched first.
    EXPECT_EQ(owner.links, (std::vector<std::string>{"http://Example.com/Caps", "https://example.com/data",
                                                     "http://img.example.com/logo.png"}));
    // The three links travel in one batch, and its status names only the last of them. The
    // controls are enabled before the final OK, and the check starts only after ImportFinished.
    EXPECT_EQ(owner.events, (std::vector<std::string>{"status:Loading " + path + " ...",
                                                      "status:Add Url http://img.example.com/logo.png", "enable:1",
                                                      "status:OK", "finished", "check"}));
}

TEST(ImportWorker, WebPageResolvesItsRelativeLinks)
{
    HttpTestServer server;
    // The server picks its own address, so expected links on it are built with server.Url, while
    // the absolute links in the page stay as written.
    server.SetAnswer("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + kPage);
    const std::string url = server.Url("/dir/index.html");
    RecordingOwner owner;
    RunLinkImport(owner, ImportMode::WebPage, url, nullptr);
    EXPECT_EQ(owner.links, (std::vector<std::string>{server.Url("/dir/sub/page.html"), "http://Example.com/Caps",
                                                     "https://example.com/data", "http://img.example.com/logo.png"}));
    EXPECT_EQ(Statuses(owner), (std::vector<std::string>{"Downloading " + url + " ...",
                                                         "Add Url http://img.example.com/logo.png", "OK"}));
    EXPECT_EQ(owner.events.back(), "check");

    // The same for a caller without a window.
    const auto links = ReadLinksFromPage(url);
    ASSERT_TRUE(links.has_value());
    ASSERT_EQ(links->size(), 4u);
    EXPECT_EQ(links->front().url, server.Url("/dir/sub/page.html"));
    // This server has no answers at all. The failed download shows up as nullopt, which a caller
    // can tell apart from a page that has no links.
    HttpTestServer notFound;
    notFound.SetAnswers({});
    EXPECT_EQ(ReadLinksFromPage(notFound.Url("/")), std::nullopt);
}

TEST(ImportWorker, DocumentsAreReadInTheirDeclaredCharset)
{
    // "café" in Latin-1, declared by the server; "日本" in Shift_JIS, declared by a meta tag.
    HttpTestServer server;
    // In Latin-1 the single byte E9 is é, which becomes C3 A9 in UTF-8. The charset stands only in
    // the response header here, so the import has to carry it from the download to the conversion.
    server.SetAnswer("HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=ISO-8859-1\r\n\r\n"
                     "<a href=\"caf\xE9.html\">");
    RecordingOwner owner;
    RunLinkImport(owner, ImportMode::WebPage, server.Url("/"), nullptr);
    EXPECT_EQ(owner.links, std::vector<std::string>{server.Url("/caf\xC3\xA9.html")});
    // The call without a window must decode the page in the same way as the import with one.
    const auto links = ReadLinksFromPage(server.Url("/"));
    ASSERT_TRUE(links.has_value());
    ASSERT_EQ(links->size(), 1u);
    EXPECT_EQ(links->front().url, server.Url("/caf\xC3\xA9.html"));

    const testing::ScopedTempDir folder;
    // A file has no response header, so the meta tag is the only declaration. The two characters
    // take the bytes 93 FA and 96 7B in Shift_JIS and three bytes each in UTF-8.
    const std::string path =
        folder.WriteFile("page.html", "<meta charset=\"Shift_JIS\"><a href=\"http://a/\x93\xFA\x96\x7B\">").string();
    RecordingOwner fileOwner;
    RunLinkImport(fileOwner, ImportMode::File, path, nullptr);
    EXPECT_EQ(fileOwner.links, std::vector<std::string>{"http://a/\xE6\x97\xA5\xE6\x9C\xAC"});
    const auto fileLinks = ReadLinksFromHtmlFile(path);
    ASSERT_TRUE(fileLinks.has_value());
    ASSERT_EQ(fileLinks->size(), 1u);
    EXPECT_EQ(fileLinks->front().url, "http://a/\xE6\x97\xA5\xE6\x9C\xAC");
}

TEST(ImportWorker, FailuresEndWithTheirStatusAndNoCheck)
{
    const testing::ScopedTempDir folder;
    HttpTestServer server;
    // The answer for /empty ends right after its headers, so the download succeeds with no body.
    // /missing isn't listed and serves as the page that can't be fetched.
    server.SetAnswers({{"/empty", "HTTP/1.0 200 OK\r\n\r\n"},
                       {"/nolinks", "HTTP/1.0 200 OK\r\n\r\n<html>no links here</html>"}});
    struct Case {
        const char* name;
        ImportMode mode;
        std::string source;
        std::vector<std::string> statuses;
    };
    const std::string missing = (folder.Path() / "missing.html").string();
    const std::string empty = folder.WriteFile("empty.html", "").string();
    const std::string zeroFirst = folder.WriteFile("zero.html", "\0<a href=\"http://a/\">"s).string();
    const std::string noLinks = folder.WriteFile("plain.html", "<html>no links here</html>").string();
    // A missing file never shows "Loading", because that status follows a successful open; a
    // download announces itself before its result is known. Empty documents count as failures,
    // while a document without links ends in OK.
    const Case cases[] = {
        {"missing file", ImportMode::File, missing, {"Load " + missing + " Failed."}},
        {"empty file", ImportMode::File, empty, {"Loading " + empty + " ...", "Load " + empty + " Failed."}},
        {"file that begins with a zero byte", ImportMode::File, zeroFirst,
         {"Loading " + zeroFirst + " ...", "Load " + zeroFirst + " Failed."}},
        {"file without links", ImportMode::File, noLinks, {"Loading " + noLinks + " ...", "OK"}},
        {"page not found", ImportMode::WebPage, server.Url("/missing"),
         {"Downloading " + server.Url("/missing") + " ...", "Download " + server.Url("/missing") + " Failed."}},
        {"empty page", ImportMode::WebPage, server.Url("/empty"),
         {"Downloading " + server.Url("/empty") + " ...", "Download " + server.Url("/empty") + " Failed."}},
        {"page without links", ImportMode::WebPage, server.Url("/nolinks"),
         {"Downloading " + server.Url("/nolinks") + " ...", "OK"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingOwner owner;
        RunLinkImport(owner, c.mode, c.source, nullptr);
        EXPECT_TRUE(owner.links.empty());
        EXPECT_EQ(Statuses(owner), c.statuses);
        // The shortest run, the missing file, gives exactly three events: enable:1, the failure
        // status and finished. The size is asserted first because size() - 3 would wrap around on
        // a shorter list.
        ASSERT_GE(owner.events.size(), 3u);
        EXPECT_EQ(owner.events[owner.events.size() - 3], "enable:1");
        // With finished as the last event, no check was started. That holds for the documents
        // without links too, even though their status is OK.
        EXPECT_EQ(owner.events.back(), "finished");
    }
}

TEST(ImportWorker, ManyLinksArriveInOrderInBatches)
{
    const testing::ScopedTempDir folder;
    std::string page;
    std::vector<std::string> expected;
    // Gives three full batches and a last one of 5 links. The four batches expected below need
    // kImportLinksPerCall to be at least 5.
    const size_t count = 3 * kImportLinksPerCall + 5;
    for (size_t i = 0; i < count; ++i) {
        expected.push_back("http://h/" + std::to_string(i));
        page += "<a href=\"" + expected.back() + "\">\n";
    }
    RecordingOwner owner;
    RunLinkImport(owner, ImportMode::File, folder.WriteFile("many.html", page).string(), nullptr);
    EXPECT_EQ(owner.links, expected);
    const std::vector<std::string> statuses = Statuses(owner);
    ASSERT_EQ(statuses.size(), 1 + 4 + 1u);  // loading, four batches, OK
    // Each batch reports its last link. The first batch covers indexes 0 to kImportLinksPerCall -
    // 1, and statuses[0] is the loading text.
    EXPECT_EQ(statuses[1], "Add Url " + expected[kImportLinksPerCall - 1]);
    EXPECT_EQ(statuses[4], "Add Url " + expected.back());
    EXPECT_EQ(owner.events.back(), "check");
}

TEST(ImportWorker, FailureWhileHandingOverKeepsEarlierLinksAndStartsNoCheck)
{
    const testing::ScopedTempDir folder;
    std::string page;
    for (size_t i = 0; i < 2 * kImportLinksPerCall; ++i)
        page += "<a href=\"http://h/" + std::to_string(i) + "\">\n";
    RecordingOwner owner;
    // Fails on the fourth link of the second batch. The whole first batch and three links of the
    // second have arrived by then, which gives the count of kImportLinksPerCall + 3 below.
    owner.throwOnLink = "http://h/" + std::to_string(kImportLinksPerCall + 3);
    RunLinkImport(owner, ImportMode::File, folder.WriteFile("page.html", page).string(), nullptr);
    EXPECT_EQ(owner.links.size(), kImportLinksPerCall + 3);
    // The exception must not leave RunLinkImport. The import still reports OK and finishes, but
    // the check is left out.
    EXPECT_EQ(owner.events.back(), "finished");
    EXPECT_EQ(Statuses(owner).back(), "OK");
}

TEST(ImportWorker, WindowThatGoesAwayEndsTheImport)
{
    const testing::ScopedTempDir folder;
    std::string page;
    for (size_t i = 0; i < 4 * kImportLinksPerCall; ++i)
        page += "<a href=\"http://h/" + std::to_string(i) + "\">\n";
    const std::string path = folder.WriteFile("page.html", page).string();
    // With 0 calls not even the loading status arrives. With 1 it is the only event. With 2 the
    // first batch follows, adding its links and one "Add Url" status, so the number of events
    // equals the number of calls allowed.
    for (const int callsLeft : {0, 1, 2}) {
        SCOPED_TRACE(callsLeft);
        RecordingOwner owner;
        owner.windowCallsLeft = callsLeft;
        RunLinkImport(owner, ImportMode::File, path, nullptr);
        // Loading, then one batch per call; nothing after the window has gone.
        EXPECT_EQ(owner.links.size(), callsLeft > 1 ? kImportLinksPerCall : 0u);
        // Even enable:1 and finished are missing here: they reach the window through the same
        // call, which has begun to return false.
        EXPECT_EQ(owner.events.size(), static_cast<size_t>(callsLeft));
    }

    CancelFlag cancel;
    cancel.Raise();
    RecordingOwner owner;
    // This owner accepts calls without a practical limit, so it is the raised flag that ends the
    // import. The loading status still appears, but no links, no final status and no finished
    // event follow.
    RunLinkImport(owner, ImportMode::File, path, &cancel);
    EXPECT_TRUE(owner.links.empty());
    EXPECT_EQ(owner.events, (std::vector<std::string>{"status:Loading " + path + " ..."}));
}

TEST(ImportWorker, StatusTextsFitTheStatusLine)
{
    EXPECT_EQ(FormatImportStatus("Add Url %s", "http://a/"), "Add Url http://a/");
    // A format without %s ignores its argument.
    EXPECT_EQ(FormatImportStatus("OK", "ignored"), "OK");
    // The byte FF can't occur in UTF-8, so it is replaced by U+FFFD, which takes the three bytes
    // EF BF BD.
    EXPECT_EQ(FormatImportStatus("Load %s Failed.", "/tmp/\xFF.html"), "Load /tmp/\xEF\xBF\xBD.html Failed.");
    // A text too long for the line is cut before a whole character, never inside one.
    for (const size_t filler : {size_t{0}, size_t{1}, size_t{2}}) {
        SCOPED_TRACE(filler);
        std::string chinese = std::string(kImportStatusMaxBytes - 20 + filler, 'a');
        for (int i = 0; i < 20; ++i)
            chinese += "\xE4\xB8\xAD";
        const std::string status = FormatImportStatus("Download %s Failed.", chinese);
        EXPECT_LE(status.size(), kImportStatusMaxBytes);
        // A character here has 3 bytes, so a cut at a character boundary wastes 2 bytes at most.
        EXPECT_GT(status.size(), kImportStatusMaxBytes - 3);
        // The argument gives way and not the end of the format, so the outcome stays readable
        // however long the source is.
        EXPECT_TRUE(status.ends_with(" Failed."));
        EXPECT_TRUE(IsValidUtf8(status));
    }
}

}  // namespace
}  // namespace zarvel
