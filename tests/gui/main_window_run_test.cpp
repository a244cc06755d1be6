// Label: threaded
// The window over real check runs: typing a URL, Enter, the worker's results reaching the list,
// closing the window in every way (which saves the session), and Exit in the middle of a probe.

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "app/logic/zarvel_dlg.h"
#include "app/results_list_view.h"
#include "app/results_model.h"
#include "gui_test_support.h"

namespace zarvel::testing {
namespace {

class MainWindowRunTest : public ::testing::Test, public MainWindowFixture {
protected:
    MainWindow& Window() { return *m_window; }

    QString CellText(int row, ResultColumn column)
    {
        return Window().Model().index(row, ColumnIndex(column)).data().toString();
    }

    void TypeUrlAndPressEnter(const QString& url)
    {
        QTest::keyClicks(Window().UrlBox(), url);
        QTest::keyClick(Window().UrlBox(), Qt::Key_Return);
    }

    bool RunEnded() { return Window().Logic().IsIdle() && Window().UrlBox()->isEnabled(); }
};

TEST_F(MainWindowRunTest, EnterInTheUrlBoxAddsTheLinkAndChecksIt)
{
    m_probe->SetAnswer("http://a.example/old", {true, 301, "http://a.example/new"});
    Window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
    Window().UrlBox()->setFocus();

    TypeUrlAndPressEnter(QStringLiteral("http://a.example/old"));
    EXPECT_TRUE(Window().UrlBox()->text().isEmpty());
    ASSERT_TRUE(WaitUntil([&] { return RunEnded(); }));
    ASSERT_EQ(Window().Model().rowCount(), 1);
    EXPECT_EQ(CellText(0, ResultColumn::Id), Utf8("1"));
    EXPECT_EQ(CellText(0, ResultColumn::Url), Utf8("http://a.example/old"));
    EXPECT_EQ(CellText(0, ResultColumn::Host), Utf8("正常"));
    EXPECT_EQ(CellText(0, ResultColumn::Code), Utf8("301"));
    EXPECT_EQ(CellText(0, ResultColumn::Status), Utf8("Moved Permanently"));
    EXPECT_EQ(CellText(0, ResultColumn::Redirection), Utf8("http://a.example/new"));
    EXPECT_EQ(Window().StatusLine()->text(), Utf8("OK"));
    EXPECT_EQ(Window().Progress()->value(), Window().Progress()->maximum());
    for (const char* name : {"addButton", "importButton", "exportButton", "recheckButton", "clearButton"}) {
        EXPECT_TRUE(Window().findChild<QPushButton*>(Utf8(name))->isEnabled()) << name;
    }
    // The focus is back in the URL box, so the next Enter adds again (not Stop).
    EXPECT_EQ(Window().focusWidget(), Window().UrlBox());

    // The same link in other letters checks that row again and adds none.
    m_probe->SetAnswer("HTTP://A.EXAMPLE/OLD", {false, -1, ""});
    TypeUrlAndPressEnter(QStringLiteral("HTTP://A.EXAMPLE/OLD"));
    ASSERT_TRUE(WaitUntil([&] { return RunEnded(); }));
    ASSERT_EQ(Window().Model().rowCount(), 1);
    EXPECT_EQ(CellText(0, ResultColumn::Url), Utf8("http://a.example/old"));
    EXPECT_EQ(CellText(0, ResultColumn::Code), Utf8("-1"));
    EXPECT_EQ(CellText(0, ResultColumn::Status), Utf8("连接失败"));
}

TEST_F(MainWindowRunTest, EnterInAnEmptyUrlBoxAsksForAUrl)
{
    Window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
    QString text;
    QString caption;
    EXPECT_TRUE(AnswerPopup([&] { QTest::keyClick(Window().UrlBox(), Qt::Key_Return); },
                            [&](QWidget* box) {
                                caption = box->windowTitle();
                                PressButton(QMessageBox::Ok, &text)(box);
                            }));
    EXPECT_EQ(text, Utf8("Please Enter URL 请输入网址"));
    EXPECT_EQ(caption, Utf8("Error 错误"));
    EXPECT_EQ(Window().Model().rowCount(), 0);
    EXPECT_TRUE(m_probe->StatusProbes().empty());
}

TEST_F(MainWindowRunTest, EveryWayOfClosingSavesTheSession)
{
    struct Way {
        const char* name;
        std::function<void(MainWindow&)> close;
    };
    const Way ways[] = {
        {"the Exit button", [](MainWindow& w) { w.findChild<QPushButton*>(Utf8("exitButton"))->click(); }},
        {"Esc", [](MainWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
        {"the close box", [](MainWindow& w) { w.close(); }},
        {"the window going away (the program ends)", [](MainWindow&) {}},
    };
    int round = 0;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        m_window.reset();  // it saves its own session as it goes
        std::filesystem::remove(SessionPath());
        MakeWindow();
        const std::string url = "http://saved.example/" + std::to_string(++round);
        RowCells cells;
        cells[0] = "1";
        cells[1] = url;
        Window().Logic().Table().AppendRow(cells);
        Window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));

        way.close(Window());
        if (std::string(way.name).starts_with("the window going away")) {
            m_window.reset();
        } else {
            ASSERT_TRUE(WaitUntil([&] { return !Window().isVisible(); }));
        }
        EXPECT_NE(ReadWholeFile(SessionPath()).find(url), std::string::npos);

        // The next start shows the saved row.
        MakeWindow();
        ASSERT_EQ(Window().Model().rowCount(), 1);
        EXPECT_EQ(CellText(0, ResultColumn::Url), QString::fromStdString(url));
    }
}

TEST_F(MainWindowRunTest, ExitInTheMiddleOfAProbeClosesWithoutWaitingForIt)
{
    const std::string slow = "http://slow.example/";
    m_probe->HoldStatusUntilCancelled(slow);
    Window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));

    TypeUrlAndPressEnter(QString::fromStdString(slow));
    ASSERT_TRUE(WaitUntil([&] { return !m_probe->StatusProbes().empty(); }));
    // The window stays responsive while the worker is inside the probe.
    ASSERT_TRUE(WaitUntil([&] { return Window().StatusLine()->text() == Utf8("Checking http://slow.example/ ..."); }));
    EXPECT_FALSE(Window().UrlBox()->isEnabled());

    Window().findChild<QPushButton*>(Utf8("exitButton"))->click();
    // The probe holds until it is cancelled: the window can only close because Exit cancels it.
    ASSERT_TRUE(WaitUntil([&] { return !Window().isVisible(); }));
    EXPECT_TRUE(Window().Logic().IsIdle());
    EXPECT_NE(ReadWholeFile(SessionPath()).find(slow), std::string::npos);
}

}  // namespace
}  // namespace zarvel::testing
