// Measures the window with a large table and the exit in the middle of a probe:
//   QT_QPA_PLATFORM=offscreen gui_figures [ROWS [handover]]
// Prints per-row costs of filling the list in the three ways rows arrive (a session load, rows
// appended on the window thread, links handed over by an import worker one by one), of
// selecting and inverting every row, of one repaint of the list, and the time from pressing
// Exit to the window closing while a probe waits for a server that never answers.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "app/logic/headless_view.h"
#include "app/logic/zarvel_dlg.h"
#include "app/main_window.h"
#include "app/results_list_view.h"
#include "probe/check_url_probe.h"
#include "probe/host_probe_settings.h"
#include "store/session_file.h"
#include "support/fake_link_probe.h"
#include "support/http_test_server.h"
#include "support/scoped_temp_dir.h"

namespace {

using zarvel::MainWindow;
using zarvel::ResultsTable;
using zarvel::RowCells;

RowCells MakeRow(int index)
{
    RowCells cells;
    cells[0] = std::to_string(index + 1);
    cells[1] = "http://host" + std::to_string(index % 997) + ".example/page/" + std::to_string(index);
    cells[2] = "正常";
    cells[3] = "200";
    cells[4] = "OK";
    cells[6] = "书签 " + std::to_string(index);
    return cells;
}

double MicrosPerRow(qint64 nanoseconds, int rows)
{
    return static_cast<double>(nanoseconds) / 1000.0 / rows;
}

std::unique_ptr<MainWindow> ShownWindow(const std::optional<std::filesystem::path>& session)
{
    auto window = std::make_unique<MainWindow>(std::make_unique<zarvel::testing::FakeLinkProbe>(), session);
    window->show();
    (void)QTest::qWaitForWindowExposed(window.get());
    return window;
}

void Report(const char* what, qint64 nanoseconds, int rows)
{
    std::printf("%-46s %9.1f ms  %7.2f us/row\n", what, static_cast<double>(nanoseconds) / 1e6,
                MicrosPerRow(nanoseconds, rows));
}

}  // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    zarvel::testing::ScopedTempDir dir;
    QElapsedTimer timer;
    const bool handoverOnly = argc > 2 && std::string(argv[2]) == "handover";
    std::printf("rows: %d\n", rows);

    // A session file of `rows` rows, loaded by a new window.
    if (!handoverOnly) {
        ResultsTable table;
        for (int i = 0; i < rows; ++i) {
            table.AppendRow(MakeRow(i));
        }
        (void)zarvel::SaveSession(table, dir.Path() / "QANT.ini");
        timer.start();
        auto window = ShownWindow(dir.Path() / "QANT.ini");
        QApplication::processEvents();
        Report("window start with the session loaded", timer.nsecsElapsed(), rows);

        QTableView* list = window->ResultsList();
        timer.start();
        list->scrollToBottom();
        list->viewport()->repaint();
        Report("scroll to the end and repaint (per row)", timer.nsecsElapsed(), rows);

        timer.start();
        window->Logic().SelectAllRows();
        QApplication::processEvents();
        Report("select all rows", timer.nsecsElapsed(), rows);
        timer.start();
        window->Logic().InvertSelection();
        QApplication::processEvents();
        Report("invert the selection", timer.nsecsElapsed(), rows);
        // The worst case for the list's selection: every other row.
        window->Logic().Table().SetAllSelected(false);
        for (int i = 0; i < rows; i += 2) {
            window->Logic().Table().SetSelected(i, true);
        }
        QApplication::processEvents();
        timer.start();
        window->Logic().InvertSelection();
        QApplication::processEvents();
        list->viewport()->repaint();
        Report("invert every other row, then repaint", timer.nsecsElapsed(), rows);
        timer.start();
        list->selectAll();
        QApplication::processEvents();
        Report("user selects all (Ctrl+A)", timer.nsecsElapsed(), rows);
        timer.start();
        list->clearSelection();
        QApplication::processEvents();
        Report("user clears the selection", timer.nsecsElapsed(), rows);
        window.reset();  // saves the session again
    }

    // Rows appended one by one on the window thread, the list shown.
    if (!handoverOnly) {
        auto window = ShownWindow(std::nullopt);
        timer.start();
        for (int i = 0; i < rows; ++i) {
            window->Logic().Table().AppendRow(MakeRow(i));
        }
        QApplication::processEvents();
        Report("append rows one by one (window thread)", timer.nsecsElapsed(), rows);
    }

    // Links handed over one by one by a worker, as the imports do: each is a round trip to the
    // window thread. Shown, the list may repaint between two links; hidden, it does not.
    for (const bool shown : {true, false}) {
        if (handoverOnly && !shown) {
            break;
        }
        auto window = ShownWindow(std::nullopt);
        if (!shown) {
            window->hide();
        }
        zarvel::CZarvelDlg& logic = window->Logic();
        std::atomic<bool> done{false};
        timer.start();
        std::thread worker([&] {
            for (int i = 0; i < rows; ++i) {
                const RowCells cells = MakeRow(i);
                const zarvel::BookmarkEntry entry{cells[6], cells[1], "figures", ""};
                logic.OnAddLink(&entry);
            }
            done = true;
        });
        while (!done) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        worker.join();
        QApplication::processEvents();
        Report(shown ? "links handed over by a worker, list shown" : "links handed over by a worker, list hidden",
               timer.nsecsElapsed(), rows);
    }

    if (handoverOnly) {
        return 0;
    }
    // The same hand-over without a window, for comparison: what the round trips cost alone.
    {
        zarvel::HeadlessView view;
        zarvel::CZarvelDlg logic(view, std::make_unique<zarvel::testing::FakeLinkProbe>(), std::nullopt);
        std::atomic<bool> done{false};
        timer.start();
        std::thread worker([&] {
            for (int i = 0; i < rows; ++i) {
                const RowCells cells = MakeRow(i);
                const zarvel::BookmarkEntry entry{cells[6], cells[1], "figures", ""};
                logic.OnAddLink(&entry);
            }
            done = true;
            view.Wake();
        });
        (void)view.RunUntil([&] { return done.load(); });
        worker.join();
        Report("the same without a window (HeadlessView)", timer.nsecsElapsed(), rows);
    }

    // Exit while a real probe waits for a server that never answers.
    {
        zarvel::HostProbeSettings settings;
        settings.systemResolver = [](const std::string& name) {
            return name == "127.0.0.1" ? zarvel::ResolveWithSystemResolver(name, std::chrono::seconds(1), nullptr)
                                       : zarvel::ResolveResult{};
        };
        const zarvel::ScopedHostProbeSettings scoped(std::move(settings));
        zarvel::testing::HttpTestServer server;
        server.SetHandler([](zarvel::testing::HttpTestConnection& connection) { connection.WaitForClientToClose(); });
        const int attempts = 10;
        qint64 worst = 0;
        qint64 total = 0;
        for (int attempt = 0; attempt < attempts; ++attempt) {
            MainWindow window(std::make_unique<zarvel::CCheckUrlProbe>(), std::nullopt);
            window.show();
            (void)QTest::qWaitForWindowExposed(&window);
            window.UrlBox()->setText(QString::fromStdString(server.Url("/silent/" + std::to_string(attempt))));
            window.findChild<QPushButton*>(QStringLiteral("addButton"))->click();
            const size_t before = server.ConnectionCount();
            while (server.ConnectionCount() == before) {
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            QTest::qWait(100);  // well inside the probe
            timer.start();
            window.findChild<QPushButton*>(QStringLiteral("exitButton"))->click();
            while (window.isVisible()) {
                QApplication::processEvents(QEventLoop::AllEvents, 1);
            }
            const qint64 elapsed = timer.nsecsElapsed();
            worst = std::max(worst, elapsed);
            total += elapsed;
        }
        std::printf("exit mid-probe to window closed: mean %.1f ms, worst %.1f ms (%d runs)\n",
                    static_cast<double>(total) / attempts / 1e6, static_cast<double>(worst) / 1e6, attempts);
    }
    return 0;
}
