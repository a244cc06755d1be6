// Label: threaded
// Which rows need no new request, and the window's "Check Failed or Old Links" run that checks
// only the others.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/logic/command_ids.h"
#include "app/logic/zarvel_dlg.h"
#include "support/fake_link_probe.h"
#include "support/fake_main_window.h"
#include "table/fresh_rows.h"
#include "table/results_table.h"

namespace zarvel {
namespace {

using namespace std::chrono_literals;

// A fixed present, so ages at the very edge of the limit can be tested to the second.
constexpr CheckTime kNow = 1'800'000'000;

// Both ages are seconds before kNow, and a negative one lies in the future. Without okAgo the
// record has no time of a good check. Only Broken and Transient get a fail streak; Blocked does
// not count as failing here.
RowRecord CheckedRecord(VerdictClass verdictClass, CheckTime checkedAgo, std::optional<CheckTime> okAgo)
{
    RowRecord record;
    record.verdict.verdictClass = verdictClass;
    record.history.checks = 2;
    record.history.firstChecked = kNow - 100'000;
    record.history.lastChecked = kNow - checkedAgo;
    if (okAgo)
        record.history.lastOk = kNow - *okAgo;
    if (verdictClass == VerdictClass::Broken || verdictClass == VerdictClass::Transient) {
        record.history.failStreak = 1;
        record.history.failingSince = kNow - checkedAgo;
    }
    return record;
}

TEST(FreshRows, OnlyALinkWhoseLastCheckWasGoodWithinTheAgeIsFresh)
{
    struct Case {
        const char* name;
        RowRecord record;
        bool fresh;
    };
    // Times 60 seconds after kNow, as after a clock was set back. Such an age is below the limit
    // but must not pass as fresh.
    RowRecord clockWentBack = CheckedRecord(VerdictClass::Ok, -60, -60);
    RowRecord neverChecked;
    // Fresh takes three things: class Ok or Redirect, a last good check that is also the last
    // check, and an age up to and including the limit. At 12 h that is 43,200 seconds, so 43,200
    // passes and 43,201 does not.
    const Case cases[] = {
        {"OK 1 h ago", CheckedRecord(VerdictClass::Ok, 3600, 3600), true},
        {"OK exactly 12 h ago", CheckedRecord(VerdictClass::Ok, 12 * 3600, 12 * 3600), true},
        {"OK 12 h and 1 s ago", CheckedRecord(VerdictClass::Ok, 12 * 3600 + 1, 12 * 3600 + 1), false},
        {"redirect 1 h ago", CheckedRecord(VerdictClass::Redirect, 3600, 3600), true},
        {"broken now, OK before", CheckedRecord(VerdictClass::Broken, 60, 7200), false},
        {"transient now, OK before", CheckedRecord(VerdictClass::Transient, 60, 7200), false},
        {"blocked after an OK check", CheckedRecord(VerdictClass::Blocked, 60, 7200), false},
        {"OK class but the last check came later", CheckedRecord(VerdictClass::Ok, 60, 7200), false},
        {"OK without a time", CheckedRecord(VerdictClass::Ok, 60, std::nullopt), false},
        {"OK in the future", clockWentBack, false},
        {"never checked", neverChecked, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsFreshOk(c.record, kNow, 12h), c.fresh);
    }
}

TEST(FreshRows, StaleRowsAreEveryRowButTheFreshOnesWithResults)
{
    ResultsTable table;
    for (int i = 0; i < 4; ++i)
        table.AppendRow(RowCells{std::to_string(i + 1), "http://h" + std::to_string(i) + ".example/"});
    // Row 2 gets no code, so it counts as stale although its record alone would be fresh.
    for (int row : {0, 1, 3})
        table.SetCell(row, ResultColumn::Code, "200");
    table.SetRecord(0, CheckedRecord(VerdictClass::Ok, 60, 60));
    table.SetRecord(1, CheckedRecord(VerdictClass::Broken, 60, std::nullopt));
    table.SetRecord(2, CheckedRecord(VerdictClass::Ok, 60, 60));  // its cells were cleared
    table.SetRecord(3, CheckedRecord(VerdictClass::Ok, 48 * 3600, 48 * 3600));
    EXPECT_EQ(StaleRows(table, kNow, 1h), (std::vector<int>{1, 2, 3}));
    // With an age limit this large row 3's 48 hours no longer matter. What remains is the failed
    // row 1 and row 2 without results.
    EXPECT_EQ(StaleRows(table, kNow, std::chrono::seconds::max()), (std::vector<int>{1, 2}));
}

// 6,000 bookmarks of which 300 failed: the window's command asks the 300 again and no other.
TEST(FreshRows, TheWindowChecksOnlyTheFailedAndTheOldRows)
{
    testing::FakeMainWindow view;
    auto fake = std::make_unique<testing::FakeLinkProbe>();
    testing::FakeLinkProbe& probe = *fake;
    CZarvelDlg dlg(view, std::move(fake), std::nullopt);
    dlg.SetCheckRunLimits({8, 4, false});
    ResultsTable& table = dlg.Table();
    // The command reads the clock itself, so a fixed time will not do here. Ages of one minute and
    // three hours keep well clear of the one-hour limit, however slow the test runs.
    const CheckTime now = CheckTimeNow();
    std::vector<std::string> expected;
    for (int row = 0; row < 6000; ++row) {
        // The 6,000 rows share 97 hosts, about 62 rows each, while the row number in the path
        // keeps each URL unique.
        const std::string url = "http://h" + std::to_string(row % 97) + ".example/" + std::to_string(row);
        RowCells cells{std::to_string(row + 1), url, "正常", "200", "OK"};
        // Hits rows 7, 27 and so on up to 5987, which is 300 rows. Row 11 is not among them, so
        // the old row makes 301.
        const bool failed = row % 20 == 7;
        const bool old = row == 11;
        if (failed) {
            cells[ColumnIndex(ResultColumn::Code)] = "404";
            cells[ColumnIndex(ResultColumn::Status)] = "Not Found";
        }
        table.AppendRow(cells);
        RowRecord record;
        record.verdict.verdictClass = failed ? VerdictClass::Broken : VerdictClass::Ok;
        record.history.checks = 1;
        record.history.firstChecked = record.history.lastChecked = now - (old ? 3 * 3600 : 60);
        // A good row needs lastOk equal to lastChecked to count as fresh; a failed one keeps no
        // good time at all.
        if (!failed)
            record.history.lastOk = record.history.lastChecked;
        else
            record.history.failStreak = 1;
        table.SetRecord(row, record);
        if (failed || old)
            expected.push_back(url);
    }
    ASSERT_EQ(expected.size(), 301u);

    dlg.OnCommand(command::kCheckStaleOlderThanHour);
    ASSERT_TRUE(view.RunUntil([&] { return dlg.IsIdle(); }, std::chrono::seconds(60)));
    std::vector<std::string> probed = probe.StatusProbes();
    // Both lists are sorted because the test fixes which rows are asked, not in what order.
    std::sort(probed.begin(), probed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(probed, expected);
    // Checked rows have their new answer; rows OK within the hour kept theirs.
    EXPECT_EQ(table.Cell(7, ResultColumn::Code), "200");
    EXPECT_EQ(table.Record(7).verdict.verdictClass, VerdictClass::Ok);
    EXPECT_EQ(table.Cell(0, ResultColumn::Code), "200");
    // Still the one check set up above, so this row was left alone, while row 11 went from 1 to 2.
    EXPECT_EQ(table.Record(0).history.checks, 1);
    EXPECT_EQ(table.Record(11).history.checks, 2);

    // Now everything is fresh: nothing is asked, and the status line says so.
    dlg.OnCommand(command::kCheckStaleFailedOnly);
    // Idle straight after the command, without RunUntil, because no run was started. The probe
    // count stays at the 301 of the first run.
    EXPECT_TRUE(dlg.IsIdle());
    EXPECT_EQ(probe.StatusProbes().size(), 301u);
    EXPECT_EQ(view.StatusHistory().back(), "Every link was OK within that time 所选时间内的链接均正常");
}

}  // namespace
}  // namespace zarvel
