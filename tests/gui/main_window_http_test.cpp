// Label: threaded
// The window with the real probes against an HTTP server on loopback: a typed URL is checked
// end to end, and Exit ends a probe that the server never answers.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "app/logic/zarvel_dlg.h"
#include "app/results_list_view.h"
#include "app/results_model.h"
#include "probe/check_url_probe.h"
#include "probe/host_probe_settings.h"
#include "gui_test_support.h"
#include "support/http_test_server.h"

namespace zarvel::testing {
namespace {

// Only the loopback address resolves, so no probe leaves the machine.
HostProbeSettings LoopbackOnly()
{
    HostProbeSettings settings;
    settings.systemResolver = [](const std::string& name) {
        if (name == "127.0.0.1") {
            return ResolveWithSystemResolver(name, std::chrono::seconds(1), nullptr);
        }
        // Every other name gets a default result without a lookup.
        return ResolveResult{};
    };
    return settings;
}

class MainWindowHttpTest : public ::testing::Test {
protected:
    MainWindowHttpTest() : m_window(std::make_unique<CCheckUrlProbe>(), m_dir.Path() / "QANT.ini")
    {
        m_window.show();
    }

    // Reads the cell through the model, as a view would, by the column's meaning and not its
    // position.
    QString CellText(int row, ResultColumn column)
    {
        return m_window.Model().index(row, ColumnIndex(column)).data().toString();
    }

    // Returns while the check may still be running, so callers wait for the window before reading
    // cells.
    void TypeUrlAndPressEnter(const std::string& url)
    {
        m_window.UrlBox()->setFocus();
        QTest::keyClicks(m_window.UrlBox(), QString::fromStdString(url));
        QTest::keyClick(m_window.UrlBox(), Qt::Key_Return);
    }

    // The order of these members matters. The settings are in force before the window and its
    // probes exist, and the window is destroyed first, while the resolver settings, the folder
    // with its session file and the server are still there.
    ScopedHostProbeSettings m_settings{LoopbackOnly()};
    ScopedTempDir m_dir;
    HttpTestServer m_server;
    MainWindow m_window;
};

TEST_F(MainWindowHttpTest, ATypedUrlIsCheckedAgainstTheServer)
{
    m_server.SetAnswers({
        {"/ok", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n"},
        {"/moved", "HTTP/1.0 301 Moved Permanently\r\nLocation: /new\r\n\r\n"},
    });
    const struct {
        const char* path;
        const char* code;
        const char* status;
        // A std::string, since the server's address is only known at run time.
        std::string redirect;
    } cases[] = {
        {"/ok", "200", "OK", ""},
        {"/moved", "301", "Moved Permanently", m_server.Url("/new")},
        {"/missing", "404", "Not Found", ""},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        TypeUrlAndPressEnter(m_server.Url(c.path));
        // Idle logic alone is not enough: the next pass types into the URL box, which must be
        // enabled again.
        ASSERT_TRUE(WaitUntil([&] { return m_window.Logic().IsIdle() && m_window.UrlBox()->isEnabled(); }, std::chrono::seconds(20)));
        // Each typed URL adds one row below the earlier ones, so `row` is the index of the newest.
        ASSERT_EQ(m_window.Model().rowCount(), row + 1);
        EXPECT_EQ(CellText(row, ResultColumn::Url), QString::fromStdString(m_server.Url(c.path)));
        EXPECT_EQ(CellText(row, ResultColumn::Host), Utf8("正常"));
        EXPECT_EQ(CellText(row, ResultColumn::Code), Utf8(c.code));
        EXPECT_EQ(CellText(row, ResultColumn::Status), Utf8(c.status));
        EXPECT_EQ(CellText(row, ResultColumn::Redirection), QString::fromStdString(c.redirect));
        EXPECT_EQ(m_window.StatusLine()->text(), Utf8("OK"));
        ++row;
    }
    // A dead page is asked once more at the end of its run before it counts as proof.
    ASSERT_EQ(m_server.Requests().size(), 4u);
    EXPECT_EQ(m_server.Requests()[1].Target(), "/moved");
    EXPECT_EQ(m_server.Requests()[3].Target(), "/missing");
}

TEST_F(MainWindowHttpTest, ARedirectsControlBytesNeverReachTheCells)
{
    // The Location value carries the bytes 0x1B, 0x07 and 0x7F. The cell must show them as %1B,
    // %07 and %7F, while the printable "[2J" between them stays as it is.
    m_server.SetAnswers({{"/moved", "HTTP/1.0 308 Permanent Redirect\r\nLocation: /n\x1B[2J\x07\x7F\r\n\r\n"}});
    TypeUrlAndPressEnter(m_server.Url("/moved"));
    ASSERT_TRUE(WaitUntil([&] { return m_window.Logic().IsIdle() && m_window.UrlBox()->isEnabled(); }, std::chrono::seconds(20)));
    ASSERT_EQ(m_window.Model().rowCount(), 1);
    EXPECT_EQ(CellText(0, ResultColumn::Code), Utf8("308"));
    EXPECT_EQ(CellText(0, ResultColumn::Status), Utf8("Permanent Redirect"));
    EXPECT_EQ(CellText(0, ResultColumn::Redirection), QString::fromStdString(m_server.Url("/n%1B[2J%07%7F")));
}

TEST_F(MainWindowHttpTest, ThePageImportDialogFillsTheListWithThePagesLinks)
{
    // One relative link and one absolute image address: "/a" has to be resolved against the page's
    // own address, and "/b" is taken as written.
    m_server.SetAnswers({
        {"/page", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n"
                  "<html><body><a href=\"/a\">A</a> <img src=\"" + m_server.Url("/b") + "\"></body></html>"},
        {"/a", "HTTP/1.0 200 OK\r\n\r\n"},
        {"/b", "HTTP/1.0 404 Not Found\r\n\r\n"},
    });
    // Typed without a scheme: the dialog puts "http://" in front.
    const std::string typed = "127.0.0.1:" + std::to_string(m_server.Port()) + "/page";
    const auto typeAndConfirm = [&](QWidget* dialog) {
        auto* box = dialog->findChild<QLineEdit*>(QStringLiteral("urlEdit"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(dialog->windowTitle(), Utf8("从网页中提取网址"));
        QTest::keyClicks(box, QString::fromStdString(typed));
        QTest::keyClick(box, Qt::Key_Return);
    };
    const auto chooseWebPage = [](QWidget* menu) { ChooseMenuItem(menu, Utf8("从网页中导入链接")); };
    // The menu comes first and the dialog second, and the answers follow that order. The menu item
    // is triggered only after its answer has returned, so the dialog meets the second answer.
    EXPECT_EQ(AnswerPopups([&] { m_window.ImportButton()->click(); }, {chooseWebPage, typeAndConfirm}), 2);

    // An idle window with an enabled box looks the same before the import has begun, so the wait
    // also asks for both rows and for a code in the last one.
    ASSERT_TRUE(WaitUntil([&] { return m_window.Logic().IsIdle() && m_window.UrlBox()->isEnabled() &&
                                 m_window.Model().rowCount() == 2 &&
                                 !CellText(1, ResultColumn::Code).isEmpty(); }, std::chrono::seconds(20)))
        << "rows " << m_window.Model().rowCount() << ", status line \""
        << m_window.StatusLine()->text().toStdString() << "\", requests " << m_server.Requests().size();
    EXPECT_EQ(m_server.Requests().at(0).Target(), "/page");
    EXPECT_EQ(CellText(0, ResultColumn::Url), QString::fromStdString(m_server.Url("/a")));
    EXPECT_EQ(CellText(0, ResultColumn::Code), Utf8("200"));
    EXPECT_EQ(CellText(1, ResultColumn::Url), QString::fromStdString(m_server.Url("/b")));
    EXPECT_EQ(CellText(1, ResultColumn::Code), Utf8("404"));
}

TEST_F(MainWindowHttpTest, ExitEndsAProbeThatIsNeverAnswered)
{
    // The server sends nothing and holds the connection until the client closes it, so the probe
    // has to be ended from the window's side.
    m_server.SetHandler([](HttpTestConnection& connection) { connection.WaitForClientToClose(); });
    TypeUrlAndPressEnter(m_server.Url("/silent"));
    // Exit must meet a probe that is already connected, not one still waiting to start.
    ASSERT_TRUE(WaitUntil([&] { return m_server.ConnectionCount() == 1; }));

    m_window.findChild<QPushButton*>(Utf8("exitButton"))->click();
    ASSERT_TRUE(WaitUntil([&] { return !m_window.isVisible(); }));
    EXPECT_TRUE(m_window.Logic().IsIdle());
    // The window object still exists here, so the file must have been written on Exit and not by
    // the destructor. The URL is saved although its check never got an answer.
    EXPECT_NE(ReadWholeFile(m_dir.Path() / "QANT.ini").find("/silent"), std::string::npos);
}

}  // namespace
}  // namespace zarvel::testing
