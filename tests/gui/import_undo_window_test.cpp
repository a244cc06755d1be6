// The window around an import: the legend under the list follows the table through an import
// and its undo, an import that finds nothing says so in a box, and the row menu's "Undo Import
// 撤销导入" brings the old table back.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTableView>

#include "app/logic/zarvel_dlg.h"
#include "app/results_list_view.h"
#include "gui_test_support.h"

namespace zarvel::testing {
namespace {

class ImportUndoWindowTest : public ::testing::Test, public MainWindowFixture {
protected:
    MainWindow& Window() { return *m_window; }
    CZarvelDlg& Logic() { return Window().Logic(); }

    [[nodiscard]] bool WaitForIdle()
    {
        return WaitUntil([&] { return Logic().IsIdle() && Window().UrlBox()->isEnabled(); });
    }
    // The legend's whole text (it shows a shorter form when the status line needs the room).
    [[nodiscard]] bool LegendReads(const char* text)
    {
        return WaitUntil([&] { return Window().Legend()->isVisible() && Window().Legend()->toolTip() == Utf8(text); });
    }
    // Right-clicks the first row and chooses `item` from the list's menu.
    void ChooseFromRowMenu(const QString& item)
    {
        QTableView* list = Window().ResultsList();
        const QPoint point = list->visualRect(Window().Model().index(0, 1)).center();
        ASSERT_TRUE(AnswerPopup([&] { emit list->customContextMenuRequested(point); },
                                [&](QWidget* menu) { ChooseMenuItem(menu, item); }));
    }
};

TEST_F(ImportUndoWindowTest, TheLegendFollowsTheTableThroughAnImportAndItsUndo)
{
    m_probe->SetAnswer("http://gone.example/", {true, 404, ""});
    for (const char* url : {"http://ok.example/", "http://gone.example/"}) {
        RowCells cells;
        cells[0] = std::to_string(Logic().Table().RowCount() + 1);
        cells[1] = url;
        Logic().Table().AppendRow(cells);
    }
    Window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
    Logic().StartCheckAfterImport();
    ASSERT_TRUE(WaitForIdle());
    ASSERT_TRUE(LegendReads("1 OK · 1 broken · 0 blocked · 0 redirected"));

    // An HTML file opened with Zarvel replaces the table, and its links are checked.
    const auto page = m_dir.WriteFile("page.html", R"(<a href="http://a.example/">a</a> <a href="http://b.example/">b</a>
        <a href="http://c.example/">c</a>)");
    Logic().OpenFileAtStart(page.string());
    ASSERT_TRUE(WaitForIdle());
    EXPECT_TRUE(LegendReads("3 OK · 0 broken · 0 blocked · 0 redirected"));

    ChooseFromRowMenu(Utf8("Undo Import 撤销导入"));
    EXPECT_EQ(Logic().Table().RowCount(), 2);
    EXPECT_TRUE(LegendReads("1 OK · 1 broken · 0 blocked · 0 redirected"));
    EXPECT_EQ(Window().StatusLine()->text(), Utf8("Import undone 已撤销导入"));

    // A link added from a text file without a check counts at once.
    Logic().OpenFileAtStart(m_dir.WriteFile("one.txt", "http://new.example/\n").string());
    EXPECT_TRUE(LegendReads("1 OK · 1 broken · 0 blocked · 0 redirected · 1 unchecked"));
}

TEST_F(ImportUndoWindowTest, AnImportThatFindsNothingSaysSoAndKeepsTheTable)
{
    for (const char* url : {"http://ok.example/", "http://other.example/"}) {
        RowCells cells;
        cells[0] = std::to_string(Logic().Table().RowCount() + 1);
        cells[1] = url;
        Logic().Table().AppendRow(cells);
    }
    Window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
    const auto page = m_dir.WriteFile("nothing.html", "<p>nothing to check</p>");
    QString text;
    bool idle = false;
    ASSERT_TRUE(AnswerPopup(
        [&] {
            Logic().OpenFileAtStart(page.string());
            idle = WaitForIdle();
        },
        PressButton(QMessageBox::Ok, &text)));
    ASSERT_TRUE(idle);
    EXPECT_EQ(text, Utf8("No links found in the file 文件中未找到链接\n\n") + QString::fromStdString(page.string()));
    EXPECT_EQ(Logic().Table().RowCount(), 2);
    EXPECT_EQ(Window().Model().rowCount(), 2);
    EXPECT_FALSE(Logic().CanUndoImport());
}

}  // namespace
}  // namespace zarvel::testing
