// Label: threaded
// The window's whole-site check end to end with the real probes against a site on loopback:
// the import menu's dialog, the table filling while the crawl runs, Stop and "Keep Checking",
// and the list of pages linking to a row.

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <map>

#include "app/elided_label.h"
#include "app/logic/zarvel_dlg.h"
#include "app/pages_linking_here_dialog.h"
#include "app/results_list_view.h"
#include "app/results_model.h"
#include "app/site_check_dialog.h"
#include "gui_test_support.h"
#include "probe/check_url_probe.h"
#include "probe/host_probe_settings.h"
#include "support/http_test_server.h"

namespace zarvel::testing {
namespace {

// Drives the real window and the real probe through one continuous check of a small site served on
// loopback: crawl, Stop, resume, then the list of places that link to a missing page. The fixture
// serves pages from a map and can hold one request open, which gives the test a fixed point at
// which to press Stop. Steps that depend on the crawl wait for a condition while the event loop
// runs. The steps build on each other, since the resumed run and the link list use the rows that
// the first run left.
constexpr std::chrono::seconds kRunLimit{30};

// Only the loopback address resolves, so no probe leaves the machine.
HostProbeSettings LoopbackOnly()
{
    HostProbeSettings settings;
    settings.systemResolver = [](const std::string& name) {
        if (name == "127.0.0.1") {
            return ResolveWithSystemResolver(name, std::chrono::seconds(1), nullptr);
        }
        // Other names end here with a default-constructed result, without asking the system
        // resolver.
        return ResolveResult{};
    };
    return settings;
}

// There is no Content-Length, so in HTTP/1.0 the body runs until the connection ends and a page's
// text can simply be appended.
const std::string kHtml = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n";

// Members are destroyed in reverse order of declaration: the window with its probe goes first,
// then the server, and only then the pages and the flag that the server's handler reads. Keep that
// order when adding members.
class MainWindowSiteCheckTest : public ::testing::Test {
protected:
    MainWindowSiteCheckTest() : m_window(std::make_unique<CCheckUrlProbe>(), m_dir.Path() / "QANT.ini")
    {
        // The handler reads m_pages without a lock, which works because the map does not change
        // after construction. A path that is not in the map, such as /site/gone.html, gets the
        // 404.
        m_server.SetHandler([this](HttpTestConnection& connection) {
            const std::string target = connection.Request().Target();
            if (target == "/site/slow.html" && m_hangSlowPage.load()) {
                // No reply is sent while the client holds on, so the crawl cannot finish before
                // Stop.
                connection.WaitForClientToClose();
                return;
            }
            const auto page = m_pages.find(target);
            connection.Send(page != m_pages.end() ? page->second : "HTTP/1.0 404 Not Found\r\n\r\n");
        });
        CheckRunLimits limits;
        limits.jobs = 4;
        // All pages share one host. The held slow page takes one of the two places and leaves the
        // other for the remaining links.
        limits.perHost = 2;
        // A repeated attempt would add requests and blur the counts checked at the end.
        limits.retryFailed = false;
        m_window.Logic().SetCheckRunLimits(limits);
        m_window.show();
    }

    QString CellText(int row, ResultColumn column)
    {
        return m_window.Model().index(row, ColumnIndex(column)).data().toString();
    }
    int RowOf(const std::string& path) { return m_window.Logic().Table().FindRowByUrl(m_server.Url(path)); }
    bool WaitUntilIdle()
    {
        // Both must hold: the logic has ended its run, and the window has enabled its controls
        // again for the next click.
        return WaitUntil([&] { return m_window.Logic().IsIdle() && m_window.UrlBox()->isEnabled(); }, kRunLimit);
    }
    int Requests(const std::string& target)
    {
        int count = 0;
        for (const HttpTestRequest& request : m_server.Requests())
            count += request.Target() == target ? 1 : 0;
        return count;
    }

    // Declared first, so the resolver is in place before m_window creates its probe and stays
    // until the window is gone.
    ScopedHostProbeSettings m_settings{LoopbackOnly()};
    ScopedTempDir m_dir;
    std::map<std::string, std::string> m_pages = {
        {"/site/", kHtml + "<a href=a.html>A</a>\n<a href=slow.html>Slow</a>\n<a href=gone.html>Gone</a>\n"},
        {"/site/a.html", kHtml + "<p>\n<img src=gone.html alt='Gone picture'>\n"},
        {"/site/slow.html", kHtml + "<a href=c.html>C</a>\n"},
        {"/site/c.html", kHtml},
    };
    // Atomic because the test changes it while the server's handler may be reading it.
    std::atomic<bool> m_hangSlowPage{true};
    HttpTestServer m_server;
    MainWindow m_window;
};

TEST_F(MainWindowSiteCheckTest, TheDialogChecksASiteThatStopsGoesOnAndListsThePagesOfALink)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    // The dialog: a text that names no web site is refused; the site typed without a scheme is
    // completed as the web-page dialog does it.
    const std::string typed = "127.0.0.1:" + std::to_string(m_server.Port()) + "/site/";
    const auto chooseSiteCheck = [](QWidget* menu) { ChooseMenuItem(menu, Utf8("检查网站 Check a Whole Site...")); };
    // Builds a handler for one appearance of the dialog. It runs for the refused text and again
    // for the good one, so the default settings are checked both times.
    const auto typeAndConfirm = [](const QString& text) {
        return [text](QWidget* popup) {
            auto* dialog = qobject_cast<SiteCheckDialog*>(popup);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), Utf8("检查网站 Check a Whole Site"));
            EXPECT_EQ(dialog->DepthBox()->text(), Utf8("不限 No limit"));
            EXPECT_EQ(dialog->PagesBox()->value(), 10000);
            EXPECT_TRUE(dialog->AnchorsBox()->isChecked());
            dialog->UrlEdit()->setText(text);
            // Queued, so this handler returns before the click. A click made here would open the
            // error box inside the handler that has to finish first.
            QMetaObject::invokeMethod(dialog, [dialog] { dialog->OkButton()->click(); }, Qt::QueuedConnection);
        };
    };
    // Four popups are answered: the menu, the dialog with the ftp address, the error box, and the
    // dialog again.
    QString refused;
    EXPECT_EQ(AnswerPopups([&] { m_window.ImportButton()->click(); },
                           {chooseSiteCheck, typeAndConfirm(Utf8("ftp://example.com/")),
                            PressButton(QMessageBox::Ok, &refused), typeAndConfirm(QString::fromStdString(typed))}),
              4);
    EXPECT_EQ(refused, Utf8("请输入一个有效的URL"));

    // The table fills while the crawl waits for the slow page; Stop ends the run there.
    ASSERT_TRUE(WaitUntil([&] { return Requests("/site/slow.html") > 0 && m_window.Model().rowCount() == 4; }, kRunLimit));
    // The four rows are the start page and its three links. The image on a.html points to
    // gone.html as well and adds no row.
    EXPECT_EQ(CellText(0, ResultColumn::Url), QString::fromStdString("http://" + typed));
    EXPECT_FALSE(m_window.UrlBox()->isEnabled());
    EXPECT_TRUE(WaitUntil([&] { return m_window.StatusLine()->text().contains(Utf8(" links found ")); }));
    m_window.findChild<QPushButton*>(QStringLiteral("stopButton"))->click();
    ASSERT_TRUE(WaitUntilIdle());
    // The interrupted page keeps an empty code, which marks it as still to be checked.
    EXPECT_TRUE(CellText(RowOf("/site/slow.html"), ResultColumn::Code).isEmpty());

    // "Keep Checking" goes on with the slow page, whose link is found and checked.
    m_hangSlowPage = false;
    QString question;
    EXPECT_TRUE(AnswerPopup([&] { m_window.findChild<QPushButton*>(QStringLiteral("recheckButton"))->click(); },
                            PressButton(QMessageBox::Yes, &question)));
    EXPECT_EQ(question, Utf8("Keep Checking 继续扫描?"));
    ASSERT_TRUE(WaitUntilIdle());
    // The fifth row is c.html, which is linked only from the slow page.
    ASSERT_EQ(m_window.Model().rowCount(), 5);
    for (int row = 0; row < 5; ++row)
        EXPECT_FALSE(CellText(row, ResultColumn::Code).isEmpty()) << row;
    EXPECT_EQ(CellText(RowOf("/site/c.html"), ResultColumn::Referer), QString::fromStdString(m_server.Url("/site/slow.html")));
    EXPECT_EQ(CellText(RowOf("/site/gone.html"), ResultColumn::Code), Utf8("404"));
    // The counts cover both runs, so 1 means that resuming did not fetch this page again.
    EXPECT_EQ(Requests("/site/"), 1);
    EXPECT_EQ(Requests("/site/a.html"), 1);
    EXPECT_EQ(m_window.Progress()->maximum(), 5);
    EXPECT_EQ(m_window.Progress()->value(), 5);
    // The totals span both runs: the start page, a.html, slow.html and c.html were read, while
    // gone.html counts as a link only.
    EXPECT_EQ(m_window.StatusLine()->text(), Utf8("OK · 4 pages read, 5 links found 已读4个页面，发现5个链接"));

    // The pages linking to the missing page: listed with line and text, copied and opened.
    std::vector<QUrl> opened;
    // Records the address instead of starting a browser; true reports success to the caller.
    m_window.SetUrlOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    const int gone = RowOf("/site/gone.html");
    const QRect cell = m_window.ResultsList()->visualRect(m_window.Model().index(gone, 1));
    QStringList texts;
    QStringList link;
    QString copied;
    const auto chooseList = [&](QWidget* menu) {
        texts = MenuTexts(menu);
        ChooseMenuItem(menu, Utf8("Pages Linking Here 引用此链接的页面"));
    };
    const auto useList = [&](QWidget* popup) {
        auto* dialog = qobject_cast<PagesLinkingHereDialog*>(popup);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), Utf8("Pages Linking Here 引用此链接的页面"));
        link << dialog->findChild<QLabel*>(QStringLiteral("linkLabel"))->text();
        QTableWidget* table = dialog->PlacesTable();
        ASSERT_EQ(table->rowCount(), 2);
        EXPECT_EQ(table->item(0, 0)->text(), QString::fromStdString(m_server.Url("/site/")));
        EXPECT_EQ(table->item(0, 1)->text(), Utf8("3"));
        EXPECT_EQ(table->item(1, 2)->text(), Utf8("Gone picture"));
        // No row is selected yet, so there is no page to open.
        EXPECT_FALSE(dialog->OpenButton()->isEnabled());
        table->selectRow(1);
        dialog->CopyButton()->click();
        copied = QApplication::clipboard()->text();
        // Sorted by line, the first row is the image on a.html: Open opens that page.
        table->sortByColumn(1, Qt::AscendingOrder);
        EXPECT_EQ(table->item(0, 1)->text(), Utf8("2"));
        table->selectRow(0);
        dialog->OpenButton()->click();
        dialog->close();
    };
    EXPECT_EQ(AnswerPopups(
                  [&] {
                      QTest::mouseClick(m_window.ResultsList()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
                      emit m_window.ResultsList()->customContextMenuRequested(cell.center());
                  },
                  {chooseList, useList}),
              2);
    EXPECT_TRUE(texts.contains(Utf8("Pages Linking Here 引用此链接的页面")));
    // The handler appends to the list, so a single entry also shows that it ran once.
    EXPECT_EQ(link, QStringList{QString::fromStdString(m_server.Url("/site/gone.html"))});
    EXPECT_EQ(copied, QString::fromStdString(m_server.Url("/site/a.html") + "\t2\tGone picture\r\n"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(QString::fromStdString(m_server.Url("/site/a.html"))));
}

}  // namespace
}  // namespace zarvel::testing
