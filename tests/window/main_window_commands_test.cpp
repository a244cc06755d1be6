// The main window's commands that start no worker: menus, removals, selection, open, copy,
// export, the import hand-off on the window thread, and the session at start and exit.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/logic/command_ids.h"
#include "app/logic/web_address.h"
#include "app/logic/zarvel_dlg.h"
#include "store/csv_export.h"
#include "store/detailed_csv_export.h"
#include "store/session_file.h"
#include "support/bookmark_fixtures.h"
#include "support/fake_link_probe.h"
#include "support/fake_main_window.h"
#include "support/file_size_limit.h"
#include "support/scoped_temp_dir.h"

namespace zarvel {
namespace {

using testing::FakeLinkProbe;
using testing::FakeMainWindow;
using testing::ReadWholeFile;
using testing::ScopedTempDir;

// Gives a test its own fake window and a dialog built on it. A test drives the dialog through
// commands or direct calls, then reads the outcome from the table and from what the fake window
// recorded, such as questions, menus, opened links and clipboard writes. Questions and menus are
// answered from values set beforehand, so AnswerNext and SetMenuChoice have to come before the
// call that needs them.
class MainWindowCommandsTest : public ::testing::Test {
protected:
    // A second call replaces the dialog but keeps the view and its records. The new dialog is
    // built before the assignment destroys the old one, so for a moment both exist on the same
    // view.
    void Make(std::optional<std::filesystem::path> session)
    {
        dlg = std::make_unique<CZarvelDlg>(view, std::make_unique<FakeLinkProbe>(), std::move(session));
    }
    // Tests start without a session path; the session tests call Make again with one.
    void SetUp() override { Make(std::nullopt); }

    ResultsTable& Table() { return dlg->Table(); }
    // Id "3" gets host h3, and cells 2 to 7 stay empty. The host keeps the first id, so after a
    // removal has renumbered the Id column the Url column still tells which rows survived.
    void AddRows(const std::vector<std::string>& ids)
    {
        for (const std::string& id : ids) {
            RowCells cells;
            cells[0] = id;
            cells[1] = "http://h" + id + ".example/";
            Table().AppendRow(std::move(cells));
        }
    }
    // Comparing a whole column in one assertion checks the row count and the order along with the
    // values.
    std::vector<std::string> Column(ResultColumn column)
    {
        std::vector<std::string> cells;
        for (int r = 0; r < Table().RowCount(); ++r)
            cells.push_back(Table().Cell(r, column));
        return cells;
    }
    // Opens the context menu on `row` and chooses `commandId` from it.
    void ChooseFromContextMenu(int row, int commandId)
    {
        // The chosen command has taken effect by the time ShowContextMenu returns, so callers
        // check results straight away. The choice then goes back to 0, which picks nothing, so
        // that a later menu in the same test does not repeat the command.
        view.SetMenuChoice(commandId);
        EXPECT_EQ(dlg->ShowContextMenu(row), 0);
        view.SetMenuChoice(0);
    }

    // Declared before the dialog so that it is destroyed after it; the dialog is constructed with
    // this view.
    FakeMainWindow view;
    std::unique_ptr<CZarvelDlg> dlg;
};

TEST_F(MainWindowCommandsTest, ContextMenuOpensOnlyOnRowsWhileTheControlsAreEnabled)
{
    // The table is still empty here, so row 0 does not exist and no menu may open.
    dlg->ShowContextMenu(0);
    EXPECT_EQ(view.MenusShown(), 0);

    AddRows({"1", "2", "3"});
    // Row 1 exists now, so the disabled controls are what keeps the menu shut. The click must not
    // be remembered either, which is why ContextRow stays -1.
    dlg->EnableCommandControls(false);
    dlg->ShowContextMenu(1);
    EXPECT_EQ(view.MenusShown(), 0);
    EXPECT_EQ(dlg->ContextRow(), -1);

    dlg->EnableCommandControls(true);
    dlg->ShowContextMenu(1);
    EXPECT_EQ(dlg->ContextRow(), 1);
    EXPECT_EQ(view.LastMenuPlacement(), MenuPlacement::AtCursor);
    // Text and command id in menu order. An empty text with id 0 stands for a separator, while a
    // text with id 0 is the heading of a submenu. The ids are plain numbers rather than the named
    // constants, so a change to an id fails here.
    const std::vector<std::pair<std::string, int>> expected{
        {"Open 打开", 1131}, {"从网页中导入链接", 1134}, {"Pages Linking Here 引用此链接的页面", 1401}, {"", 0},
        {"Copy 拷贝链接", 1132}, {"Copy 拷贝本行", 1133},
        {"", 0}, {"All 全选", 1129}, {"Reverse 反选", 1130}, {"", 0},
        {"Reflash Selected Item 刷新当前选中的项", 1128}, {"Reflash All Selected Items 刷新全部选中的项", 1127},
        {"Check Failed or Old Links 只检查失败或过期的", 0},
        {"", 0}, {"Remove Selected Item 删除当前选中的项", 1125}, {"Remove All Selected Items 删除全部选中的项", 1124},
        {"Remove All 删除所有项", 1126}, {"", 0}, {"Use redirect target 采用重定向", 1135}};
    const std::vector<MenuItem>& menu = view.LastMenu();
    // Then a separator and the submenu that exports bookmark files, a separator and the
    // archived copies, then the bookmark fixes and Undo Import.
    ASSERT_EQ(menu.size(), expected.size() + 9);
    // The list above has 19 entries, so the menu must have 28: index 19 is a separator, 20 the
    // export submenu, 21 a separator and 22 the archived copies. Indexes 23 to 27 are counted but
    // not compared.
    EXPECT_TRUE(menu[expected.size()].separator);
    const MenuItem& exportMenu = menu[expected.size() + 1];
    EXPECT_TRUE(menu[expected.size() + 2].separator);
    EXPECT_EQ(menu[expected.size() + 3].text, "Find Archived Copy 查找存档");
    EXPECT_EQ(menu[expected.size() + 3].commandId, command::kFindArchivedCopy);
    EXPECT_EQ(exportMenu.text, "导出书签文件 Export bookmarks");
    ASSERT_EQ(exportMenu.submenu.size(), 3u);
    EXPECT_EQ(exportMenu.submenu[0].commandId, command::kExportBookmarksAll);
    EXPECT_EQ(exportMenu.submenu[1].commandId, command::kExportBookmarksOk);
    EXPECT_EQ(exportMenu.submenu[2].commandId, command::kExportBookmarksOkRedirected);
    // The ages of "Check Failed or Old Links".
    const std::vector<MenuItem>& ages = menu[12].submenu;
    // Index 12 is the entry with a text but id 0. Of its five ages the first and the last are
    // compared, the three between are only counted.
    ASSERT_EQ(ages.size(), 5u);
    EXPECT_EQ(ages[0].text, "Failed only 只检查失败的");
    EXPECT_EQ(ages[0].commandId, command::kCheckStaleFailedOnly);
    EXPECT_EQ(ages[4].commandId, command::kCheckStaleOlderThanMonth);
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(menu[i].text, expected[i].first);
        EXPECT_EQ(menu[i].commandId, expected[i].second);
        // Both conditions are needed: the submenu heading at index 12 also has id 0, but it has a
        // text and must not be drawn as a separator.
        EXPECT_EQ(menu[i].separator, expected[i].second == 0 && expected[i].first.empty());
        // Only a whole-site check's rows know the pages linking to them.
        EXPECT_EQ(menu[i].enabled, menu[i].commandId != command::kPagesLinkingHere);
    }

    // Row 1 is still remembered from the click before. It has to be forgotten, or a later command
    // would act on a row the user did not click this time.
    dlg->ShowContextMenu(-1);  // below the last row
    EXPECT_EQ(dlg->ContextRow(), -1);
}

TEST_F(MainWindowCommandsTest, ImportMenuListsItsNineItemsBelowTheButton)
{
    testing::ScopedBookmarkHome home;  // a home without browsers: the import finds nothing
    AddRows({"1"});
    // The chosen import runs while the menu call is in progress. As it finds no bookmarks, the row
    // added above must survive and the dialog must be idle as soon as the call returns.
    view.SetMenuChoice(command::kImportChromeFavorites);
    dlg->ShowImportMenu();
    EXPECT_EQ(view.LastMenuPlacement(), MenuPlacement::BelowImportButton);
    const std::vector<std::pair<std::string, int>> expected{
        {"从文本文件中导入链接", 1224}, {"从HTML文件中导入链接", 1230}, {"从网页中导入链接", 1231},
        {"检查网站 Check a Whole Site...", 1400}, {"", 0},
        {"导入 Internet Explorer 书签", 1225}, {"导入 Mozilla Firefox 书签", 1226}, {"导入 Opera 书签", 1227},
        {"导入 Google Chrome 书签", 1229}};
    // Then a separator and the submenu of the other browsers, where this home has none.
    ASSERT_EQ(view.LastMenu().size(), expected.size() + 2);
    // The menu has 11 items: these nine, a separator at index 9 and the submenu at index 10, which
    // back() returns below.
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(view.LastMenu()[i].text, expected[i].first);
        EXPECT_EQ(view.LastMenu()[i].commandId, expected[i].second);
    }
    EXPECT_TRUE(view.LastMenu()[expected.size()].separator);
    const MenuItem& others = view.LastMenu().back();
    EXPECT_EQ(others.text, "其他浏览器 Other browsers");
    // Without any browser the submenu is not left empty: it holds a single disabled item that
    // cannot be chosen.
    ASSERT_EQ(others.submenu.size(), 1u);
    EXPECT_FALSE(others.submenu[0].enabled);
    EXPECT_EQ(Table().RowCount(), 1) << "the table stays";
    EXPECT_TRUE(dlg->IsIdle());
}

TEST_F(MainWindowCommandsTest, OtherBrowsersSubmenuImportsTheProfileChosen)
{
    testing::ScopedBookmarkHome home;
    const auto chrome = home.home() / ".config" / "google-chrome";
    // Maps the profile folders to the names shown in the menu: the folder "Default" is listed as
    // Home and "Profile 1" as Work.
    testing::WriteFile(chrome / "Local State",
                       R"({"profile": {"info_cache": {"Default": {"name": "Home"}, "Profile 1": {"name": "Work"}}}})");
    // Builds a bookmark file with one link inside "Bookmarks bar/Folder". The profiles differ in
    // nothing but the address, so the address in the table tells which profile was read.
    const auto bookmarks = [](const std::string& url) {
        return R"({"roots": {"bookmark_bar": {"name": "Bookmarks bar", "type": "folder", "children": [
                   {"name": "Folder", "type": "folder", "children": [{"name": "T", "type": "url", "url": ")" +
               url + R"("}]}]}}})";
    };
    testing::WriteFile(chrome / "Default" / "Bookmarks", bookmarks("http://home.example/"));
    testing::WriteFile(chrome / "Profile 1" / "Bookmarks", bookmarks("http://work.example/"));
    // Brave gets no "Local State" file, so its menu entry falls back to the folder name, Default.
    testing::WriteFile(home.home() / ".config" / "BraveSoftware" / "Brave-Browser" / "Default" / "Bookmarks",
                       bookmarks("http://brave.example/"));
    // This row must be gone after the import, which shows that the table is replaced and not
    // appended to.
    AddRows({"1"});

    // The submenu's ids count up from the first one in the order of its entries. Offset 0 is Home,
    // 1 is Work and 2 is Brave, so this picks Work.
    view.SetMenuChoice(command::kImportOtherBrowserFirst + 1);
    dlg->ShowImportMenu();
    const MenuItem& others = view.LastMenu().back();
    std::vector<std::string> texts;
    for (const MenuItem& item : others.submenu) {
        texts.push_back(item.text);
        EXPECT_TRUE(item.enabled);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Google Chrome — Home", "Google Chrome — Work", "Brave — Default"}));
    // The table is replaced by the profile's bookmarks, with their folders after the browser.
    EXPECT_EQ(Column(ResultColumn::Url), std::vector<std::string>{"http://work.example/"});
    EXPECT_EQ(Column(ResultColumn::Title), std::vector<std::string>{"T"});
    EXPECT_EQ(Column(ResultColumn::Referer), std::vector<std::string>{"Google Chrome/Bookmarks bar/Folder"});
    // Work begun by the import can outlast the menu call. The test keeps the window running until
    // the dialog is idle, for at most 60 seconds, before the fixture is taken down.
    EXPECT_TRUE(view.RunUntil([&] { return dlg->IsIdle(); }, std::chrono::seconds(60)));
}

TEST_F(MainWindowCommandsTest, RemovingSelectedRowsRenumbersFromTheFirstRemoved)
{
    AddRows({"1", "2", "3", "4", "5"});
    // Indexes count from 0, so the rows with ids 2 and 4 are selected. Hosts h1, h3 and h5 remain
    // and are renumbered 1, 2, 3.
    Table().SetSelected(1, true);
    Table().SetSelected(3, true);
    // The resume row and the run flag are set to values the removal must change, 4 to 0 and false
    // to true; otherwise the checks below could pass without any reset.
    dlg->SetResumeRow(4);
    dlg->SetRunFinished(false);
    view.AnswerNext(MessageBoxAnswer::Yes);
    // The menu opens on row 2, which is not selected. That h3 survives proves the command goes by
    // the selection and not by the clicked row.
    ChooseFromContextMenu(2, command::kRemoveSelectedRows);

    ASSERT_EQ(view.Questions().size(), 1u);
    const MessageBoxRequest& question = view.Questions()[0];
    EXPECT_EQ(question.text, "Remove All Selected Items 删除全部选中的项?");
    EXPECT_EQ(question.caption, "Tips 提示");
    EXPECT_EQ(question.buttons, MessageBoxButtons::YesNo);
    EXPECT_EQ(question.icon, MessageBoxIcon::Information);
    // With No as the default, pressing Enter without reading the question removes nothing.
    EXPECT_EQ(question.defaultButton, MessageBoxAnswer::No);
    EXPECT_EQ(Column(ResultColumn::Id), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(Column(ResultColumn::Url),
              (std::vector<std::string>{"http://h1.example/", "http://h3.example/", "http://h5.example/"}));
    EXPECT_EQ(dlg->ContextRow(), -1);
    EXPECT_EQ(dlg->ResumeRow(), 0);
    EXPECT_TRUE(dlg->IsRunFinished());

    // Nothing selected: still asks, removes nothing, renumbers every row.
    Table().SetCell(0, ResultColumn::Id, "9");
    view.AnswerNext(MessageBoxAnswer::Yes);
    dlg->RemoveSelectedRows();
    EXPECT_EQ(view.Questions().size(), 2u);
    EXPECT_EQ(Column(ResultColumn::Id), (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(MainWindowCommandsTest, RemovingTheContextRowAndAllRows)
{
    AddRows({"1", "2", "3"});
    dlg->RemoveContextRow();  // no row under the last click: no question
    EXPECT_TRUE(view.Questions().empty());

    view.AnswerNext(MessageBoxAnswer::Yes);
    // Removing index 0 moves h2 and h3 up and renumbers them 1 and 2. The remembered row must
    // become -1, since index 0 now belongs to another link and a repeated command would remove
    // that one.
    ChooseFromContextMenu(0, command::kRemoveContextRow);
    EXPECT_EQ(view.Questions().back().text, "Remove Selected Item 删除当前选中的项?");
    EXPECT_EQ(Column(ResultColumn::Id), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Column(ResultColumn::Url), (std::vector<std::string>{"http://h2.example/", "http://h3.example/"}));
    EXPECT_EQ(dlg->ContextRow(), -1);

    dlg->SetRunFinished(false);
    view.AnswerNext(MessageBoxAnswer::Yes);
    ChooseFromContextMenu(1, command::kRemoveAllRows);
    EXPECT_EQ(view.Questions().back().text, "Remove All 删除所有项?");
    EXPECT_EQ(Table().RowCount(), 0);
    EXPECT_EQ(dlg->ContextRow(), -1);
    EXPECT_TRUE(dlg->IsRunFinished());
}

// One dialog serves all three commands, so each turn rebuilds the rows, the selection, the resume
// row and the run flag before asking.
TEST_F(MainWindowCommandsTest, AnsweringNoToARemovalChangesNothing)
{
    for (const int commandId : {command::kRemoveContextRow, command::kRemoveSelectedRows, command::kRemoveAllRows}) {
        SCOPED_TRACE(commandId);
        Table().DeleteAllRows();
        // The ids start at 4 so that an unwanted renumbering, which would give 1, 2, 3, shows up.
        AddRows({"4", "5", "6"});
        // Row 1 is both selected and clicked, so each of the three commands has something to
        // remove and the answer No is what stops it.
        Table().SetSelected(1, true);
        dlg->SetResumeRow(2);
        dlg->SetRunFinished(false);
        view.AnswerNext(MessageBoxAnswer::No);
        ChooseFromContextMenu(1, commandId);
        EXPECT_EQ(Column(ResultColumn::Id), (std::vector<std::string>{"4", "5", "6"}));
        EXPECT_EQ(Table().SelectedRows(), std::vector<int>{1});
        EXPECT_EQ(dlg->ContextRow(), 1);
        EXPECT_EQ(dlg->ResumeRow(), 2);
        EXPECT_FALSE(dlg->IsRunFinished());
    }
}

// Unlike Remove All, this command asks nothing and leaves the resume row and the run flag as they
// were.
TEST_F(MainWindowCommandsTest, ClearResultsEmptiesTheTableButKeepsTheRunState)
{
    AddRows({"1", "2"});
    view.SetStatusText("Checking x ...");
    // Range and position start from values other than zero, so the zeros expected below can only
    // come from the command.
    dlg->SetProgressRange(0, 8);
    dlg->SetProgressPosition(3);
    dlg->SetResumeRow(1);
    dlg->SetRunFinished(false);
    dlg->OnCommand(command::kClearResults);
    EXPECT_EQ(Table().RowCount(), 0);
    EXPECT_EQ(view.StatusText(), "");
    EXPECT_EQ(view.ProgressHigh(), 0);
    EXPECT_EQ(view.ProgressPosition(), 0);
    // The resume row stays 1 although the table is now empty, so code that reads it cannot assume
    // that the row exists.
    EXPECT_EQ(dlg->ResumeRow(), 1);
    EXPECT_FALSE(dlg->IsRunFinished());
    EXPECT_TRUE(view.Questions().empty());
}

// Changing the selection marks the run as finished, just as removing rows does. The flag is put
// back to false before a step that tests it, because it would otherwise still be true from the
// step before.
TEST_F(MainWindowCommandsTest, SelectionCommandsCountAsItemChanges)
{
    AddRows({"1", "2", "3"});
    Table().SetSelected(1, true);
    dlg->SetRunFinished(false);
    // With three rows and row 1 selected, inverting gives rows 0 and 2; inverting once more brings
    // row 1 back.
    dlg->InvertSelection();
    EXPECT_EQ(Table().SelectedRows(), (std::vector<int>{0, 2}));
    EXPECT_TRUE(dlg->IsRunFinished());
    dlg->InvertSelection();
    EXPECT_EQ(Table().SelectedRows(), std::vector<int>{1});

    dlg->SetRunFinished(false);
    dlg->SelectAllRows();
    EXPECT_EQ(Table().SelectedCount(), 3);
    EXPECT_TRUE(dlg->IsRunFinished());

    dlg->SetRunFinished(false);
    dlg->SelectAllRows();  // nothing changes, so no item change either
    EXPECT_FALSE(dlg->IsRunFinished());
}

TEST(WebAddressTest, OnlyWebAddressesAreOpened)
{
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"http://a.example/x?y=1", "http://a.example/x?y=1"},
        {"HTTPS://A.example/", "HTTPS://A.example/"},
        {"ftp://files.example/f.zip", "ftp://files.example/f.zip"},
        {"  http://a.example/  ", "http://a.example/"},
        {"www.example.com/page", "http://www.example.com/page"},
        {"localhost:8080/x", "http://localhost:8080/x"},
        {"例子.cn", "http://例子.cn"},
        {"", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"./run.sh", std::nullopt},
        {"~/bin/x", std::nullopt},
        {"C:\\Windows\\notepad.exe", std::nullopt},
        {"\\\\server\\share", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"mailto:a@b.example", std::nullopt},
        {"smb://server/share", std::nullopt},
        {"http:", std::nullopt},
        {"http://", std::nullopt},
        {"http:relative", std::nullopt},
        {"http://a.example/\nx", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(WebAddressToOpen(text), expected);
    }
}

TEST_F(MainWindowCommandsTest, OpenHandsOnlyWebAddressesToTheDesktop)
{
    // Row 0 holds a host name without a scheme, row 1 the path of a local program. Handing such a
    // path to the desktop could start the program instead of showing a page.
    RowCells web;
    web[0] = "1";
    web[1] = "www.example.com";
    Table().AppendRow(web);
    RowCells local;
    local[0] = "2";
    local[1] = "/usr/bin/xterm";
    Table().AppendRow(local);

    dlg->OpenContextRow();  // no row under the last click
    // The path is tried first and must leave no trace: the list below holds just the link of row
    // 0, with the scheme put in front.
    ChooseFromContextMenu(1, command::kOpenContextRow);
    ChooseFromContextMenu(0, command::kOpenContextRow);
    EXPECT_EQ(view.OpenedUrls(), std::vector<std::string>{"http://www.example.com"});
}

TEST_F(MainWindowCommandsTest, CopyCommandsLeaveTheClipboardAloneWithoutASelection)
{
    AddRows({"1", "2", "3"});
    view.SetClipboardText("earlier");
    ChooseFromContextMenu(0, command::kCopyLinks);
    ChooseFromContextMenu(0, command::kCopyRows);
    // The one write counted is the test's own SetClipboardText. Clicking row 0 does not select it,
    // so both copy commands find nothing to copy and must not replace the text with an empty one.
    EXPECT_EQ(view.ClipboardWrites(), 1);
    EXPECT_EQ(view.ClipboardText(), "earlier");

    // Row 2 is selected before row 0, yet the copied text follows the order of the table. Every
    // line ends in CR LF, the last one too.
    Table().SetSelected(2, true);
    Table().SetSelected(0, true);
    ChooseFromContextMenu(0, command::kCopyLinks);
    EXPECT_EQ(view.ClipboardText(), "http://h1.example/\r\nhttp://h3.example/\r\n");
    ChooseFromContextMenu(0, command::kCopyRows);
    // The id stands without quotes, while the seven other cells are quoted even when empty.
    EXPECT_EQ(view.ClipboardText(), "1,\"http://h1.example/\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n"
                                    "3,\"http://h3.example/\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n");
}

TEST_F(MainWindowCommandsTest, ExportAsksForAFileAndWritesTheCsv)
{
    ScopedTempDir folder;
    AddRows({"1", "2"});
    // No file has been chosen yet, so the dialog counts as cancelled. The request is recorded all
    // the same, and the folder must still be empty afterwards.
    dlg->OnCommand(command::kExportResults);  // cancelled
    ASSERT_TRUE(view.LastSaveRequest().has_value());
    const FileDialogRequest& request = *view.LastSaveRequest();
    // Guards the indexed reads that follow; the exact number, 3 + 5 + 1 = 9, is checked further
    // down.
    ASSERT_GE(request.filters.size(), 4u);
    EXPECT_EQ(request.filters[0].label, "Excel 表格文件(*.csv)");
    EXPECT_EQ(request.filters[0].pattern, "*.csv");
    EXPECT_EQ(request.filters[1].label, "CSV for Excel (UTF-8 with BOM)");
    EXPECT_EQ(request.filters[1].pattern, "*.csv");
    EXPECT_EQ(request.filters[2].label, "CSV with details 含详情的CSV (*.csv)");
    EXPECT_EQ(request.filters[2].pattern, "*.csv");
    // Then the other output formats, and last any file.
    const std::vector<std::pair<std::string, std::string>> reportTypes = {
        {"JSON Lines (*.jsonl)", "*.jsonl"},
        {"JUnit XML (*.xml)", "*.xml"},
        {"Markdown report (*.md)", "*.md"},
        {"HTML report (*.html)", "*.html"},
        {"Broken places (*.txt)", "*.txt"},
    };
    ASSERT_EQ(request.filters.size(), 3 + reportTypes.size() + 1);
    for (size_t i = 0; i < reportTypes.size(); ++i) {
        EXPECT_EQ(request.filters[3 + i].label, reportTypes[i].first);
        EXPECT_EQ(request.filters[3 + i].pattern, reportTypes[i].second);
    }
    EXPECT_EQ(request.filters.back().label, "全部文件(*.*)");
    EXPECT_EQ(request.filters.back().pattern, "*.*");
    EXPECT_EQ(request.defaultExtension, "csv");
    EXPECT_EQ(request.proposedName, "Zarvel.csv");
    EXPECT_TRUE(request.confirmOverwrite);
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));

    // The first type and "all files" write the plain bytes; the second puts the mark in front;
    // the third writes the table with its details.
    const auto path = folder.Path() / "Zarvel.csv";
    // These are indexes 0 and 8. The path keeps its name for all types, so the chosen filter, not
    // the file extension, decides what is written.
    for (const size_t type : {size_t{0}, request.filters.size() - 1}) {
        // Without this the second turn could pass on the file left by the first.
        std::filesystem::remove(path);
        view.SetSaveFileChoice(path.string(), type);
        dlg->ExportCsv();
        EXPECT_EQ(ReadWholeFile(path), BuildCsvText(Table())) << type;
    }
    view.SetSaveFileChoice(path.string(), 1);
    dlg->ExportCsv();
    // The three bytes are the UTF-8 byte order mark, by which Excel recognises the encoding. The
    // rest of the file is the same as for the plain type.
    EXPECT_EQ(ReadWholeFile(path), "\xEF\xBB\xBF" + BuildCsvText(Table()));
    view.SetSaveFileChoice(path.string(), 2);
    dlg->ExportCsv();
    EXPECT_EQ(ReadWholeFile(path), BuildDetailedCsvText(Table()));
}

// "Export Shown Rows" writes the rows given, in their order, through the same command: the
// same file types, the same bytes per row.
TEST_F(MainWindowCommandsTest, ExportOfShownRowsWritesThoseRowsInTheirOrder)
{
    ScopedTempDir folder;
    AddRows({"1", "2", "3"});
    const auto path = folder.Path() / "shown.csv";
    const std::string header(kCsvHeaderLine);
    view.SetSaveFileChoice(path.string(), 0);
    // The numbers are table indexes, not ids: {2, 0} writes the row with id 3 and then the row
    // with id 1.
    dlg->ExportCsvRows({2, 0});
    ASSERT_TRUE(view.LastSaveRequest().has_value());
    EXPECT_EQ(view.LastSaveRequest()->filters.size(), 9u);
    EXPECT_EQ(ReadWholeFile(path), header + CsvRowLine(Table().RowText(2)) + CsvRowLine(Table().RowText(0)));
    view.SetSaveFileChoice(path.string(), 1);
    dlg->ExportCsvRows({1});
    EXPECT_EQ(ReadWholeFile(path), "\xEF\xBB\xBF" + header + CsvRowLine(Table().RowText(1)));
    view.SetSaveFileChoice(path.string(), 2);
    dlg->ExportCsvRows({2, 0});
    EXPECT_EQ(ReadWholeFile(path), BuildDetailedCsvTextOfRows(Table(), {2, 0}));
    // In the detailed format the id is quoted as well, unlike in the plain one.
    EXPECT_NE(ReadWholeFile(path).find("\r\n\"3\",\"http://h3.example/\""), std::string::npos);
    // A report of those rows alone, as zarvel-check writes it; JSON Lines a line a row.
    view.SetSaveFileChoice(path.string(), 6);
    // Index 6 is the three CSV types plus the fourth report type, HTML. The row with host h2 was
    // not asked for and must not appear in the report.
    dlg->ExportCsvRows({2, 0});
    const std::string html = ReadWholeFile(path);
    EXPECT_NE(html.find("<html"), std::string::npos);
    EXPECT_NE(html.find("h3.example"), std::string::npos);
    EXPECT_EQ(html.find("h2.example"), std::string::npos);
    // Index 3 is the first report type, JSON Lines. Two rows give two line ends, and h3 comes
    // before h1 as in the list passed in.
    view.SetSaveFileChoice(path.string(), 3);
    dlg->ExportCsvRows({2, 0});
    const std::string jsonLines = ReadWholeFile(path);
    EXPECT_EQ(std::count(jsonLines.begin(), jsonLines.end(), '\n'), 2);
    EXPECT_LT(jsonLines.find("h3.example"), jsonLines.find("h1.example"));
    EXPECT_TRUE(view.Questions().empty());  // success is silent
}

// A write that fails half-way (a full disk) keeps the old file and is told in a message box.
TEST_F(MainWindowCommandsTest, AnExportThatFailsKeepsTheOldFileAndSaysSo)
{
    ScopedTempDir folder;
    std::vector<std::string> ids;
    // Makes the export larger than the limit set below: 200 links of at least 18 bytes come to
    // 3600 bytes, well over 1024, so the write has to fail part of the way.
    for (int i = 1; i <= 200; ++i)
        ids.push_back(std::to_string(i));
    AddRows(ids);
    const std::string old = "the export of yesterday";
    const auto path = folder.WriteFile("Zarvel.csv", old);
    view.SetSaveFileChoice(path.string(), 0);
    {
        // The limit lasts for this block only, so the checks after it run without it. If it were
        // not active the export would succeed and the test would show nothing, hence the ASSERT.
        const testing::FileSizeLimit fullDisk(1024);
        ASSERT_TRUE(fullDisk.Active());
        dlg->ExportCsv();
    }
    EXPECT_EQ(ReadWholeFile(path), old);
    ASSERT_EQ(view.Questions().size(), 1u);
    EXPECT_EQ(view.Questions()[0].icon, MessageBoxIcon::Error);
    EXPECT_NE(view.Questions()[0].text.find("Export " + path.string() + " Failed."), std::string::npos);
    // The single entry is the old file, so whatever the failed export had begun to write beside it
    // must be gone.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);  // no leftover

    // A folder that does not exist is told the same way.
    view.SetSaveFileChoice((folder.Path() / "missing" / "out.csv").string(), 0);
    dlg->ExportCsv();
    EXPECT_EQ(view.Questions().size(), 2u);
}

TEST_F(MainWindowCommandsTest, AddLinkKeepsNewHttpLinksOnly)
{
    struct Case {
        const char* url;
        bool added;
    };
    // The order matters, since a link is compared with the rows already added: the second case is
    // refused only because the first is in the table. Letter case is ignored in that comparison
    // but kept in the cell.
    const std::vector<Case> cases{
        {"HTTP://Example.COM/Page", true},
        {"http://example.com/page", false},  // the same link in other letter case
        {"http://example.com/page/", true},  // a trailing slash makes another link
        {"https://secure.example/", true},
        {"httpish-text", true},              // only the first four letters are looked at
        {"ftp://files.example/", false},
        {"mailto:a@b.example", false},
        {"www.example.com/", false},
        {"", false},
    };
    // A null entry must be ignored: after the first case below the table has to hold exactly one
    // row.
    dlg->OnAddLink(nullptr);
    int rows = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        BookmarkEntry entry;
        entry.url = c.url;
        // Only the first entry carries a title and a source, as rows is still 0 then. The second
        // row must show empty cells, not values carried over from the first.
        entry.title = rows == 0 ? "Title" : "";
        entry.source = rows == 0 ? "IE" : "";
        entry.folder = "Links";
        dlg->OnAddLink(&entry);
        if (c.added)
            ++rows;
        ASSERT_EQ(Table().RowCount(), rows);
        if (c.added) {
            EXPECT_EQ(Table().Cell(rows - 1, ResultColumn::Id), std::to_string(rows));
            EXPECT_EQ(Table().Cell(rows - 1, ResultColumn::Url), c.url);
        }
    }
    // The source lands in the last cell, Referer. The folder "Links" appears in no cell.
    EXPECT_EQ(Table().RowText(0), (RowCells{"1", "HTTP://Example.COM/Page", "", "", "", "", "Title", "IE"}));
    EXPECT_EQ(Table().Cell(1, ResultColumn::Title), "");
    EXPECT_EQ(Table().Cell(1, ResultColumn::Referer), "");
}

TEST_F(MainWindowCommandsTest, SessionIsLoadedAtStartAndSavedOnceAtExit)
{
    ScopedTempDir folder;
    const auto path = folder.Path() / "QANT.ini";
    {
        ResultsTable saved;
        saved.AppendRow({"1", "http://a.example/", "正常", "200", "OK", "", "", ""});
        saved.AppendRow({"2", "http://b.example/", "", "", "", "", "", ""});
        ASSERT_TRUE(SaveSession(saved, path));
    }
    Make(path);
    // This row, the resume row 5 and the remembered row 0 are leftovers that loading must clear:
    // the two saved rows replace the table, and the other two values go to 0 and -1.
    AddRows({"7"});
    dlg->SetResumeRow(5);
    // Choice 0 closes the menu without a command, so all this does is set the remembered row.
    ChooseFromContextMenu(0, 0);
    ASSERT_EQ(dlg->ContextRow(), 0);
    dlg->OnInitDialog();
    ASSERT_EQ(Table().RowCount(), 2);
    EXPECT_EQ(Table().Cell(0, ResultColumn::Code), "200");
    EXPECT_EQ(dlg->ResumeRow(), 0);
    EXPECT_EQ(dlg->ContextRow(), -1);

    // Changes the table after loading, so the file read below proves that the exit wrote it anew:
    // it must hold the second link alone.
    Table().DeleteRow(0);
    dlg->OnExit();
    EXPECT_EQ(view.CloseCalls(), 1);
    // Leaving twice, or the window being destroyed after the exit, must not close the window a
    // second time.
    dlg->OnExit();
    dlg->OnDestroy();
    EXPECT_EQ(view.CloseCalls(), 1);
    // The remaining row was the second one, but it is written as section [1] with COUNT=1:
    // sections are numbered by position and the id is not stored as a value.
    EXPECT_EQ(ReadWholeFile(path),
              "[RESULT]\r\nCOUNT=1\r\n[1]\r\nURL=\"http://b.example/\"\r\nDomain=\"\"\r\nCode=\"\"\r\nStatus=\"\"\r\n"
              "Redirect=\"\"\r\nTitle=\"\"\r\nBrowser=\"\"\r\n");
}

TEST_F(MainWindowCommandsTest, DestroyWithoutExitStillSaves)
{
    ScopedTempDir folder;
    const auto path = folder.Path() / "QANT.ini";
    Make(path);
    dlg->OnInitDialog();  // no file yet: nothing happens
    EXPECT_EQ(Table().RowCount(), 0);
    AddRows({"1"});
    // The window goes away without OnExit having run, so this call has to save the table itself.
    // It must not ask the window to close, since it is already being destroyed.
    dlg->OnDestroy();
    EXPECT_EQ(view.CloseCalls(), 0);
    ResultsTable loaded;
    ASSERT_TRUE(LoadSession(loaded, path));
    EXPECT_EQ(loaded.RowCount(), 1);
}

}  // namespace
}  // namespace zarvel
