// Label: threaded
// The row menu's "Find Archived Copy 查找存档" against a loopback fake of the archive's
// availability service: only broken rows are asked about, each answer lands in its row, and
// Stop ends a question the service never answers.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/logic/command_ids.h"
#include "app/logic/zarvel_dlg.h"
#include "support/fake_link_probe.h"
#include "support/fake_main_window.h"
#include "support/http_test_server.h"

namespace zarvel {
namespace {

using namespace std::chrono_literals;
using testing::FakeLinkProbe;
using testing::FakeMainWindow;
using testing::HttpTestConnection;
using testing::HttpTestServer;

// Fills the table with rows 0 and 2 broken and row 1 fine, all selected, so the choice of rows to
// ask about is left to the command itself.
class ArchiveCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dlg = std::make_unique<CZarvelDlg>(view, std::make_unique<FakeLinkProbe>(), std::nullopt);
        for (const auto& [path, verdictClass] : {std::pair{"/gone", VerdictClass::Broken},
                                                 std::pair{"/fine", VerdictClass::Ok},
                                                 std::pair{"/lost", VerdictClass::Broken}}) {
            RowCells cells;
            // Cell 1 holds the link. Its path is what the fake service later uses to tell one row
            // from another.
            cells[1] = std::string("http://site.example") + path;
            const int row = dlg->Table().AppendRow(std::move(cells));
            RowRecord record;
            record.verdict.verdictClass = verdictClass;
            record.verdict.detail = verdictClass == VerdictClass::Ok ? "OK 正常" : "Not found 页面不存在";
            dlg->Table().SetRecord(row, std::move(record));
        }
        dlg->Table().SetAllSelected(true);
        // Directs the questions to the loopback server. This has to happen before a command runs,
        // or they would go to the endpoint set by default.
        dlg->SetArchiveEndpoint(archive.Url("/wayback/available"));
    }
    void TearDown() override
    {
        // The window is told of its end before the object is deleted, in the order a real window
        // would follow.
        dlg->OnDestroy();
        dlg.reset();
    }

    // The window and the server are declared before the dialog, so they are built first and
    // destroyed last. The dialog works with the window for its whole life.
    FakeMainWindow view;
    HttpTestServer archive;
    std::unique_ptr<CZarvelDlg> dlg;
};

TEST_F(ArchiveCommandTest, BrokenRowsGetTheArchivesAnswerInTheirRecordAndDetail)
{
    // The link being asked about is part of the request's target, so searching it for "gone" gives
    // row 0 a snapshot and row 2 an empty answer.
    archive.SetHandler([](HttpTestConnection& connection) {
        const bool known = connection.Request().Target().find("gone") != std::string::npos;
        connection.Send(std::string("HTTP/1.0 200 OK\r\n\r\n") +
                        (known ? R"({"archived_snapshots":{"closest":{"available":true,"status":"200",)"
                                 R"("url":"http://web.archive.org/web/2020/http://site.example/gone","timestamp":"20200304050607"}}})"
                               : R"({"archived_snapshots":{}})"));
    });
    dlg->OnCommand(command::kFindArchivedCopy);
    // The command only starts the work. Running the window until it is idle lets the answers reach
    // the table, with 60 seconds as the limit instead of hanging.
    ASSERT_TRUE(view.RunUntil([&] { return dlg->IsIdle(); }, 60s));

    const ResultsTable& table = dlg->Table();
    ASSERT_TRUE(table.Record(0).archived);
    EXPECT_EQ(table.Record(0).archived->url, "http://web.archive.org/web/2020/http://site.example/gone");
    // The copy is appended to the row's own Detail text, and its timestamp is split into date and
    // time: 20200304050607 becomes 2020-03-04 05:06:07.
    EXPECT_EQ(table.Cell(0, ResultColumn::Detail),
              "Not found 页面不存在 · Archived copy 存档: http://web.archive.org/web/2020/http://site.example/gone "
              "(2020-03-04 05:06:07)");
    EXPECT_EQ(table.Cell(1, ResultColumn::Detail), "OK 正常");  // not broken: not asked about
    // An answer without a snapshot leaves the record empty but is still noted in the Detail text,
    // so the user can tell it from a row never asked about.
    EXPECT_FALSE(table.Record(2).archived);
    EXPECT_EQ(table.Cell(2, ResultColumn::Detail), "Not found 页面不存在 · No archived copy 无存档");
    EXPECT_EQ(archive.Requests().size(), 2u);
    // One copy found for two questions. The fine row is not counted, although it was selected.
    EXPECT_EQ(view.StatusHistory().back(), "Archived copies found 找到存档: 1/2");
    EXPECT_TRUE(dlg->CommandControlsEnabled());
}

TEST_F(ArchiveCommandTest, StopEndsAQuestionTheServiceNeverAnswers)
{
    // Presses Stop on the window's thread while the question is open, then sends nothing until the
    // client hangs up. The run can become idle only if Stop really drops the connection.
    archive.SetHandler([&](HttpTestConnection& connection) {
        view.RunOnWindowThreadAndWait([&] { dlg->OnStopCheck(); });
        connection.WaitForClientToClose();
    });
    dlg->OnCommand(command::kFindArchivedCopy);
    ASSERT_TRUE(view.RunUntil([&] { return dlg->IsIdle(); }, 60s));
    EXPECT_EQ(archive.Requests().size(), 1u);  // the second row was not asked about
    EXPECT_FALSE(dlg->Table().Record(0).archived);
    // The text is unchanged: without an answer the row must not claim that there is no archived
    // copy.
    EXPECT_EQ(dlg->Table().Cell(0, ResultColumn::Detail), "Not found 页面不存在");
    EXPECT_TRUE(dlg->CommandControlsEnabled());

    // Nothing broken chosen: nothing asked, and the status line says so.
    dlg->Table().SetAllSelected(false);
    // Row 1 is the fine one, so something is selected but nothing of it is broken.
    dlg->Table().SetSelected(1, true);
    dlg->OnCommand(command::kFindArchivedCopy);
    // Checked without running the window first, since the command has to finish at once when there
    // is nothing to ask.
    EXPECT_TRUE(dlg->IsIdle());
    EXPECT_EQ(view.StatusHistory().back(), "No broken link chosen 未选中失效链接");
}

}  // namespace
}  // namespace zarvel
