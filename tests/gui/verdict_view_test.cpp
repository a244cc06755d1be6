// The verdicts in the window: the Detail column, row colours by class, the legend after a run,
// the filter by class and sorting, with the table's own rows and order left alone.

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>

#include "app/logic/command_ids.h"
#include "app/logic/zarvel_dlg.h"
#include "app/results_list_view.h"
#include "app/results_model.h"
#include "app/verdict_colors.h"
#include "gui_test_support.h"
#include "store/shown_rows_text.h"
#include "support/file_size_limit.h"

#include <QClipboard>

namespace zarvel::testing {
namespace {

class VerdictViewTest : public ::testing::Test, public MainWindowFixture {
protected:
    MainWindow& Window() { return *m_window; }

    QString Shown(int listRow, ResultColumn column)
    {
        return Window().Model().index(listRow, ColumnIndex(column)).data().toString();
    }

    // Four links checked by scripted answers: OK, broken, transient, redirected; or, offline,
    // none of them resolved (libcurl's "could not resolve").
    void CheckFourLinks(bool offline = false)
    {
        if (offline) {
            m_probe->SetDefaultAnswer({true, -1, "", TransferFailure::NoSuchHost});
        } else {
            m_probe->SetAnswer("http://ok.example/", {true, 200, ""});
            m_probe->SetAnswer("http://gone.example/", {true, 404, ""});
            m_probe->SetAnswer("http://busy.example/", {true, 503, ""});
            m_probe->SetAnswer("http://moved.example/", {true, 301, "http://moved.example/new"});
        }
        ResultsTable& table = Window().Logic().Table();
        int id = 1;
        for (const char* url : {"http://ok.example/", "http://gone.example/", "http://busy.example/", "http://moved.example/"}) {
            RowCells cells;
            cells[0] = std::to_string(id++);
            cells[1] = url;
            table.AppendRow(cells);
        }
        Window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
        Window().Logic().StartCheckAfterImport();
        ASSERT_TRUE(WaitUntil([&] { return Window().Logic().IsIdle() && Window().UrlBox()->isEnabled(); }));
    }
};

TEST_F(VerdictViewTest, DetailColoursAndLegendAfterARun)
{
    CheckFourLinks();
    EXPECT_EQ(Shown(0, ResultColumn::Detail), Utf8("OK 正常"));
    EXPECT_EQ(Shown(1, ResultColumn::Detail), Utf8("Not found 页面不存在"));
    EXPECT_EQ(Shown(2, ResultColumn::Detail), Utf8("Server unavailable 服务器暂不可用"));
    EXPECT_EQ(Shown(3, ResultColumn::Detail), Utf8("Moved permanently 永久重定向"));
    const VerdictClass classes[] = {VerdictClass::Ok, VerdictClass::Broken, VerdictClass::Transient,
                                    VerdictClass::Redirect};
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        for (const ResultColumn column : {ResultColumn::Id, ResultColumn::Detail}) {
            const QBrush brush = Window().Model().index(row, ColumnIndex(column)).data(Qt::BackgroundRole).value<QBrush>();
            EXPECT_EQ(brush.color(), *VerdictBackground(classes[row]));
        }
    }
    EXPECT_EQ(Window().StatusLine()->text(), Utf8("OK"));
    EXPECT_TRUE(Window().Legend()->isVisible());
    EXPECT_EQ(Window().Legend()->text(), Utf8("1 OK · 1 broken · 0 blocked · 1 transient · 1 redirected"));
}

// A run whose links nearly all failed because the machine's resolver could not answer says,
// in the legend's place, that the network seems down.
TEST_F(VerdictViewTest, ARunOnAMachineWithoutNetworkSaysSoInsteadOfTheLegend)
{
    CheckFourLinks(true);
    EXPECT_TRUE(Window().Logic().Table().NetworkSeemedDown());
    EXPECT_TRUE(Window().Legend()->isVisible());
    EXPECT_TRUE(Window().Legend()->text().startsWith(Utf8("The network seems to be down")))
        << Window().Legend()->text().toStdString();
}

// A failed save leaves a lasting notice in the legend's place, whatever the status line says
// next; the next good save takes it away and brings the legend back.
TEST_F(VerdictViewTest, ASessionThatCouldNotBeSavedKeepsANoticeUntilASaveSucceeds)
{
    CheckFourLinks();
    auto* notice = Window().findChild<QLabel*>(QStringLiteral("saveProblem"));
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->isVisible());
    {
        FileSizeLimit limit(16);  // as a full disk
        ASSERT_TRUE(limit.Active());
        Window().Logic().SaveSession();
        ASSERT_TRUE(WaitUntil([&] { return notice->isVisible(); }));
    }
    EXPECT_NE(notice->toolTip().indexOf(Utf8("File too large")), -1) << notice->toolTip().toStdString();
    EXPECT_FALSE(Window().Legend()->isVisible());
    Window().Logic().SetStatusText("Checking 1/4 …");
    EXPECT_TRUE(notice->isVisible());

    Window().Logic().SaveSession();
    ASSERT_TRUE(WaitUntil([&] { return !notice->isVisible(); }));
    EXPECT_TRUE(Window().Legend()->isVisible());
}

TEST_F(VerdictViewTest, FilterAndSortChangeOnlyTheViewAndSelectionsReachTheRightRows)
{
    CheckFourLinks();
    ResultsFilterModel& shown = Window().Model();
    shown.SetShownRows(ShownRows::Broken);
    ASSERT_EQ(shown.rowCount(), 1);
    EXPECT_EQ(Shown(0, ResultColumn::Url), Utf8("http://gone.example/"));
    shown.SetShownRows(ShownRows::BlockedOrTransient);
    ASSERT_EQ(shown.rowCount(), 1);
    EXPECT_EQ(Shown(0, ResultColumn::Url), Utf8("http://busy.example/"));

    // Selecting the one shown row selects its table row.
    Window().ResultsList()->selectRow(0);
    EXPECT_TRUE(WaitUntil([&] { return Window().Logic().Table().IsSelected(2); }));
    EXPECT_EQ(Window().Logic().Table().SelectedCount(), 1);

    shown.SetShownRows(ShownRows::All);
    Window().ResultsList()->sortByColumn(ColumnIndex(ResultColumn::Code), Qt::DescendingOrder);
    const char* codes[] = {"503", "404", "301", "200"};
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(Shown(row, ResultColumn::Code), Utf8(codes[row])) << row;
    EXPECT_EQ(Shown(0, ResultColumn::Id), Utf8("3"));  // the Id stays with its link
    EXPECT_EQ(Window().Logic().Table().Cell(0, ResultColumn::Url), "http://ok.example/");  // table order kept
    EXPECT_TRUE(Window().ResultsList()->selectionModel()->isRowSelected(0, {}));  // busy.example is on top now

    shown.ShowTableOrder();
    EXPECT_EQ(Shown(0, ResultColumn::Url), Utf8("http://ok.example/"));
}

TEST_F(VerdictViewTest, CopyOfTheShownRowsHoldsThemInTheListsOrder)
{
    CheckFourLinks();
    Window().Model().SetShownRows(ShownRows::Broken);
    QApplication::clipboard()->clear();
    Window().CopyShownRows();
    EXPECT_EQ(QApplication::clipboard()->text(), Utf8("2,\"http://gone.example/\",\"正常\",\"404\",\"Not Found\",\"\",\"\",\"\"\r\n"));

    Window().Model().SetShownRows(ShownRows::All);
    Window().ResultsList()->sortByColumn(ColumnIndex(ResultColumn::Url), Qt::AscendingOrder);
    EXPECT_EQ(Window().ShownTableRows(), (std::vector<int>{2, 1, 3, 0}));  // busy, gone, moved, ok
    EXPECT_EQ(BuildCsvTextOfRows(Window().Logic().Table(), {1}),
              "Id 序号,Url 链接,Host 主机,Code 代码,Status 状态,Redirect 重定向\r\n"
              "2,\"http://gone.example/\",\"正常\",\"404\",\"Not Found\",\"\"\r\n");
}

TEST_F(VerdictViewTest, UseRedirectTargetReplacesTheLinkAndChecksItAsANewOne)
{
    CheckFourLinks();
    m_probe->SetAnswer("http://moved.example/new", {true, 200, ""});
    ResultsTable& table = Window().Logic().Table();
    table.SetSelected(0, true);  // no redirect: left alone
    table.SetSelected(3, true);
    Window().Logic().OnCommand(command::kUseRedirectTarget);
    ASSERT_TRUE(WaitUntil([&] { return Window().Logic().IsIdle() && Window().UrlBox()->isEnabled(); }));
    EXPECT_EQ(table.Cell(3, ResultColumn::Url), "http://moved.example/new");
    EXPECT_EQ(table.Cell(3, ResultColumn::Code), "200");
    EXPECT_EQ(table.Cell(3, ResultColumn::Detail), "OK 正常");
    EXPECT_EQ(table.Record(3).history.checks, 1);  // a new link, a new history
    EXPECT_EQ(table.Cell(0, ResultColumn::Url), "http://ok.example/");
    EXPECT_EQ(table.Record(0).history.checks, 1);
}

}  // namespace
}  // namespace zarvel::testing
