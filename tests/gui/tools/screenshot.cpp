// Takes a picture of the screen with Zarvel's main window on it, as a person would see it:
//   xvfb-run -a -s "-screen 0 1280x800x24" screenshot OUTPUT.png [--broken-sorted | --save-problem | --big-run]
// It fills the window with a few links, checks them with scripted probe answers (no network),
// selects one row, waits until the window system has drawn everything, then grabs the whole
// screen through QScreen::grabWindow and crops the picture to the window. With
// --broken-sorted the list shows only the broken links, sorted by their Url; with
// --save-problem the window shows the notice of a session that could not be saved. With
// --big-run the window keeps its first size and shows a finished run of 5,000 links over 59
// hosts (4,100 OK, 440 broken, 12 blocked, 3 transient, 445 redirected), checked 32 at once.
// With --site-check the window shows a finished whole-site check of a small documentation
// site served on loopback (the real probes; nothing leaves the machine).

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>

#include "app/app_icon.h"
#include "app/logic/zarvel_dlg.h"
#include "app/main_window.h"
#include "app/results_filter_model.h"
#include "app/results_list_view.h"
#include "app/logic/site_check.h"
#include "probe/check_url_probe.h"
#include "probe/host_probe_settings.h"
#include "support/fake_link_probe.h"
#include "support/http_test_server.h"

namespace {

struct SampleLink {
    const char* url;
    const char* title;
    const char* referer;
    zarvel::testing::FakeLinkProbe::Answer answer;
};

// Grabs the screen once the window system has drawn everything; the picture is cropped to the
// window.
int GrabWindowAfterDrawing(QApplication& app, QWidget& window, const QString& output)
{
    int result = 1;
    QTimer::singleShot(1500, [&] {
        QScreen* screen = window.screen();
        const QRect frame = window.frameGeometry();
        const QPixmap shot = screen->grabWindow(0).copy(frame);
        result = shot.save(output) ? 0 : 1;
        app.quit();
    });
    app.exec();
    return result;
}

// A finished whole-site check of a small documentation site on loopback.
int SiteCheckShot(QApplication& app, const QString& output)
{
    zarvel::HostProbeSettings loopbackOnly;
    loopbackOnly.systemResolver = [](const std::string& name) {
        if (name == "127.0.0.1")
            return zarvel::ResolveWithSystemResolver(name, std::chrono::seconds(1), nullptr);
        return zarvel::ResolveResult{};
    };
    const zarvel::ScopedHostProbeSettings settings(loopbackOnly);
    const std::string html = "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n";
    zarvel::testing::HttpTestServer other;
    other.SetAnswers({{"/", html + "<title>Elsewhere</title>"}}, "HTTP/1.0 503 Service Unavailable\r\n\r\n");
    zarvel::testing::HttpTestServer site;
    site.SetAnswers({
        {"/robots.txt", "HTTP/1.0 200 OK\r\n\r\nUser-agent: *\nDisallow: /docs/drafts/\n"},
        {"/docs/", html + "<title>Docs</title>\n<a href=start.html>Getting started 入门</a>\n"
                          "<a href=install.html#linux>Installing on Linux</a>\n<a href=api.html>API</a>\n"
                          "<a href=faq.html>FAQ 常见问题</a>\n<a href=drafts/next.html>Next release</a>\n"
                          "<img src=logo.png alt=Logo>\n<a href=" + other.Url("/") + ">Elsewhere</a>\n"},
        {"/docs/start.html", html + "<h1 id=top>Start</h1>\n<a href=install.html>Install</a>\n"
                                    "<a href=old-guide.html>The old guide</a>\n<a href=api.html#errors>Errors</a>\n"},
        {"/docs/install.html", html + "<h2 id=linux>Linux</h2>\n<a href=download.html>Download 下载</a>\n"
                                      "<a href=" + other.Url("/mirror/") + ">Mirror</a>\n"},
        {"/docs/api.html", html + "<h2 id=calls>Calls</h2>\n<a href=faq.html#licence>Licence</a>\n"},
        {"/docs/faq.html", html + "<h2 id=licence>Licence</h2>\n<a href=start.html#top>Back to the start</a>\n"},
        {"/docs/logo.png", "HTTP/1.0 200 OK\r\nContent-Type: image/png\r\n\r\n"},
        {"/docs/old-guide.html", "HTTP/1.0 301 Moved Permanently\r\nLocation: /docs/start.html\r\n\r\n"},
    });

    zarvel::MainWindow window(std::make_unique<zarvel::CCheckUrlProbe>(), std::nullopt);
    zarvel::CZarvelDlg& logic = window.Logic();
    logic.SetCheckRunLimits({4, 2, false, true});
    window.move(40, 40);
    window.resize(QSize(1180, window.height() + 140));
    window.show();
    zarvel::SiteCheckChoice choice;
    choice.startUrl = site.Url("/docs/");
    logic.StartSiteCheck(choice);
    while (!logic.IsIdle()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    logic.Table().SetSelected(logic.Table().FindRowByUrl(site.Url("/docs/api.html#errors")), true);
    return GrabWindowAfterDrawing(app, window, output);
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication::setApplicationDisplayName(QStringLiteral("Velmora"));
    QApplication app(argc, argv);
    const QString option = argc == 3 ? QString::fromLocal8Bit(argv[2]) : QString();
    const bool brokenSorted = option == QStringLiteral("--broken-sorted");
    const bool saveProblem = option == QStringLiteral("--save-problem");
    const bool bigRun = option == QStringLiteral("--big-run");
    const bool siteCheck = option == QStringLiteral("--site-check");
    if (argc != 2 && !brokenSorted && !saveProblem && !bigRun && !siteCheck) {
        std::fprintf(stderr,
                     "usage: screenshot OUTPUT.png [--broken-sorted | --save-problem | --big-run | --site-check]\n");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    QApplication::setWindowIcon(zarvel::AppIcon());
    if (siteCheck) {
        return SiteCheckShot(app, output);
    }

    const SampleLink links[] = {
        {"http://www.example.com/", "示例网站", "firefox", {true, 200, ""}},
        {"http://example.org/docs", "文档中心", "firefox", {true, 301, "https://example.org/docs/"}},
        {"http://news.example.net/2009/05/story.html", "新闻", "Chrome", {true, 404, ""}},
        {"https://shop.example.com/cart", "购物车", "Chrome", {true, 302, "https://shop.example.com/login"}},
        {"http://old-host.example/", "旧站点", "IE", {false, -1, ""}},
        {"http://www.example.com/about", "关于我们", "IE", {true, 200, ""}},
        {"ftp://files.example.org/pub/", "", "Opera", {true, 200, ""}},
        {"http://status.example.net/", "状态页", "Chrome", {true, 503, ""}},
        {"https://www.linkedin.example/in/someone", "名片", "Chrome", {true, 999, ""}},
        {"http://example.org/blog/2011/post.html", "博客", "firefox", {true, 302, "http://example.org/"}},
        {"http://www.example.com/gone", "旧页面", "IE", {true, 410, ""}},
    };
    auto probe = std::make_unique<zarvel::testing::FakeLinkProbe>();
    for (const SampleLink& link : links) {
        probe->SetAnswer(link.url, link.answer);
    }
    // The big run's links and their answers, each class spread over the table.
    std::vector<zarvel::RowCells> bigRows;
    if (bigRun) {
        const struct {
            int links;
            zarvel::testing::FakeLinkProbe::Answer answer;
        } classes[] = {{4100, {true, 200, ""}}, {440, {true, 404, ""}}, {12, {true, 429, ""}},
                       {3, {true, 503, ""}},    {445, {true, 301, ""}}};
        std::vector<zarvel::testing::FakeLinkProbe::Answer> answers;
        for (const auto& c : classes) {
            answers.insert(answers.end(), static_cast<size_t>(c.links), c.answer);
        }
        const size_t total = answers.size();
        for (size_t i = 0; i < total; ++i) {
            zarvel::RowCells cells;
            cells[0] = std::to_string(i + 1);
            cells[1] = "https://site" + std::to_string(i % 59) + ".example/articles/" + std::to_string(i) + ".html";
            cells[7] = "links.txt";
            zarvel::testing::FakeLinkProbe::Answer answer = answers[(i * 7919) % total];
            if (answer.code == 301) {
                answer.redirect = cells[1] + "?moved";
            }
            probe->SetAnswer(cells[1], answer);
            bigRows.push_back(std::move(cells));
        }
    }
    // A session file whose folder is a file: every save fails, as on a full disk.
    std::optional<std::filesystem::path> session;
    if (saveProblem) {
        const std::filesystem::path notAFolder = std::filesystem::temp_directory_path() / "zarvel-screenshot-not-a-folder";
        std::ofstream(notAFolder) << "";
        session = notAFolder / "QANT.ini";
    }
    zarvel::MainWindow window(std::move(probe), session);
    zarvel::CZarvelDlg& logic = window.Logic();
    for (zarvel::RowCells& cells : bigRows) {
        logic.Table().AppendRow(std::move(cells));
    }
    for (const SampleLink& link : bigRun ? std::span<const SampleLink>() : std::span<const SampleLink>(links)) {
        zarvel::RowCells cells;
        cells[0] = std::to_string(logic.Table().RowCount() + 1);
        cells[1] = link.url;
        cells[6] = link.title;
        cells[7] = link.referer;
        logic.Table().AppendRow(std::move(cells));
    }
    window.move(40, 40);
    if (!bigRun) {
        window.resize(QSize(1180, window.height() + 60));
    } else {
        logic.SetCheckRunLimits({32, 4, true});
    }
    window.show();
    logic.StartCheckAfterImport();
    while (!logic.IsIdle()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    if (!bigRun) {
        logic.Table().SetSelected(1, true);
    }
    if (brokenSorted) {
        window.Model().SetShownRows(zarvel::ShownRows::Broken);
        window.ResultsList()->sortByColumn(1, Qt::AscendingOrder);
    }
    if (!bigRun) {
        window.UrlBox()->setText(QStringLiteral("http://www.example.com/contact"));
    }
    return GrabWindowAfterDrawing(app, window, output);
}
