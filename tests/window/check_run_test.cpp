// Label: threaded
// Check runs driven through CZarvelDlg's commands, with a scripted window and scripted probes.
// The test thread is the window thread: it runs the worker's window calls in RunUntil.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/logic/command_ids.h"
#include "app/logic/zarvel_dlg.h"
#include "probe/check_url_probe.h"
#include "table/results_table.h"
#include "sources/favorites.h"
#include "store/session_file.h"
#include "support/fake_link_probe.h"
#include "support/bookmark_fixtures.h"
#include "support/fake_main_window.h"
#include "support/http_test_server.h"
#include "support/scoped_temp_dir.h"

namespace zarvel {
namespace {

using testing::FakeLinkProbe;
using testing::FakeMainWindow;
using testing::ScopedTempDir;

// Gives each index a host of its own, so rows filled by AddRows do not share host results. The
// tests that hook the host probe of a given row need this: a row whose host was already probed for
// an earlier row would skip that probe.
std::string Url(int i)
{
    return "http://h" + std::to_string(i) + ".example/";
}

// Owns one dialog together with its scripted window and probe. Member order matters: dlg is
// declared last and so destroyed first, while the view it was built on is still alive. probe
// points into an object that dlg owns and is valid only as long as dlg is.
struct Harness {
    explicit Harness(std::optional<std::filesystem::path> session = std::nullopt)
    {
        auto fake = std::make_unique<FakeLinkProbe>();
        // The raw pointer has to be taken before the move, which leaves fake null.
        probe = fake.get();
        dlg = std::make_unique<CZarvelDlg>(view, std::move(fake), std::move(session));
    }

    ResultsTable& Table() { return dlg->Table(); }
    const std::string& Cell(int row, ResultColumn column) { return Table().Cell(row, column); }

    void AddRows(int count)
    {
        // The URL index comes from the row count, not from i, so in a table filled only by AddRows
        // row r holds Url(r), even after a second call.
        for (int i = 0; i < count; ++i)
            AddRow(Url(Table().RowCount()));
    }
    void AddRow(const std::string& url)
    {
        RowCells cells;
        // Ids start at 1: the first row of an empty table gets "1". Cells other than id and URL
        // stay empty, which the tests read as "not checked yet".
        cells[0] = std::to_string(Table().RowCount() + 1);
        cells[1] = url;
        Table().AppendRow(std::move(cells));
    }
    void SetResults(int row, const std::string& host, const std::string& code, const std::string& status,
                    const std::string& redirection = "")
    {
        Table().SetCell(row, ResultColumn::Host, host);
        Table().SetCell(row, ResultColumn::Code, code);
        Table().SetCell(row, ResultColumn::Status, status);
        Table().SetCell(row, ResultColumn::Redirection, redirection);
    }
    [[nodiscard]] bool RunToIdle()
    {
        // The 60 seconds are a ceiling for a run that hangs, not a waiting time: the call ends as
        // soon as the dialog is idle. Callers assert the result, because cells read while the
        // worker still runs would prove nothing.
        return view.RunUntil([&] { return dlg->IsIdle(); }, std::chrono::seconds(60));
    }
    // Runs `work` on the window thread from inside a probe, i.e. while that probe is going on.
    std::function<void()> DuringProbe(std::function<void()> work)
    {
        // The probe stays blocked until the work is done, so the command lands exactly between the
        // probe's start and its result. This needs the test thread to be inside RunUntil at that
        // time. The closure keeps this, so the harness must outlive the run.
        return [this, work = std::move(work)] { view.RunOnWindowThreadAndWait(work); };
    }

    FakeMainWindow view;
    FakeLinkProbe* probe = nullptr;
    std::unique_ptr<CZarvelDlg> dlg;
};

// The two questions of a recheck, selected rows only and keep checking, differ only in their text.
// No is the default button for both.
void ExpectTipsQuestion(const MessageBoxRequest& request, const std::string& text)
{
    EXPECT_EQ(request.text, text);
    EXPECT_EQ(request.caption, "Tips 提示");
    EXPECT_EQ(request.buttons, MessageBoxButtons::YesNoCancel);
    EXPECT_EQ(request.icon, MessageBoxIcon::Information);
    EXPECT_EQ(request.defaultButton, MessageBoxAnswer::No);
}

TEST(CheckRunTest, AddAndCheckOfAUrlInTheTableChecksThatRowOnly)
{
    Harness h;
    h.AddRow("http://a.example/x");
    h.AddRow("http://B.example/Y");
    h.SetResults(1, "异常", "500", "Internal Server Error");
    h.Table().SetSelected(0, true);
    // Differs from row 1 only in upper and lower case, so the command must find that row instead
    // of adding a third.
    h.view.SetUrlBoxText("http://b.example/y");

    h.dlg->OnAddAndCheck();
    // Before the worker gets the window thread:
    EXPECT_EQ(h.view.UrlBoxText(), "");
    EXPECT_FALSE(h.view.CommandControlsEnabled());
    EXPECT_EQ(h.Cell(1, ResultColumn::Code), "");
    EXPECT_EQ(h.Table().SelectedCount(), 0);
    ASSERT_TRUE(h.RunToIdle());

    ASSERT_EQ(h.Table().RowCount(), 2);
    EXPECT_EQ(h.Cell(1, ResultColumn::Url), "http://B.example/Y");
    EXPECT_EQ(h.Cell(1, ResultColumn::Host), "正常");
    EXPECT_EQ(h.Cell(1, ResultColumn::Code), "200");
    EXPECT_EQ(h.Cell(1, ResultColumn::Status), "OK");
    EXPECT_EQ(h.Cell(0, ResultColumn::Code), "");
    // The probe is asked with the text as typed, while the cell above keeps its old spelling.
    EXPECT_EQ(h.probe->StatusProbes(), std::vector<std::string>{"http://b.example/y"});
    EXPECT_EQ(h.view.StatusHistory(), (std::vector<std::string>{"Checking http://b.example/y ...", "OK"}));
    // The bar counts two steps for a row: one checked row gives 0 to 2, although the table holds
    // two rows.
    EXPECT_EQ(h.view.ProgressRanges(), (std::vector<std::pair<int, int>>{{0, 2}}));
    EXPECT_EQ(h.view.ProgressPosition(), 2);
    EXPECT_TRUE(h.view.CommandControlsEnabled());
    EXPECT_TRUE(h.dlg->IsRunFinished());
    EXPECT_EQ(h.dlg->ResumeRow(), 0);
}

TEST(CheckRunTest, AddAndCheckAppendsANewUrlAndRefusesAnEmptyBox)
{
    Harness h;
    h.AddRows(2);
    // The box is still empty here. The command must give up before it starts a run, which shows in
    // the controls never having been switched.
    h.dlg->OnAddAndCheck();
    ASSERT_EQ(h.view.Questions().size(), 1u);
    EXPECT_EQ(h.view.Questions()[0].text, "Please Enter URL 请输入网址");
    EXPECT_EQ(h.view.Questions()[0].caption, "Error 错误");
    EXPECT_EQ(h.view.Questions()[0].icon, MessageBoxIcon::Error);
    EXPECT_EQ(h.view.Questions()[0].buttons, MessageBoxButtons::Ok);
    EXPECT_TRUE(h.view.EnableCalls().empty());
    EXPECT_TRUE(h.dlg->IsIdle());

    h.view.SetUrlBoxText("http://new.example/");
    h.dlg->OnAddAndCheck();
    ASSERT_TRUE(h.RunToIdle());
    ASSERT_EQ(h.Table().RowCount(), 3);
    EXPECT_EQ(h.Cell(2, ResultColumn::Id), "3");
    EXPECT_EQ(h.Cell(2, ResultColumn::Url), "http://new.example/");
    EXPECT_EQ(h.probe->StatusProbes(), std::vector<std::string>{"http://new.example/"});
}

TEST(CheckRunTest, RecheckAfterAFinishedRunAsksNothingAndChecksEveryRow)
{
    Harness h;
    h.AddRows(3);
    // Fills every result cell, Redirection too, so that leftovers of an old run would show. Row 2
    // gets no new Redirection below, so its empty cell proves that the recheck cleared the old
    // value first.
    for (int r = 0; r < 3; ++r)
        h.SetResults(r, "异常", "404", "Not Found", "http://old/");
    h.probe->SetAnswer(Url(1), {true, 301, "http://moved.example/"});
    // With false as the first field the host counts as failed, and the third field must not reach
    // the table.
    h.probe->SetAnswer(Url(2), {false, -1, "ignored"});

    h.dlg->OnRecheck();
    ASSERT_TRUE(h.RunToIdle());

    // Nothing is selected and no run was stopped halfway, so there is no reason for either of the
    // two questions.
    EXPECT_TRUE(h.view.Questions().empty());
    EXPECT_EQ(h.probe->StatusProbes(), (std::vector<std::string>{Url(0), Url(1), Url(2)}));
    const std::vector<std::vector<std::string>> expected{
        {"正常", "200", "OK", ""},
        {"正常", "301", "Moved Permanently", "http://moved.example/"},
        {"异常", "-1", "连接失败", ""},  // no answer: Redirection is not written
    };
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ((std::vector<std::string>{h.Cell(r, ResultColumn::Host), h.Cell(r, ResultColumn::Code),
                                            h.Cell(r, ResultColumn::Status), h.Cell(r, ResultColumn::Redirection)}),
                  expected[static_cast<size_t>(r)]);
    }
    EXPECT_EQ(h.view.ProgressRanges(), (std::vector<std::pair<int, int>>{{0, 6}}));
    EXPECT_EQ(h.view.ProgressPosition(), 6);
    EXPECT_EQ(h.view.StatusHistory().back(), "OK");
}

TEST(CheckRunTest, StopDuringAProbeFinishesThatRowsHostAndKeepCheckingResumesThere)
{
    for (const MessageBoxAnswer answer : {MessageBoxAnswer::Yes, MessageBoxAnswer::No}) {
        SCOPED_TRACE(answer == MessageBoxAnswer::Yes ? "Yes" : "No");
        Harness h;
        h.AddRows(5);
        // By the time of row 2's status probe its host result is already in the table, so Stop
        // leaves Host filled and the other three cells empty. The probe itself still counts, which
        // makes three in all.
        h.probe->OnStatusProbe(Url(2), h.DuringProbe([&] { h.dlg->OnStopCheck(); }));
        h.dlg->OnRecheck();
        ASSERT_TRUE(h.RunToIdle());

        EXPECT_EQ(h.Cell(1, ResultColumn::Code), "200");
        EXPECT_EQ(h.Cell(2, ResultColumn::Host), "正常");
        for (const ResultColumn column : {ResultColumn::Code, ResultColumn::Status, ResultColumn::Redirection})
            EXPECT_EQ(h.Cell(2, column), "");
        EXPECT_EQ(h.Cell(3, ResultColumn::Host), "");
        EXPECT_EQ(h.probe->StatusProbes().size(), 3u);
        // Stop empties the status line and resets the bar at once; the run still ends with "OK".
        const std::vector<std::string>& status = h.view.StatusHistory();
        // Five entries: "Checking" for rows 0, 1 and 2, then the empty text from Stop, then "OK"
        // from the end of the run.
        ASSERT_EQ(status.size(), 5u);
        EXPECT_EQ(status[2], "Checking " + Url(2) + " ...");
        EXPECT_EQ(status[3], "");
        EXPECT_EQ(status[4], "OK");
        EXPECT_EQ(h.view.ProgressRanges().back(), (std::pair<int, int>{0, 0}));
        EXPECT_EQ(h.view.ProgressPosition(), 0);
        // The interrupted row is the one to resume at, not the row after it, because it has no
        // status result yet.
        EXPECT_EQ(h.dlg->ResumeRow(), 2);
        EXPECT_FALSE(h.dlg->IsRunFinished());

        h.view.AnswerNext(answer);
        // The probe's list grows across runs, so the first run's three entries are cut off before
        // the second run is compared.
        const size_t probesBefore = h.probe->StatusProbes().size();
        // This run passes Url(2) again and still has to reach the end, so the test relies on the
        // Stop hook firing once only.
        h.dlg->OnRecheck();
        ASSERT_TRUE(h.RunToIdle());
        ASSERT_EQ(h.view.Questions().size(), 1u);
        ExpectTipsQuestion(h.view.Questions()[0], "Keep Checking 继续扫描?");
        // Kept in a local vector because the begin and end used below must belong to the same
        // container.
        const std::vector<std::string> probes = h.probe->StatusProbes();
        const std::vector<std::string> secondRun(probes.begin() + static_cast<long>(probesBefore), probes.end());
        if (answer == MessageBoxAnswer::Yes)
            EXPECT_EQ(secondRun, (std::vector<std::string>{Url(2), Url(3), Url(4)}));
        else
            EXPECT_EQ(secondRun, (std::vector<std::string>{Url(0), Url(1), Url(2), Url(3), Url(4)}));
        EXPECT_EQ(h.Cell(4, ResultColumn::Code), "200");
        EXPECT_TRUE(h.dlg->IsRunFinished());
    }
}

TEST(CheckRunTest, SelectedOnlyRecheckChecksTheChosenRowsAndStopsAfterTheLast)
{
    Harness h;
    h.AddRows(8);
    for (int r = 0; r < 8; ++r)
        h.SetResults(r, "异常", "404", "Not Found");
    h.Table().SetSelected(2, true);
    h.Table().SetSelected(5, true);
    h.view.AnswerNext(MessageBoxAnswer::Yes);

    h.dlg->OnRecheck();
    // The clearing happens inside OnRecheck, before the worker's window calls run, and touches
    // only the chosen rows: row 3 keeps its 404.
    EXPECT_EQ(h.Cell(2, ResultColumn::Code), "");
    EXPECT_EQ(h.Cell(5, ResultColumn::Code), "");
    EXPECT_EQ(h.Cell(3, ResultColumn::Code), "404");
    ASSERT_TRUE(h.RunToIdle());

    ASSERT_EQ(h.view.Questions().size(), 1u);
    ExpectTipsQuestion(h.view.Questions()[0], "Only Checking Selected Item 只扫描选中的项?");
    EXPECT_EQ(h.probe->StatusProbes(), (std::vector<std::string>{Url(2), Url(5)}));
    // Two chosen rows at two steps each give 4; the eight rows of the table do not count.
    EXPECT_EQ(h.view.ProgressRanges(), (std::vector<std::pair<int, int>>{{0, 4}}));
    EXPECT_EQ(h.Cell(2, ResultColumn::Code), "200");
    EXPECT_EQ(h.Cell(5, ResultColumn::Code), "200");
    for (const int r : {0, 1, 3, 4, 6, 7})
        EXPECT_EQ(h.Cell(r, ResultColumn::Code), "404") << r;
    // One past the last chosen row, 5. The run ended before the end of the table, so it does not
    // count as finished and the resume row is not set back to 0.
    EXPECT_EQ(h.dlg->ResumeRow(), 6);
    EXPECT_FALSE(h.dlg->IsRunFinished());

    // Removing every row ends the selected-only mode.
    EXPECT_TRUE(h.dlg->IsSelectedOnly());
    // The answer has to be queued first, for the question RemoveAllRows puts before it empties the
    // table.
    h.view.AnswerNext(MessageBoxAnswer::Yes);
    h.dlg->RemoveAllRows();
    EXPECT_FALSE(h.dlg->IsSelectedOnly());
}

TEST(CheckRunTest, SelectedOnlyRunFromAnUnselectedStartRowChecksAllChosenRows)
{
    Harness h;
    h.AddRows(6);
    h.Table().SetSelected(2, true);
    h.Table().SetSelected(4, true);
    // Stopping the first run at row 2 leaves an unfinished run behind together with a selection,
    // the state in which a recheck has both questions to ask.
    h.probe->OnStatusProbe(Url(2), h.DuringProbe([&] { h.dlg->OnStopCheck(); }));
    h.dlg->OnRefreshSelected();
    ASSERT_TRUE(h.RunToIdle());
    ASSERT_EQ(h.dlg->ResumeRow(), 2);
    ASSERT_FALSE(h.dlg->IsRunFinished());

    // Answers are used up in the order they are queued, so these two lines must follow the order
    // of the questions: selected rows first, then keep checking.
    h.view.AnswerNext(MessageBoxAnswer::Yes);  // only the selected rows
    h.view.AnswerNext(MessageBoxAnswer::No);   // do not keep checking: start at row 0
    h.dlg->OnRecheck();
    ASSERT_TRUE(h.RunToIdle());
    ASSERT_EQ(h.view.Questions().size(), 2u);
    const std::vector<std::string> probes = h.probe->StatusProbes();
    // Skips the single probe of the stopped run. The new run starts at row 0, which is not
    // selected, and must move on to row 2 instead of ending there.
    EXPECT_EQ(std::vector<std::string>(probes.begin() + 1, probes.end()), (std::vector<std::string>{Url(2), Url(4)}));
    EXPECT_EQ(h.view.ProgressRanges().back(), (std::pair<int, int>{0, 4}));
    EXPECT_EQ(h.dlg->ResumeRow(), 5);
    EXPECT_FALSE(h.dlg->IsRunFinished());
}

TEST(CheckRunTest, RefreshAndRecheckWithNothingToDo)
{
    {
        SCOPED_TRACE("empty table");
        Harness h;
        // With no rows both commands return at once: no question, no switching of the controls, no
        // worker.
        h.dlg->OnRecheck();
        h.dlg->OnRefreshSelected();
        EXPECT_TRUE(h.view.Questions().empty());
        EXPECT_TRUE(h.view.EnableCalls().empty());
        EXPECT_TRUE(h.dlg->IsIdle());
    }
    {
        SCOPED_TRACE("refresh selected with no row selected");
        Harness h;
        h.AddRows(3);
        h.SetResults(1, "异常", "404", "Not Found");
        // Unlike the empty table, this ends with "OK" on the status line, yet it probes nothing,
        // clears nothing and does not count as finished.
        h.dlg->OnRefreshSelected();
        ASSERT_TRUE(h.RunToIdle());
        EXPECT_TRUE(h.probe->StatusProbes().empty());
        EXPECT_TRUE(h.view.Questions().empty());
        EXPECT_EQ(h.Cell(1, ResultColumn::Code), "404");
        EXPECT_EQ(h.view.StatusText(), "OK");
        EXPECT_FALSE(h.dlg->IsRunFinished());
        EXPECT_TRUE(h.view.CommandControlsEnabled());
    }
}

TEST(CheckRunTest, HostResultsAreReusedFromTheFirstEarlierRowOfTheSameHost)
{
    Harness h;
    // Rows 0, 1 and 3 share one host, since case, path, query and a missing scheme make no
    // difference. Row 2 stands alone, so four rows need two host probes.
    h.AddRow("http://Srv.Example/a");
    h.AddRow("http://srv.example/b?x");
    h.AddRow("http://other.example/");
    h.AddRow("srv.example/c");
    // Only row 0's URL gets the failed answer. Rows 1 and 3 would do well if probed, so their "异常"
    // can only come from row 0.
    h.probe->SetAnswer("http://Srv.Example/a", {false, 200, ""});
    h.dlg->OnRecheck();
    ASSERT_TRUE(h.RunToIdle());
    EXPECT_EQ(h.probe->HostProbes(), (std::vector<std::string>{"http://Srv.Example/a", "http://other.example/"}));
    EXPECT_EQ(h.Cell(1, ResultColumn::Host), "异常");
    EXPECT_EQ(h.Cell(3, ResultColumn::Host), "异常");

    // A later one-row run reuses the result an earlier run left in row 0.
    h.view.SetMenuChoice(command::kRefreshCurrent);
    EXPECT_EQ(h.dlg->ShowContextMenu(3), 0);
    ASSERT_TRUE(h.RunToIdle());
    EXPECT_EQ(h.probe->HostProbes().size(), 2u);
    EXPECT_EQ(h.Cell(3, ResultColumn::Host), "异常");
    EXPECT_EQ(h.probe->StatusProbes().back(), "srv.example/c");

    // The first earlier row decides: without a result there, the host is probed.
    h.Table().SetCell(0, ResultColumn::Host, "");
    EXPECT_EQ(h.dlg->ShowContextMenu(3), 0);
    ASSERT_TRUE(h.RunToIdle());
    EXPECT_EQ(h.probe->HostProbes().back(), "srv.example/c");
    EXPECT_EQ(h.Cell(3, ResultColumn::Host), "正常");
}

TEST(CheckRunTest, StopPressedWhileIdleDoesNotStopTheNextRun)
{
    Harness h;
    h.AddRows(3);
    // Stop resets the status line and the bar even when idle, but it must not leave a stop request
    // behind for the run that follows.
    h.dlg->OnStopCheck();
    EXPECT_EQ(h.view.StatusText(), "");
    EXPECT_EQ(h.view.ProgressRanges().back(), (std::pair<int, int>{0, 0}));
    h.dlg->OnRecheck();
    ASSERT_TRUE(h.RunToIdle());
    EXPECT_EQ(h.probe->StatusProbes().size(), 3u);
    EXPECT_TRUE(h.dlg->IsRunFinished());
}

// Stop pressed during each probe of each row: the run always ends cleanly at that row.
TEST(CheckRunTest, StopAtEveryPointOfARun)
{
    for (int row = 0; row < 3; ++row) {
        for (const bool duringHostProbe : {true, false}) {
            SCOPED_TRACE("row " + std::to_string(row) + (duringHostProbe ? " host probe" : " status probe"));
            Harness h;
            h.AddRows(3);
            auto stop = h.DuringProbe([&] { h.dlg->OnStopCheck(); });
            if (duringHostProbe)
                h.probe->OnHostProbe(Url(row), stop);
            else
                h.probe->OnStatusProbe(Url(row), stop);
            h.dlg->OnRecheck();
            ASSERT_TRUE(h.RunToIdle());
            // Also holds for Stop during the host probe: the row's status probe still goes out and
            // only its result is dropped. For row 1 that makes two status probes either way.
            EXPECT_EQ(h.probe->StatusProbes().size(), static_cast<size_t>(row + 1));
            EXPECT_EQ(h.Cell(row, ResultColumn::Host), "正常");
            EXPECT_EQ(h.Cell(row, ResultColumn::Code), "");
            EXPECT_EQ(h.dlg->ResumeRow(), row);
            EXPECT_FALSE(h.dlg->IsRunFinished());
            EXPECT_EQ(h.view.StatusText(), "OK");
            EXPECT_TRUE(h.view.CommandControlsEnabled());
        }
    }
}

// Exit during each probe: the probe is cancelled at once (its result is not written), the
// session is saved with what the table holds, and the window closes once.
TEST(CheckRunTest, ExitAtEveryPointOfARunCancelsSavesAndCloses)
{
    for (int row = 0; row < 3; ++row) {
        for (const bool duringHostProbe : {true, false}) {
            SCOPED_TRACE("row " + std::to_string(row) + (duringHostProbe ? " host probe" : " status probe"));
            // Declared before the harness, so the folder outlives the dialog that saves into it.
            ScopedTempDir folder;
            const auto session = folder.Path() / "QANT.ini";
            Harness h(session);
            h.AddRows(3);
            auto exit = h.DuringProbe([&] { h.dlg->OnExit(); });
            if (duringHostProbe) {
                h.probe->OnHostProbe(Url(row), exit);
            } else {
                h.probe->OnStatusProbe(Url(row), exit);
                // This probe does not return by itself, so the window can close only if the exit
                // really cancels it.
                h.probe->HoldStatusUntilCancelled(Url(row));  // a slow server
            }
            h.dlg->OnRecheck();
            // Waits for the close, not for idleness. OnExit merely begins the exit here, since the
            // worker is still inside the probe that called it; the worker must be gone by the time
            // the window closes.
            ASSERT_TRUE(h.view.RunUntil([&] { return h.view.IsClosed(); }, std::chrono::seconds(60)));

            EXPECT_EQ(h.view.CloseCalls(), 1);
            EXPECT_TRUE(h.dlg->IsIdle());
            EXPECT_EQ(h.Cell(row, ResultColumn::Host), duringHostProbe ? "" : "正常");
            EXPECT_EQ(h.Cell(row, ResultColumn::Code), "");
            // Exit differs from Stop here: after a cancelled host probe no status probe is
            // started, so row 1 gives one status probe in that case and two in the other.
            EXPECT_EQ(h.probe->StatusProbes().size(), static_cast<size_t>(duringHostProbe ? row : row + 1));

            ResultsTable saved;
            ASSERT_TRUE(LoadSession(saved, session));
            ASSERT_EQ(saved.RowCount(), 3);
            // Row 0 has its answer only if the run got past it, so the saved file must show "200"
            // for the exits at rows 1 and 2 and nothing for row 0.
            EXPECT_EQ(saved.Cell(0, ResultColumn::Code), row > 0 ? "200" : "");
            h.dlg->OnDestroy();  // the window's destruction does not save again or close twice
            EXPECT_EQ(h.view.CloseCalls(), 1);
        }
    }
}

// With the network probes: a server that never answers holds the status probe until exit
// cancels it; the row gets no result and the window closes.
TEST(CheckRunTest, ExitEndsANetworkProbeInProgress)
{
    FakeMainWindow view;
    CZarvelDlg dlg(view, std::make_unique<CCheckUrlProbe>(), std::nullopt);
    testing::HttpTestServer server;
    std::atomic<bool> requested{false};
    server.SetHandler([&](testing::HttpTestConnection& connection) {
        // Runs on the server's side, hence the atomic. The flag is set before the wake-up, because
        // a window thread woken earlier could find it false and go back to waiting.
        requested = true;
        view.Wake();
        // Holds the connection open without answering until the client drops it, which is what the
        // cancelled probe does.
        connection.WaitForClientToClose();
    });
    BookmarkEntry entry;
    entry.url = server.Url("/silent");
    dlg.OnAddLink(&entry);
    dlg.StartCheckAfterImport();
    ASSERT_TRUE(view.RunUntil([&] { return requested.load(); }, std::chrono::seconds(60)));
    dlg.OnExit();
    ASSERT_TRUE(view.RunUntil([&] { return view.IsClosed(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(dlg.IsIdle());
    // The host result was written before the status request went out, so it survives the exit,
    // while the cancelled status probe leaves Code empty.
    EXPECT_EQ(dlg.Table().Cell(0, ResultColumn::Host), "正常");
    EXPECT_EQ(dlg.Table().Cell(0, ResultColumn::Code), "");
}

TEST(CheckRunTest, DestroyWhileTheWorkerWaitsForTheWindowThreadDoesNotHang)
{
    ScopedTempDir folder;
    const auto session = folder.Path() / "QANT.ini";
    Harness h(session);
    h.AddRows(3);
    std::atomic<bool> probing{false};
    // Only signals and returns, unlike the DuringProbe hooks, so the worker runs on towards its
    // next window call while the test thread leaves RunUntil.
    h.probe->OnStatusProbe(Url(1), [&] {
        probing = true;
        h.view.Wake();
    });
    h.dlg->OnRecheck();
    ASSERT_TRUE(h.view.RunUntil([&] { return probing.load(); }, std::chrono::seconds(60)));
    // The worker is about to ask the window thread to write row 1, or already waits for it.
    h.dlg->OnDestroy();
    // Holds without another RunUntil, so OnDestroy itself sees the worker out. The worker's
    // pending window call must not need the window thread to serve it in the usual way, or each
    // would wait for the other.
    EXPECT_TRUE(h.dlg->IsIdle());
    ResultsTable saved;
    ASSERT_TRUE(LoadSession(saved, session));
    EXPECT_EQ(saved.RowCount(), 3);
}

TEST(CheckRunTest, CommandsDuringARunChangeNothing)
{
    Harness h;
    h.AddRows(3);
    h.Table().SetSelected(0, true);
    h.view.AnswerNext(MessageBoxAnswer::No);  // check all rows, not only the selected one
    // Each command is one that would start a run, add a row or empty the table if the dialog were
    // idle. No answers are queued for them, since none may get as far as asking.
    h.probe->OnStatusProbe(Url(1), h.DuringProbe([&] {
        h.dlg->OnRecheck();
        h.dlg->OnRefreshSelected();
        h.dlg->OnRefreshCurrent();
        h.view.SetUrlBoxText("http://new.example/");
        h.dlg->OnAddAndCheck();
        h.dlg->StartCheckAfterImport();
        h.dlg->ClearResults();
        EXPECT_EQ(h.dlg->ShowContextMenu(0), 0);
        EXPECT_FALSE(h.dlg->StartWorker([] {}));
    }));
    h.dlg->OnRecheck();
    ASSERT_TRUE(h.RunToIdle());
    // The one question is that of the OnRecheck below the hook, answered No; the nested commands
    // add none.
    EXPECT_EQ(h.view.Questions().size(), 1u);
    EXPECT_EQ(h.view.MenusShown(), 0);
    EXPECT_EQ(h.Table().RowCount(), 3);
    EXPECT_EQ(h.probe->StatusProbes(), (std::vector<std::string>{Url(0), Url(1), Url(2)}));
    EXPECT_EQ(h.Cell(2, ResultColumn::Code), "200");
}

TEST(CheckRunTest, ContinuingARunWhoseRowsWereRemovedChecksNothingAndFinishes)
{
    Harness h;
    h.AddRows(5);
    h.probe->OnStatusProbe(Url(3), h.DuringProbe([&] { h.dlg->OnStopCheck(); }));
    h.dlg->OnRecheck();
    ASSERT_TRUE(h.RunToIdle());
    ASSERT_EQ(h.dlg->ResumeRow(), 3);

    // The resume row stays 3 while the table shrinks to a single new row, so the continued run
    // starts behind the last row.
    h.dlg->ClearResults();  // keeps the resume row
    h.AddRow("http://left.example/");
    h.view.AnswerNext(MessageBoxAnswer::Yes);
    h.dlg->OnRecheck();
    ASSERT_TRUE(h.RunToIdle());
    // These four belong to the first run, rows 0 to 3. The new row is not checked, and the empty
    // run still counts as finished and sets the resume row back to 0.
    EXPECT_EQ(h.probe->StatusProbes().size(), 4u);
    EXPECT_EQ(h.view.ProgressRanges().back(), (std::pair<int, int>{0, 0}));
    EXPECT_EQ(h.view.StatusText(), "OK");
    EXPECT_TRUE(h.dlg->IsRunFinished());
    EXPECT_EQ(h.dlg->ResumeRow(), 0);
}

BookmarkEntry Entry(const std::string& url, const std::string& title = "", const std::string& source = "")
{
    BookmarkEntry entry;
    entry.url = url;
    entry.title = title;
    entry.source = source;
    return entry;
}

// An import worker: hands links over from its own thread, then as its last act enables the
// controls, ends, and starts the check of what it added.
TEST(CheckRunTest, LinksAddedFromAWorkerThreadLandOnTheWindowThreadAndGetChecked)
{
    Harness h;
    h.dlg->EnableCommandControls(false);
    ASSERT_TRUE(h.dlg->StartWorker([&] {
        // Two of the four become rows: the ftp link is no web link, and the third repeats the
        // first in other letter case. Ids count the rows added, so the last link gets "2".
        const std::vector<BookmarkEntry> entries{Entry("http://a.example/", "A", "Chrome"), Entry("ftp://b.example/"),
                                                 Entry("HTTP://A.EXAMPLE/"), Entry("https://c.example/")};
        for (const BookmarkEntry& entry : entries)
            h.dlg->OnAddLink(&entry);
        (void)h.dlg->CallOnWindowThread([&] {
            h.dlg->EnableCommandControls(true);
            // Has to come before the check starts: StartWorker refuses while a worker is
            // registered, and the check needs one of its own.
            h.dlg->WorkerFinished();
            h.dlg->StartCheckAfterImport();
        });
    }));
    // The import cannot be over yet, because its last step waits for this thread, which has not
    // entered RunUntil.
    EXPECT_FALSE(h.dlg->StartWorker([] {}));
    // Asks for both probes as well as idleness, so an idle moment without a completed check cannot
    // end the wait.
    ASSERT_TRUE(h.view.RunUntil([&] { return h.dlg->IsIdle() && h.probe->StatusProbes().size() == 2; },
                                std::chrono::seconds(60)));
    ASSERT_TRUE(h.RunToIdle());

    ASSERT_EQ(h.Table().RowCount(), 2);
    // Cell order is id, URL, host, code, status, redirection, title, referer; the entry's source
    // lands in the last one.
    EXPECT_EQ(h.Table().RowText(0), (RowCells{"1", "http://a.example/", "正常", "200", "OK", "", "A", "Chrome"}));
    EXPECT_EQ(h.Table().RowText(1), (RowCells{"2", "https://c.example/", "正常", "200", "OK", "", "", ""}));
}

// Plays a browser's reader with a fixed list, handed over in order. It returns true even if no
// entry is a usable link, so the caller has to tell that case from the links themselves.
class ListReader final : public CFavorites {
public:
    explicit ListReader(std::vector<BookmarkEntry> entries) : m_entries(std::move(entries)) {}
    bool GetFavorites(AddLinkTarget* target) override
    {
        for (const BookmarkEntry& entry : m_entries)
            if (target != nullptr)
                target->OnAddLink(&entry);
        return true;
    }

private:
    std::vector<BookmarkEntry> m_entries;
};

TEST(CheckRunTest, BookmarkCommandReplacesTheTableAndChecksWhatCame)
{
    {
        SCOPED_TRACE("a browser with bookmarks");
        Harness h;
        h.AddRows(4);
        ListReader reader({Entry("http://x.example/", "X", "firefox"), Entry("mailto:a@b"), Entry("http://y.example/")});
        // The four old rows go and the mail link is left out, so the second web link gets id 2.
        h.dlg->RunBookmarkCommand(reader, "Firefox");
        ASSERT_TRUE(h.RunToIdle());
        ASSERT_EQ(h.Table().RowCount(), 2);
        EXPECT_EQ(h.Cell(0, ResultColumn::Referer), "firefox");
        EXPECT_EQ(h.Cell(1, ResultColumn::Id), "2");
        EXPECT_EQ(h.probe->StatusProbes(), (std::vector<std::string>{"http://x.example/", "http://y.example/"}));
    }
    {
        SCOPED_TRACE("a browser without web links");
        Harness h;
        h.AddRows(4);
        ListReader reader({Entry("mailto:a@b")});
        h.dlg->RunBookmarkCommand(reader, "Firefox");
        // The old rows may be dropped only once there is a web link to replace them, so here
        // neither the table nor the controls change.
        EXPECT_EQ(h.Table().RowCount(), 4) << "the table stays";
        EXPECT_TRUE(h.view.EnableCalls().empty());
        EXPECT_TRUE(h.dlg->IsIdle());
    }
}

// The import menu's bookmark commands run the browser's reader on the window thread.
TEST(CheckRunTest, ChromeCommandImportsTheChromeBookmarksAndChecksThem)
{
    // Must exist before the command runs, because the reader looks for the bookmarks file below
    // this home folder. The path is the one Chrome uses on Linux for its default profile.
    testing::ScopedBookmarkHome home;
    testing::WriteFile(home.home() / ".config" / "google-chrome" / "Default" / "Bookmarks", R"({
   "roots": {
      "bookmark_bar": {
         "children": [ {
            "name": "First",
            "type": "url",
            "url": "http://first.example/"
         }, {
            "name": "Second",
            "type": "url",
            "url": "https://second.example/"
         } ]
      }
   }
}
)");
    Harness h;
    h.AddRows(3);
    h.dlg->OnCommand(command::kImportChromeFavorites);
    ASSERT_TRUE(h.RunToIdle());
    ASSERT_EQ(h.Table().RowCount(), 2);
    // The title comes from the bookmark's "name", and "Chrome" is the source that the reader fills
    // in.
    EXPECT_EQ(h.Table().RowText(0), (RowCells{"1", "http://first.example/", "正常", "200", "OK", "", "First", "Chrome"}));
    EXPECT_EQ(h.Cell(1, ResultColumn::Title), "Second");
    EXPECT_EQ(h.probe->StatusProbes(), (std::vector<std::string>{"http://first.example/", "https://second.example/"}));
}

}  // namespace
}  // namespace zarvel
