// Label: threaded
// The document imports driven through CZarvelDlg's commands, with a scripted window, scripted
// probes and pages from an in-process HTTP server. The test thread is the window thread: it
// runs the import worker's window calls in RunUntil.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/logic/command_ids.h"
#include "app/logic/zarvel_dlg.h"
#include "table/results_table.h"
#include "support/fake_link_probe.h"
#include "support/fake_main_window.h"
#include "support/http_test_server.h"
#include "support/scoped_temp_dir.h"

namespace zarvel {
namespace {

using namespace std::string_literals;
using testing::FakeLinkProbe;
using testing::FakeMainWindow;
using testing::HttpTestConnection;
using testing::HttpTestServer;
using testing::ScopedTempDir;

// The scripted window, answering the file chooser and the URL dialog too.
class ImportWindow : public FakeMainWindow {
public:
    // No value is the answer of a cancelled chooser, and a new window starts with it. The same
    // answer is given at each call until a test changes it, so a test that wants a cancel after a
    // choice has to reset it.
    std::optional<std::string> openChoice;
    std::optional<std::string> pageUrl;
    std::vector<FileDialogRequest> openRequests;
    int urlDialogs = 0;

    std::optional<std::string> ChooseOpenFile(const FileDialogRequest& request) override
    {
        openRequests.push_back(request);
        return openChoice;
    }
    std::optional<std::string> AskForPageUrl() override
    {
        ++urlDialogs;
        return pageUrl;
    }
};

// A dialog over the scripted window and probe, with an empty table and no session path. Tests add
// the old rows themselves, start an import through dlg and then call RunToIdle, which lets the
// worker's window calls run on the test thread.
struct Harness {
    Harness()
    {
        auto fake = std::make_unique<FakeLinkProbe>();
        // Taken before the move, since the unique_ptr is empty afterwards. The pointer is good for
        // as long as dlg lives.
        probe = fake.get();
        dlg = std::make_unique<CZarvelDlg>(view, std::move(fake), std::nullopt);
    }

    ResultsTable& Table() { return dlg->Table(); }
    // Puts a row into the table directly, without a command of the dialog. The Id is the row count
    // before the append plus one, so the first row gets "1" while its index is 0.
    void AddRow(const std::string& url)
    {
        RowCells cells;
        cells[0] = std::to_string(Table().RowCount() + 1);
        cells[1] = url;
        Table().AppendRow(std::move(cells));
    }
    std::vector<std::string> Column(ResultColumn column)
    {
        std::vector<std::string> cells;
        for (int row = 0; row < Table().RowCount(); ++row)
            cells.push_back(Table().Cell(row, column));
        return cells;
    }
    // Covers the import and the check that may follow it. False means that 60 seconds passed
    // first; callers use ASSERT_TRUE because what they compare next could then be half done.
    [[nodiscard]] bool RunToIdle()
    {
        return view.RunUntil([&] { return dlg->IsIdle(); }, std::chrono::seconds(60));
    }

    // Declared before dlg so that it is destroyed after it: the dialog was given this window.
    ImportWindow view;
    FakeLinkProbe* probe = nullptr;
    std::unique_ptr<CZarvelDlg> dlg;
};

void ExpectFilters(const FileDialogRequest& request, const std::vector<std::pair<std::string, std::string>>& filters,
                   const std::string& defaultExtension)
{
    // An ASSERT, as the loop indexes both lists by the size of one. It leaves this helper alone;
    // the calling test goes on.
    ASSERT_EQ(request.filters.size(), filters.size());
    for (size_t i = 0; i < filters.size(); ++i) {
        EXPECT_EQ(request.filters[i].label, filters[i].first);
        EXPECT_EQ(request.filters[i].pattern, filters[i].second);
    }
    EXPECT_EQ(request.defaultExtension, defaultExtension);
    EXPECT_EQ(request.proposedName, "");
    EXPECT_FALSE(request.confirmOverwrite);
}

// --- Text file --------------------------------------------------------------------------

TEST(ImportTextFile, AppendsNewLinksAndChecksFromTheFirstOfThem)
{
    const ScopedTempDir folder;
    Harness h;
    h.AddRow("http://old.example/");
    h.AddRow("http://a.example/");
    h.view.openChoice = folder.WriteFile("links.txt", "http://A.example/\n  http://b.example/  my note\r\n"
                                                      "HTTP://B.EXAMPLE/\r\rexample.com/x\n\n").string();
    h.dlg->OnCommand(command::kImportTextFile);

    ASSERT_EQ(h.view.openRequests.size(), 1u);
    ExpectFilters(h.view.openRequests[0], {{"文本文件(*.txt)", "*.txt"}, {"全部文件(*.*)", "*.*"}}, "txt");
    EXPECT_EQ(h.Column(ResultColumn::Url),
              (std::vector<std::string>{"http://old.example/", "http://a.example/", "http://b.example/", "example.com/x"}));
    EXPECT_EQ(h.Column(ResultColumn::Id), (std::vector<std::string>{"1", "2", "3", "4"}));
    // Rows count from 0: the old ones are 0 and 1, so the check starts at 2, the first new row.
    EXPECT_EQ(h.dlg->Task().startRow, 2);
    EXPECT_EQ(h.dlg->ResumeRow(), 2);
    EXPECT_FALSE(h.view.CommandControlsEnabled());
    ASSERT_TRUE(h.RunToIdle());
    EXPECT_EQ(h.probe->StatusProbes(), (std::vector<std::string>{"http://b.example/", "example.com/x"}));
    EXPECT_EQ(h.Table().Cell(0, ResultColumn::Code), "");
    EXPECT_TRUE(h.view.CommandControlsEnabled());
}

// A check after a text import needs at least two new rows. The first case adds one and the others
// none, and in each the dialog is idle as soon as the call returns, which is why there is no
// RunToIdle here.
TEST(ImportTextFile, OneNewRowOrNoneStartsNoCheck)
{
    const ScopedTempDir folder;
    struct Case {
        const char* name;
        // A std::string and not a const char*, because one case holds a zero byte. The s suffix
        // there keeps the text after that byte, and the link in it is expected not to be imported.
        std::string text;
        int rowsAfter;
    };
    const Case cases[] = {
        {"one link three times", " http://new.example/ \nhttp://new.example/\nHTTP://NEW.EXAMPLE/\n", 2},
        {"only links already there", "http://OLD.example/\n", 1},
        {"empty file", "", 1},
        {"blank lines and zero bytes", "\n \t\n\0http://x/\n"s, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.AddRow("http://old.example/");
        h.view.openChoice = folder.WriteFile("links.txt", c.text).string();
        h.dlg->OnImportTextFile();
        EXPECT_EQ(h.Table().RowCount(), c.rowsAfter);
        EXPECT_TRUE(h.dlg->IsIdle());
        EXPECT_TRUE(h.view.CommandControlsEnabled());
        EXPECT_TRUE(h.probe->StatusProbes().empty());
    }
}

TEST(ImportTextFile, CancelledChooserOrUnreadableFileAddsNothing)
{
    const ScopedTempDir folder;
    Harness h;
    h.AddRow("http://old.example/");
    // openChoice has no value yet, so this is the cancelled chooser: no row and no status text.
    h.dlg->OnImportTextFile();
    EXPECT_EQ(h.Table().RowCount(), 1);
    EXPECT_TRUE(h.view.StatusHistory().empty());

    const std::string missing = (folder.Path() / "missing.txt").string();
    h.view.openChoice = missing;
    h.dlg->OnImportTextFile();
    EXPECT_EQ(h.Table().RowCount(), 1);
    EXPECT_EQ(h.view.StatusHistory(), std::vector<std::string>{"Load " + missing + " Failed."});
    EXPECT_TRUE(h.dlg->IsIdle());
}

// --- HTML file and web page ------------------------------------------------------------

// An image by absolute URL before a relative anchor, a link that repeats another in other
// letter case, and links that no import keeps.
const std::string kPage = R"(<html><body>
<img src="http://img.example.com/logo.png">
<a href="sub/page.html">relative</a>
<A HREF="http://Example.com/Caps">capitals</A>
<a href="http://example.com/caps">the same link again</a>
<a href='http://example.com/single'>single quotes</a>
<div data-href="https://example.com/data"></div>
<a href="mailto:someone@example.com">mail</a>
</body></html>)";

// A file has no URL to resolve against, so sub/page.html is dropped here, while the web page
// import keeps it. The repeat in small letters, the single-quoted link and the mailto go too;
// data-href counts as a link. Three rows are left, the href links in page order and then the
// image, although the image stands first in the page.
TEST(ImportHtmlFile, ReplacesTheTableWithTheFilesLinksAndChecksThem)
{
    const ScopedTempDir folder;
    Harness h;
    h.AddRow("http://old.example/");
    const std::string path = folder.WriteFile("page.html", kPage).string();
    h.view.openChoice = path;
    h.dlg->OnCommand(command::kImportHtmlFile);

    ASSERT_EQ(h.view.openRequests.size(), 1u);
    ExpectFilters(h.view.openRequests[0], {{"HTML 文件(*.html)", "*.html"}, {"全部文件(*.*)", "*.*"}}, "");
    EXPECT_EQ(h.Table().RowCount(), 1) << "kept until the first link comes";
    // The import has just been started: the worker's window calls wait for RunToIdle, so the old
    // row is still there while the controls are already off.
    EXPECT_FALSE(h.view.CommandControlsEnabled());
    ASSERT_TRUE(h.RunToIdle());

    const std::vector<std::string> links{"http://Example.com/Caps", "https://example.com/data",
                                         "http://img.example.com/logo.png"};
    EXPECT_EQ(h.Column(ResultColumn::Url), links);
    EXPECT_EQ(h.Column(ResultColumn::Id), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(h.Column(ResultColumn::Title), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(h.Column(ResultColumn::Referer), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(h.probe->StatusProbes(), links);
    const std::vector<std::string>& statuses = h.view.StatusHistory();
    ASSERT_GE(statuses.size(), 3u);
    EXPECT_EQ(statuses[0], "Loading " + path + " ...");
    // One Add Url text comes before the first OK, and it names the last row of the table, not the
    // first.
    EXPECT_EQ(statuses[1], "Add Url http://img.example.com/logo.png");
    EXPECT_EQ(statuses[2], "OK");
    EXPECT_EQ(statuses.back(), "OK");
    EXPECT_TRUE(h.view.CommandControlsEnabled());
}

TEST(ImportHtmlFile, UnreadableFileLeavesTheTableAsItWas)
{
    const ScopedTempDir folder;
    Harness h;
    h.AddRow("http://old.example/");
    const std::string missing = (folder.Path() / "missing.html").string();
    h.view.openChoice = missing;
    h.dlg->OnImportHtmlFile();
    ASSERT_TRUE(h.RunToIdle());
    EXPECT_EQ(h.Table().RowCount(), 1);
    EXPECT_EQ(h.view.StatusHistory(), std::vector<std::string>{"Load " + missing + " Failed."});
    EXPECT_TRUE(h.view.CommandControlsEnabled());
    EXPECT_TRUE(h.probe->StatusProbes().empty());

    // A cancelled chooser changes nothing at all.
    h.view.openChoice.reset();
    h.dlg->OnImportHtmlFile();
    EXPECT_EQ(h.Table().RowCount(), 1);
    EXPECT_TRUE(h.dlg->IsIdle());
}

// The same page as in the file test, now with a base: from /dir/index.html, sub/page.html becomes
// /dir/sub/page.html. That makes four rows instead of three, with this link at the top because it
// is the first href in the page.
TEST(ImportWebPage, ResolvesThePagesLinksAgainstItsUrl)
{
    HttpTestServer server;
    // The answer is written out raw. It gives no Content-Length, so under HTTP/1.0 the body ends
    // when the connection is closed.
    server.SetAnswers({{"/dir/index.html", "HTTP/1.0 200 OK\r\n\r\n" + kPage}});
    Harness h;
    h.AddRow("http://old.example/");
    const std::string url = server.Url("/dir/index.html");
    h.view.pageUrl = url;
    h.dlg->OnCommand(command::kImportWebPage);
    ASSERT_TRUE(h.RunToIdle());

    EXPECT_EQ(h.view.urlDialogs, 1);
    EXPECT_EQ(h.Column(ResultColumn::Url),
              (std::vector<std::string>{server.Url("/dir/sub/page.html"), "http://Example.com/Caps",
                                        "https://example.com/data", "http://img.example.com/logo.png"}));
    EXPECT_EQ(h.view.StatusHistory().front(), "Downloading " + url + " ...");
    EXPECT_EQ(h.probe->StatusProbes().size(), 4u);

    // A page that cannot be had leaves the table as it was.
    h.view.pageUrl = server.Url("/gone");
    h.view.ClearRecords();
    h.dlg->OnImportWebPage();
    ASSERT_TRUE(h.RunToIdle());
    EXPECT_EQ(h.Table().RowCount(), 4);
    // Unlike a file that cannot be opened, a failed page leaves two texts, as the download is
    // announced before it is tried. The server has no answer set for /gone.
    EXPECT_EQ(h.view.StatusHistory(), (std::vector<std::string>{"Downloading " + server.Url("/gone") + " ...",
                                                                "Download " + server.Url("/gone") + " Failed."}));
    EXPECT_TRUE(h.view.CommandControlsEnabled());
}

TEST(ImportWebPage, DialogWithoutAUrlChangesNothing)
{
    for (const std::optional<std::string>& answer : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
        Harness h;
        h.AddRow("http://old.example/");
        h.view.pageUrl = answer;
        h.dlg->OnImportWebPage();
        EXPECT_EQ(h.Table().RowCount(), 1);
        EXPECT_TRUE(h.dlg->IsIdle());
        EXPECT_TRUE(h.view.CommandControlsEnabled());
    }
}

TEST(ImportContextRowPage, ImportsThePageOfTheRightClickedRow)
{
    HttpTestServer server;
    server.SetAnswers({{"/b.html", "HTTP/1.0 200 OK\r\n\r\n<a href=\"c.html\"><a href=\"/b.html\">"}});
    Harness h;
    h.AddRow(server.Url("/a.html"));
    h.AddRow(server.Url("/b.html"));
    h.view.SetMenuChoice(command::kImportContextRowPage);
    EXPECT_EQ(h.dlg->ShowContextMenu(1), 0);
    ASSERT_TRUE(h.RunToIdle());
    // Both links resolve against the URL of b.html. The old rows are gone; b.html is in the table
    // again because the page links to itself.
    EXPECT_EQ(h.Column(ResultColumn::Url), (std::vector<std::string>{server.Url("/c.html"), server.Url("/b.html")}));

    // Without a row under the click there is nothing to import.
    const size_t requests = server.Requests().size();
    // -1 stands for a click on no row. The request count is needed as proof: importing b.html once
    // more would give the same two rows, so the row count alone could not tell.
    h.dlg->ShowContextMenu(-1);
    ASSERT_TRUE(h.RunToIdle());
    EXPECT_EQ(h.Table().RowCount(), 2);
    EXPECT_EQ(server.Requests().size(), requests);
}

TEST(ImportHtmlFile, ManyLinksWithDuplicatesInOtherCase)
{
    const ScopedTempDir folder;
    std::string page;
    std::vector<std::string> distinct;
    for (int i = 0; i < 3000; ++i) {
        distinct.push_back("http://h" + std::to_string(i % 37) + ".example/p" + std::to_string(i));
        page += "<a href=\"" + distinct.back() + "\">\n";
        page += "<a href=\"HTTP://H" + std::to_string(i % 37) + ".EXAMPLE/P" + std::to_string(i) + "\">\n";
    }
    Harness h;
    h.view.openChoice = folder.WriteFile("many.html", page).string();
    h.dlg->OnImportHtmlFile();
    ASSERT_TRUE(h.RunToIdle());
    EXPECT_EQ(h.Column(ResultColumn::Url), distinct);
    EXPECT_EQ(h.Table().Cell(2999, ResultColumn::Id), "3000");
}

// --- Closing the window during an import -------------------------------------------------

// A page whose server sends the headers and the beginning of the body, then waits. It wakes
// the window thread that waits for its request.
class StalledPage {
public:
    explicit StalledPage(HeadlessView& view) : m_view(&view)
    {
        server.SetHandler([this](HttpTestConnection& connection) {
            // Sent before the flag is set, so a test that sees Requested() knows that the download
            // has begun and that one link is on its way.
            connection.Send("HTTP/1.0 200 OK\r\n\r\n<a href=\"http://a.example/\">");
            {
                // The lock covers the flag and the Wake together. ForgetView takes the same lock,
                // so once it has returned, no Wake on the old view is running or can start.
                const std::lock_guard lock(m_mutex);
                m_requested = true;
                if (m_view != nullptr)
                    m_view->Wake();
            }
            // Outside the lock, since it lasts until the client gives up; with the lock held,
            // Requested() and ForgetView() would block the window thread.
            connection.WaitForClientToClose();
        });
    }
    [[nodiscard]] bool Requested()
    {
        const std::lock_guard lock(m_mutex);
        return m_requested;
    }
    // Before the view goes away.
    void ForgetView()
    {
        const std::lock_guard lock(m_mutex);
        m_view = nullptr;
    }

    HttpTestServer server;

private:
    std::mutex m_mutex;
    HeadlessView* m_view;
    bool m_requested = false;
};

TEST(ImportWebPage, ExitDuringTheDownloadEndsTheImportAndCloses)
{
    Harness h;
    StalledPage page(h.view);
    h.view.pageUrl = page.server.Url("/");
    h.dlg->OnImportWebPage();
    // Without this wait OnExit could come before the request has reached the server, and no
    // download would be under way.
    ASSERT_TRUE(h.view.RunUntil([&] { return page.Requested(); }, std::chrono::seconds(60)));

    h.dlg->OnExit();
    ASSERT_TRUE(h.view.RunUntil([&] { return h.view.IsClosed(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(h.dlg->IsIdle());
    EXPECT_EQ(h.Table().RowCount(), 0);
    EXPECT_TRUE(h.probe->StatusProbes().empty());
    page.ForgetView();
}

// No RunUntil follows OnDestroy, so a worker that waited for the test thread to run one of its
// window calls would hang the join.
TEST(ImportWebPage, DestroyingTheWindowDuringTheDownloadEndsTheWorker)
{
    auto h = std::make_unique<Harness>();
    StalledPage page(h->view);
    h->view.pageUrl = page.server.Url("/");
    h->dlg->OnImportWebPage();
    ASSERT_TRUE(h->view.RunUntil([&] { return page.Requested(); }, std::chrono::seconds(60)));
    // Has to come before h.reset(): the page lives longer than the view that its handler wakes.
    page.ForgetView();
    // Cancels the download and joins the worker, which must not wait for the window.
    h->dlg->OnDestroy();
    EXPECT_TRUE(h->dlg->IsIdle());
    h.reset();
}

// --- A file named on the command line ---------------------------------------------------

TEST(OpenFileAtStart, ATextFileIsAppendedAndCheckedAsItsCommandDoes)
{
    const ScopedTempDir folder;
    // Any name but an HTML one is a text file, with or without an extension.
    for (const char* name : {"links.txt", "links", "links.html.txt"}) {
        SCOPED_TRACE(name);
        Harness h;
        h.AddRow("http://old.example/");
        h.dlg->OpenFileAtStart(folder.WriteFile(name, "http://a.example/\nhttp://b.example/ note\n").string());
        EXPECT_TRUE(h.view.openRequests.empty()) << "no chooser";
        // Compared before RunToIdle: a text file's rows are in the table when the call returns.
        // Two new rows are enough to start a check, and it leaves the old row out.
        EXPECT_EQ(h.Column(ResultColumn::Url),
                  (std::vector<std::string>{"http://old.example/", "http://a.example/", "http://b.example/"}));
        ASSERT_TRUE(h.RunToIdle());
        EXPECT_EQ(h.probe->StatusProbes(), (std::vector<std::string>{"http://a.example/", "http://b.example/"}));
    }
}

TEST(OpenFileAtStart, AnHtmlFileReplacesTheTableWithItsLinks)
{
    const ScopedTempDir folder;
    // The extension counts in either letter case, and .htm and .xhtml are HTML as well.
    for (const char* name : {"page.html", "PAGE.HTM", "page.xhtml"}) {
        SCOPED_TRACE(name);
        Harness h;
        h.AddRow("http://old.example/");
        h.dlg->OpenFileAtStart(folder.WriteFile(name, kPage).string());
        ASSERT_TRUE(h.RunToIdle());
        EXPECT_EQ(h.Column(ResultColumn::Url), (std::vector<std::string>{"http://Example.com/Caps", "https://example.com/data",
                                                                         "http://img.example.com/logo.png"}));
        EXPECT_EQ(h.probe->StatusProbes().size(), 3u);
    }
}

TEST(OpenFileAtStart, AFileThatCannotBeReadLeavesTheTableAsItWas)
{
    const ScopedTempDir folder;
    // A folder with an HTML name exists but cannot be read as a file, so testing the path for
    // existence would not be enough.
    std::filesystem::create_directory(folder.Path() / "folder.html");
    for (const std::string& path : {(folder.Path() / "missing.html").string(), (folder.Path() / "missing.txt").string(),
                                    (folder.Path() / "folder.html").string(), folder.Path().string()}) {
        SCOPED_TRACE(path);
        Harness h;
        h.AddRow("http://old.example/");
        h.dlg->OpenFileAtStart(path);
        EXPECT_TRUE(h.dlg->IsIdle());
        EXPECT_EQ(h.Column(ResultColumn::Url), std::vector<std::string>{"http://old.example/"});
        EXPECT_EQ(h.view.StatusHistory(), std::vector<std::string>{"Load " + path + " Failed."});
        // Stricter than asking whether the controls are on now: they must not have been switched
        // off and on again either.
        EXPECT_TRUE(h.view.EnableCalls().empty());
    }
}

}  // namespace
}  // namespace zarvel
