// Label: threaded
// What the window's imports do to a table the user already has: an import that finds nothing
// leaves the table and the session file alone and says why; one that replaces the table can be
// undone until the table next changes. The test thread is the window thread.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/logic/command_ids.h"
#include "app/logic/zarvel_dlg.h"
#include "support/bookmark_fixtures.h"
#include "support/fake_link_probe.h"
#include "support/fake_main_window.h"
#include "support/http_test_server.h"
#include "support/scoped_temp_dir.h"

namespace zarvel {
namespace {

using namespace std::string_literals;
using testing::FakeLinkProbe;
using testing::FakeMainWindow;
using testing::HttpTestServer;
using testing::ReadWholeFile;
using testing::ScopedBookmarkHome;
using testing::ScopedTempDir;

const std::vector<std::string> kOldLinks{"http://old1.example/", "http://old2.example/", "http://old3.example/"};
const std::string kArchive = "https://web.archive.example/2020/http://old2.example/";

class ImportWindow : public FakeMainWindow {
public:
    std::optional<std::string> openChoice;
    std::optional<std::string> pageUrl;

    std::optional<std::string> ChooseOpenFile(const FileDialogRequest&) override { return openChoice; }
    std::optional<std::string> AskForPageUrl() override { return pageUrl; }
};

// A window over a session file whose table holds three checked rows, the second with an
// archived copy and the third selected, saved.
class Harness {
public:
    // The order matters. The rows are checked first, then the archived copy and the selection are
    // put on, then the session is saved. The snapshots come after that, so they show the state
    // that an import finding nothing must leave alone. ClearRecords is last, so that texts and
    // boxes from the setup do not count in a test.
    Harness()
    {
        auto fake = std::make_unique<FakeLinkProbe>();
        probe = fake.get();
        dlg = std::make_unique<CZarvelDlg>(view, std::move(fake), SessionPath());
        dlg->OnInitDialog();
        for (const std::string& url : kOldLinks) {
            RowCells cells;
            cells[0] = std::to_string(Table().RowCount() + 1);
            cells[1] = url;
            Table().AppendRow(std::move(cells));
        }
        // The first row gets a 404 and so a Broken verdict. The undo test looks for that verdict
        // to see that results come back together with the rows.
        probe->SetAnswer(kOldLinks[0], {true, 404, ""});
        dlg->StartCheckAfterImport();
        // EXPECT and not ASSERT: ASSERT returns from the function with a value-like return that a
        // constructor does not allow.
        EXPECT_TRUE(RunToIdle());
        RowRecord record = Table().Record(1);
        record.archived = ArchivedCopy{kArchive, "20200101000000"};
        Table().SetRecord(1, std::move(record));
        Table().SetSelected(2, true);
        dlg->SaveSession();
        oldRows = Rows();
        oldSession = ReadWholeFile(SessionPath());
        oldProbes = probe->StatusProbes().size();
        view.ClearRecords();
    }
    // OnDestroy has to reach the dialog while the view and the session folder are still there. The
    // members are destroyed after this body has run.
    ~Harness()
    {
        dlg->OnDestroy();
        dlg.reset();
    }

    [[nodiscard]] std::filesystem::path SessionPath() const { return folder.Path() / "QANT.ini"; }
    ResultsTable& Table() { return dlg->Table(); }
    // Holds the cells of each row and nothing else, so tests compare the archived copy, the
    // verdict and the selection on their own.
    [[nodiscard]] std::vector<RowCells> Rows()
    {
        std::vector<RowCells> rows;
        for (int row = 0; row < Table().RowCount(); ++row)
            rows.push_back(Table().RowText(row));
        return rows;
    }
    [[nodiscard]] std::vector<std::string> Links()
    {
        std::vector<std::string> links;
        for (int row = 0; row < Table().RowCount(); ++row)
            links.push_back(Table().Cell(row, ResultColumn::Url));
        return links;
    }
    [[nodiscard]] bool RunToIdle() { return view.RunUntil([&] { return dlg->IsIdle(); }, std::chrono::seconds(60)); }
    // The last item of the row menu, opened on the first row.
    [[nodiscard]] MenuItem LastMenuItem()
    {
        // Choice 0 opens the menu without running a command, so that a test can just look at the
        // item. An empty menu gives a default MenuItem, since back() needs at least one element.
        view.SetMenuChoice(0);
        dlg->ShowContextMenu(0);
        return view.LastMenu().empty() ? MenuItem{} : view.LastMenu().back();
    }
    void ChooseUndoImport()
    {
        view.SetMenuChoice(command::kUndoImport);
        dlg->ShowContextMenu(0);
        // Put back to 0, so that a later opening of the menu does not undo again.
        view.SetMenuChoice(0);
    }
    // Waits for the file, which need not be written yet when an import or an undo returns. It
    // looks for the plain text of the link anywhere in the file; false means that it did not turn
    // up within 60 seconds.
    [[nodiscard]] bool SessionHolds(const std::string& link)
    {
        return view.RunUntil([&] { return ReadWholeFile(SessionPath()).find(link) != std::string::npos; },
                             std::chrono::seconds(60));
    }

    ScopedTempDir folder;
    ImportWindow view;
    FakeLinkProbe* probe = nullptr;
    std::unique_ptr<CZarvelDlg> dlg;
    std::vector<RowCells> oldRows;
    std::string oldSession;
    // The setup's own check has already asked the probe, so tests compare with this count and not
    // with zero.
    size_t oldProbes = 0;
};

// Laid out as Chrome writes the file, one member a line: the import reads it line by line.
void WriteChromeBookmarks(const ScopedBookmarkHome& home, const std::vector<std::string>& links)
{
    std::string children;
    for (const std::string& link : links) {
        // A comma goes before each bookmark but the first: two links give " {...}, {...}". With no
        // links the array stays empty, which stands for a Chrome that is there but has no
        // bookmarks.
        children += children.empty() ? " {\n" : ", {\n";
        children += "   \"name\": \"N\",\n   \"type\": \"url\",\n   \"url\": \"" + link + "\"\n}";
    }
    testing::WriteFile(home.home() / ".config" / "google-chrome" / "Default" / "Bookmarks",
                       "{\n\"roots\": {\n\"bookmark_bar\": {\n\"children\": [" + children + " ]\n}\n}\n}\n");
}

// One import that must leave everything as it is. Its run function prepares the source, starts the
// import and returns the box text to expect, because the full path or server URL in that text is
// known only while the test runs.
struct FoundNothingCase {
    const char* name;
    // Starts the import; gives the text the message box must show.
    std::function<std::string(Harness&, const ScopedTempDir& files, HttpTestServer& server)> run;
    const char* caption;
};

TEST(ImportFindingNothing, LeavesTheTableAndTheSessionFileAndSaysWhy)
{
    HttpTestServer server;
    server.SetAnswers({{"/plain.html", "HTTP/1.0 200 OK\r\n\r\n<p>No links here, only mailto:a@b</p>"}});
    const ScopedTempDir files;
    // The s suffix is needed: without it the string would end at the first \x00.
    const std::string png = "\x89PNG\r\n\x1A\n\x00\x00\x00\rIHDR"s + std::string(3000, '\x7F');
    // This lambda and the two after it build the run function of a case. They capture by value,
    // since the returned function is called after the builder's parameters are gone.
    const auto bookmarks = [](int commandId, const char* text) {
        return [=](Harness& h, const ScopedTempDir&, HttpTestServer&) {
            h.dlg->OnCommand(commandId);
            return std::string(text);
        };
    };
    // `bytes`: the file's content; none for a file that is not there.
    const auto fileImport = [](int commandId, const char* name, std::optional<std::string> bytes, const char* headline) {
        return [=](Harness& h, const ScopedTempDir& folder, HttpTestServer&) {
            const std::filesystem::path path = folder.Path() / name;
            // With no bytes the path is passed on without a file behind it, which is the missing
            // file. An empty string writes a file that is there but empty. The two must give
            // different boxes.
            if (bytes)
                testing::WriteFile(path, *bytes);
            h.view.openChoice = path.string();
            h.dlg->OnCommand(commandId);
            return std::string(headline) + "\n\n" + path.string();
        };
    };
    const auto page = [](const char* target, const char* headline) {
        return [=](Harness& h, const ScopedTempDir&, HttpTestServer& pages) {
            h.view.pageUrl = pages.Url(target);
            h.dlg->OnCommand(command::kImportWebPage);
            return std::string(headline) + "\n\n" + pages.Url(target);
        };
    };
    // The caption tells two outcomes apart: this one when there were no links or bookmarks to be
    // found, the other when a file or page could not be read or the file is not text.
    const char* const tips = "Tips 提示";
    const char* const error = "Error 错误";
    const FoundNothingCase cases[] = {
        {"Chrome not installed", bookmarks(command::kImportChromeFavorites, "No Chrome bookmarks found 未找到Chrome书签"), tips},
        {"Firefox not installed", bookmarks(command::kImportFirefoxFavorites, "No Firefox bookmarks found 未找到Firefox书签"), tips},
        {"Opera not installed", bookmarks(command::kImportOperaFavorites, "No Opera bookmarks found 未找到Opera书签"), tips},
        {"no Internet Explorer favorites",
         bookmarks(command::kImportIEFavorites, "No Internet Explorer bookmarks found 未找到Internet Explorer书签"), tips},
        {"Chrome without bookmarks",
         [](Harness& h, const ScopedTempDir&, HttpTestServer&) {
             // The home is the test's: see the test body.
             h.dlg->OnCommand(command::kImportChromeFavorites);
             // The same text as when Chrome is not installed, though here its bookmark file
             // exists.
             return std::string("No Chrome bookmarks found 未找到Chrome书签");
         },
         tips},
        {"HTML file without links",
         fileImport(command::kImportHtmlFile, "plain.html", "<p>mailto:a@b ftp://c/</p>", "No links found in the file 文件中未找到链接"),
         tips},
        {"empty HTML file", fileImport(command::kImportHtmlFile, "empty.html", "", "No links found in the file 文件中未找到链接"), tips},
        {"missing HTML file", fileImport(command::kImportHtmlFile, "missing.html", std::nullopt, "Cannot read the file 无法读取文件"), error},
        {"web page without links", page("/plain.html", "No links found on the page 网页中未找到链接"), tips},
        {"web page that cannot be had", page("/gone", "Cannot download the page 无法下载网页"), error},
        {"text file without links", fileImport(command::kImportTextFile, "empty.txt", "", "No links found in the file 文件中未找到链接"), tips},
        {"missing text file", fileImport(command::kImportTextFile, "missing.txt", std::nullopt, "Cannot read the file 无法读取文件"), error},
        {"picture as a text file",
         [png](Harness& h, const ScopedTempDir& folder, HttpTestServer&) {
             // The file is there and can be read, but it is refused as text, and the box adds the
             // kind of file after the path.
             const std::filesystem::path path = folder.WriteFile("links.png", png);
             h.view.openChoice = path.string();
             h.dlg->OnCommand(command::kImportTextFile);
             return "Not a text file 不是文本文件\n\n" + path.string() + " (PNG image)";
         },
         error},
        {"zarvel page.html without links",
         [](Harness& h, const ScopedTempDir& folder, HttpTestServer&) {
             const std::filesystem::path path = folder.WriteFile("start.html", "<html><body>nothing</body></html>");
             h.dlg->OpenFileAtStart(path.string());
             return "No links found in the file 文件中未找到链接\n\n" + path.string();
         },
         tips},
        {"zarvel photo.png",
         [png](Harness& h, const ScopedTempDir& folder, HttpTestServer&) {
             const std::filesystem::path path = folder.WriteFile("photo.png", png);
             h.dlg->OpenFileAtStart(path.string());
             return "Not a text file 不是文本文件\n\n" + path.string() + " (PNG image)";
         },
         error},
    };
    for (const FoundNothingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, and before the harness, so that bookmarks written for one case
        // are not found by the next.
        const ScopedBookmarkHome home;  // no browser at all
        // The name is a const char*, so it is made a string first; == on two pointers would
        // compare addresses.
        if (std::string(c.name) == "Chrome without bookmarks")
            WriteChromeBookmarks(home, {});
        Harness h;
        const std::string text = c.run(h, files, server);
        ASSERT_TRUE(h.RunToIdle());

        // An ASSERT, since the next lines read element 0. It also sees to it that one import does
        // not show two boxes.
        ASSERT_EQ(h.view.Questions().size(), 1u);
        EXPECT_EQ(h.view.Questions()[0].text, text);
        EXPECT_EQ(h.view.Questions()[0].caption, c.caption);
        EXPECT_EQ(h.view.Questions()[0].buttons, MessageBoxButtons::Ok);
        EXPECT_EQ(h.Rows(), h.oldRows);
        // Rows() compares cell texts; these lines look at what a table rebuilt from its texts
        // would have lost.
        ASSERT_TRUE(h.Table().Record(1).archived.has_value());
        EXPECT_EQ(h.Table().Record(1).archived->url, kArchive);
        EXPECT_TRUE(h.Table().IsSelected(2));
        EXPECT_EQ(h.probe->StatusProbes().size(), h.oldProbes) << "nothing checked";
        EXPECT_TRUE(h.view.CommandControlsEnabled());
        EXPECT_FALSE(h.dlg->CanUndoImport());
        EXPECT_FALSE(h.LastMenuItem().enabled);
        // Not written meanwhile, and not at the close either: the table did not change.
        EXPECT_EQ(ReadWholeFile(h.SessionPath()), h.oldSession);
        h.dlg->OnExit();
        ASSERT_TRUE(h.view.RunUntil([&] { return h.view.IsClosed(); }, std::chrono::seconds(60)));
        EXPECT_EQ(ReadWholeFile(h.SessionPath()), h.oldSession);
    }
}

struct ReplacingImport {
    const char* name;
    // Starts an import that replaces the table with `links`.
    std::function<void(Harness&, const std::vector<std::string>& links)> run;
};

// Writes double quotes around the links because the HTML import drops a single-quoted href. The
// links have to be full URLs, as a file gives no base for relative ones.
std::string PageOf(const std::vector<std::string>& links)
{
    std::string page = "<html><body>";
    for (const std::string& link : links)
        page += "<a href=\"" + link + "\">x</a>\n";
    return page + "</body></html>";
}

TEST(UndoImport, BringsBackTheTableAnImportReplacedAndSavesIt)
{
    const ScopedBookmarkHome home;
    const ScopedTempDir files;
    HttpTestServer server;
    const std::vector<std::string> newLinks{"http://new1.example/", "https://new2.example/"};
    // The served page is fixed with newLinks, which is why the run function of the web page takes
    // no notice of its links argument.
    server.SetAnswers({{"/page.html", "HTTP/1.0 200 OK\r\n\r\n" + PageOf(newLinks)}});
    const ReplacingImport imports[] = {
        {"Chrome bookmarks",
         [&](Harness& h, const std::vector<std::string>& links) {
             WriteChromeBookmarks(home, links);
             h.dlg->OnCommand(command::kImportChromeFavorites);
         }},
        {"HTML file",
         [&](Harness& h, const std::vector<std::string>& links) {
             h.view.openChoice = files.WriteFile("page.html", PageOf(links)).string();
             h.dlg->OnCommand(command::kImportHtmlFile);
         }},
        {"web page",
         [&](Harness& h, const std::vector<std::string>&) {
             h.view.pageUrl = server.Url("/page.html");
             h.dlg->OnCommand(command::kImportWebPage);
         }},
        {"zarvel page.html", [&](Harness& h, const std::vector<std::string>& links) {
             h.dlg->OpenFileAtStart(files.WriteFile("start.html", PageOf(links)).string());
         }},
    };
    for (const ReplacingImport& import : imports) {
        SCOPED_TRACE(import.name);
        Harness h;
        // Nothing can be undone before the first import, even with three rows in the table.
        EXPECT_FALSE(h.LastMenuItem().enabled);
        import.run(h, newLinks);
        ASSERT_TRUE(h.RunToIdle());
        ASSERT_EQ(h.Links(), newLinks);
        EXPECT_EQ(h.Table().Cell(1, ResultColumn::Code), "200") << "the import's own check ran";
        ASSERT_TRUE(h.SessionHolds(newLinks[0]));
        EXPECT_TRUE(h.view.Questions().empty());

        // Kept through the import's own check.
        ASSERT_TRUE(h.dlg->CanUndoImport());
        const MenuItem undo = h.LastMenuItem();
        EXPECT_EQ(undo.text, "Undo Import 撤销导入");
        EXPECT_EQ(undo.commandId, command::kUndoImport);
        EXPECT_TRUE(undo.enabled);

        h.ChooseUndoImport();
        // Compared right after the call, with no RunToIdle: the undo puts the table back at once.
        EXPECT_EQ(h.Rows(), h.oldRows);
        ASSERT_TRUE(h.Table().Record(1).archived.has_value());
        EXPECT_EQ(h.Table().Record(1).archived->url, kArchive);
        EXPECT_EQ(h.Table().Record(0).verdict.verdictClass, VerdictClass::Broken);
        EXPECT_EQ(h.Table().SelectedRows(), std::vector<int>{2});
        EXPECT_EQ(h.view.StatusText(), "Import undone 已撤销导入");
        EXPECT_FALSE(h.dlg->CanUndoImport());
        EXPECT_FALSE(h.LastMenuItem().enabled);
        EXPECT_TRUE(h.dlg->IsIdle()) << "nothing is checked again";
        // Has to come before the next line: it waits until the restored table is in the file, and
        // then the new links must be gone from it. Read earlier, the file could still be the one
        // saved after the import.
        EXPECT_TRUE(h.SessionHolds(kOldLinks[0]));
        EXPECT_EQ(ReadWholeFile(h.SessionPath()).find(newLinks[0]), std::string::npos);
    }
}

struct TableChange {
    const char* name;
    std::function<void(Harness&)> change;
};

// Each change follows an import that could be undone. Whether it takes rows away, adds one, or
// just clears or renews the results, the replaced table is dropped. The import's own check is not
// such a change, while a recheck by command is.
TEST(UndoImport, TheReplacedTableGoesWithTheNextChangeOfTheTable)
{
    const ScopedTempDir files;
    const std::string page = files.WriteFile("page.html", PageOf({"http://new1.example/", "http://new2.example/"})).string();
    const TableChange changes[] = {
        {"a row removed",
         [](Harness& h) {
             // The answer is scripted before the command, because the question is asked while the
             // command runs.
             h.view.AnswerNext(MessageBoxAnswer::Yes);
             h.view.SetMenuChoice(command::kRemoveContextRow);
             h.dlg->ShowContextMenu(0);
         }},
        {"all rows removed",
         [](Harness& h) {
             h.view.AnswerNext(MessageBoxAnswer::Yes);
             h.dlg->OnCommand(command::kRemoveAllRows);
         }},
        {"the results cleared", [](Harness& h) { h.dlg->OnCommand(command::kClearResults); }},
        {"a check started", [](Harness& h) { h.dlg->OnCommand(command::kRecheck); }},
        {"a row added and checked",
         [](Harness& h) {
             h.view.SetUrlBoxText("http://typed.example/");
             h.dlg->OnCommand(command::kAddAndCheck);
         }},
        {"a text file's links added",
         [&](Harness& h) {
             // One new link starts no check, so here the added row by itself must end the undo.
             h.view.openChoice = files.WriteFile("more.txt", "http://more.example/\n").string();
             h.dlg->OnCommand(command::kImportTextFile);
         }},
    };
    for (const TableChange& c : changes) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.dlg->OpenFileAtStart(page);
        ASSERT_TRUE(h.RunToIdle());
        // Makes sure that there was something to lose; without it the test would pass even if the
        // import had kept nothing.
        ASSERT_TRUE(h.dlg->CanUndoImport());
        c.change(h);
        ASSERT_TRUE(h.RunToIdle());
        EXPECT_FALSE(h.dlg->CanUndoImport());
        // Taken after the change, so it holds the rows that the command must leave alone. The
        // command is sent directly, not through the menu item.
        const std::vector<RowCells> rows = h.Rows();
        h.dlg->OnCommand(command::kUndoImport);
        EXPECT_EQ(h.Rows(), rows) << "Undo Import does nothing";
    }
}

// The three old rows are replaced by first, and first by second. The undo gives back first and not
// the old rows, since just the last replaced table is kept, and after that there is nothing more
// to undo.
TEST(UndoImport, GivesBackTheTableBeforeTheLastImportThatBroughtLinks)
{
    const ScopedTempDir files;
    Harness h;
    const std::vector<std::string> first{"http://first.example/"};
    h.dlg->OpenFileAtStart(files.WriteFile("first.html", PageOf(first)).string());
    ASSERT_TRUE(h.RunToIdle());
    // One that finds nothing changes nothing, the undo included.
    h.dlg->OpenFileAtStart(files.WriteFile("none.html", "<p>none</p>").string());
    ASSERT_TRUE(h.RunToIdle());
    EXPECT_EQ(h.Links(), first);
    // This is still the undo of first.html; the import without links has not taken its place.
    ASSERT_TRUE(h.dlg->CanUndoImport());

    h.dlg->OpenFileAtStart(files.WriteFile("second.html", PageOf({"http://second.example/"})).string());
    ASSERT_TRUE(h.RunToIdle());
    h.dlg->OnCommand(command::kUndoImport);
    EXPECT_EQ(h.Links(), first);
    EXPECT_FALSE(h.dlg->CanUndoImport());

    // An import into an empty table has nothing to give back.
    h.view.AnswerNext(MessageBoxAnswer::Yes);
    h.dlg->OnCommand(command::kRemoveAllRows);
    h.dlg->OpenFileAtStart(files.WriteFile("third.html", PageOf({"http://third.example/"})).string());
    ASSERT_TRUE(h.RunToIdle());
    // The import itself goes through as usual; just the undo is missing, as the table it replaced
    // had no rows.
    EXPECT_EQ(h.Links(), std::vector<std::string>{"http://third.example/"});
    EXPECT_FALSE(h.dlg->CanUndoImport());
}

}  // namespace
}  // namespace zarvel
