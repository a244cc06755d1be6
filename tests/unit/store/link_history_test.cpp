// Label: threaded
// A link's history between runs: how it changes a verdict, how the session keeps it (readable
// by a reader that knows only the cell keys, and reading files without it), and what a file
// with impossible values or a clock that went backwards does to it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "probe/check_url_probe.h"
#include "probe/host_probe_settings.h"
#include "verdict/link_history.h"
#include "verdict/parking_list.h"
#include "table/results_table.h"
#include "check/row_cells_writer.h"
#include "check/row_check.h"
#include "store/ini_file.h"
#include "store/session_file.h"
#include "support/http_test_server.h"
#include "support/scoped_temp_dir.h"

namespace zarvel {
namespace {

using namespace std::chrono_literals;

// Fixed times keep the dates in the expected texts stable. CheckTime counts seconds, so kDay is 24
// * 3600.
const CheckTime kMarch2 = *ParseCheckTime("2026-03-02T10:15:00Z");
const CheckTime kDay = 86400;

// The cells of one check with the given code, decided as CheckOneRow decides them.
RowStatusCells Checked(const std::string& url, int code, CheckTime at)
{
    RowStatusCells cells;
    cells.statusCode = code;
    cells.code = std::to_string(code);
    if (code == -1)
        cells.evidence.failure.kind = TransferFailure::TimedOut;
    // The object returned by CurrentParkingList lives until the end of this statement, so the
    // pointer taken from it is valid during the call.
    DecideRowVerdict(url, cells, CurrentParkingList().get());
    // Stamped by hand, so that a test can place checks days apart or even backwards in time.
    cells.checkedAt = at;
    return cells;
}

// Adds a row with only id and URL filled, the state of a link before its first check, and returns
// its index for the later calls.
int TableWithRow(ResultsTable& table, const std::string& url)
{
    RowCells cells;
    cells[0] = "1";
    cells[1] = url;
    return table.AppendRow(cells);
}

TEST(LinkHistoryTest, OneFailureAfterOkIsTransientALastingOneIsBrokenSinceItsFirstDay)
{
    ResultsTable table;
    const int row = TableWithRow(table, "http://a.example/");
    struct Step {
        int code;
        CheckTime at;
        VerdictClass expectedClass;
        const char* expectedDetail;
    };
    // The dates follow from the steps: the first 404 comes one day after March 2, so later texts
    // say 2026-03-03. The success on day 4 ends that streak, and the 503 streak starts anew on day
    // 5, March 7. A 404 is broken at its second failure in a row, a 503 only at its third.
    const Step steps[] = {
        {200, kMarch2, VerdictClass::Ok, "OK 正常"},
        {404, kMarch2 + kDay, VerdictClass::Transient, "Not found 页面不存在 · failed once, OK before 偶发失败，此前正常"},
        {404, kMarch2 + 2 * kDay, VerdictClass::Broken,
         "Not found 页面不存在 · broken since 2026-03-03 自2026-03-03起失效"},
        {404, kMarch2 + 3 * kDay, VerdictClass::Broken,
         "Not found 页面不存在 · broken since 2026-03-03 自2026-03-03起失效"},
        {200, kMarch2 + 4 * kDay, VerdictClass::Ok, "OK 正常"},
        // A failure that often passes stays transient for a while before it counts as broken.
        {503, kMarch2 + 5 * kDay, VerdictClass::Transient, "Server unavailable 服务器暂不可用 · failed once, OK before 偶发失败，此前正常"},
        {503, kMarch2 + 6 * kDay, VerdictClass::Transient,
         "Server unavailable 服务器暂不可用 · failing since 2026-03-07 自2026-03-07起连续失败"},
        {503, kMarch2 + 7 * kDay, VerdictClass::Broken,
         "Server unavailable 服务器暂不可用 · broken since 2026-03-07 自2026-03-07起失效"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.expectedDetail);
        // The row itself carries the history from step to step. The order matters, since the same
        // code gets another verdict depending on what came before.
        WriteStatusCells(table, row, Checked("http://a.example/", step.code, step.at));
        EXPECT_EQ(table.Record(row).verdict.verdictClass, step.expectedClass);
        EXPECT_EQ(table.Cell(row, ResultColumn::Detail), step.expectedDetail);
    }
    const LinkHistory& history = table.Record(row).history;
    EXPECT_EQ(history.checks, 8);
    EXPECT_EQ(history.firstChecked, kMarch2);
    EXPECT_EQ(history.lastOk, kMarch2 + 4 * kDay);
    EXPECT_EQ(history.failingSince, kMarch2 + 5 * kDay);
    // Eight checks were made but five are kept, oldest first: these are steps four to eight.
    EXPECT_EQ(FormatRecentVerdicts(history.recent), "broken ok transient transient broken");
}

TEST(LinkHistoryTest, ANewLinkWithoutSuccessIsBrokenAtOnceAndBlockedChecksChangeNoStreak)
{
    ResultsTable table;
    const int row = TableWithRow(table, "http://a.example/");
    WriteStatusCells(table, row, Checked("http://a.example/", 410, kMarch2));
    // No earlier success exists, so there is nothing to call the failure transient against, and
    // the text has no added part.
    EXPECT_EQ(table.Cell(row, ResultColumn::Detail), "Gone 已删除");
    WriteStatusCells(table, row, Checked("http://a.example/", 999, kMarch2 + kDay));
    EXPECT_EQ(table.Record(row).verdict.verdictClass, VerdictClass::Blocked);
    // The blocked check neither lengthens the streak nor ends it: the count stays 1 and the start
    // stays at the first failure, although a day has passed.
    EXPECT_EQ(table.Record(row).history.failStreak, 1);
    EXPECT_EQ(table.Record(row).history.failingSince, kMarch2);
}

TEST(LinkHistoryTest, AClockThatWentBackwardsLeavesNoTimeInTheFuture)
{
    ResultsTable table;
    const int row = TableWithRow(table, "http://a.example/");
    WriteStatusCells(table, row, Checked("http://a.example/", 200, kMarch2 + 30 * kDay));
    WriteStatusCells(table, row, Checked("http://a.example/", 404, kMarch2));  // a month earlier
    const LinkHistory& history = table.Record(row).history;
    // The first check was dated 30 days after this one. Stored times later than the new check are
    // pulled back to it, so no duration can come out negative.
    EXPECT_EQ(history.firstChecked, kMarch2);
    EXPECT_EQ(history.lastChecked, kMarch2);
    EXPECT_EQ(history.lastOk, kMarch2);
    EXPECT_EQ(history.failingSince, kMarch2);
    // The earlier success still counts although its time was moved, so a single failure after it
    // is transient.
    EXPECT_EQ(table.Record(row).verdict.verdictClass, VerdictClass::Transient);
}

TEST(LinkHistoryTest, EditingTheUrlStartsANewHistoryRecheckingKeepsIt)
{
    ResultsTable table;
    const int row = TableWithRow(table, "http://a.example/");
    WriteStatusCells(table, row, Checked("http://a.example/", 200, kMarch2));
    // Clears what is shown for a new run, while the record keeps its history.
    table.ClearResultCellsFrom(0, false);
    EXPECT_EQ(table.Cell(row, ResultColumn::Detail), "");
    EXPECT_EQ(table.Record(row).history.checks, 1);
    // The comparison is by exact text: a change of letter case alone already makes it another
    // link, and the history goes.
    table.SetCell(row, ResultColumn::Url, "http://A.example/");  // letter case only: another text
    EXPECT_TRUE(table.Record(row).history.Empty());
}

TEST(LinkHistoryTest, CheckTimesReadOnlyTheirOwnForm)
{
    EXPECT_EQ(FormatCheckTime(kMarch2), "2026-03-02T10:15:00Z");
    EXPECT_EQ(FormatCheckTime(0), "1970-01-01T00:00:00Z");
    // 2024 is a leap year, so one second before March 1 is still February 29.
    EXPECT_EQ(ParseCheckTime("2024-02-29T23:59:59Z"), *ParseCheckTime("2024-03-01T00:00:00Z") - 1);
    // Parsing is strict: the bad texts include a date alone, a text without the final Z, days and
    // months that do not exist, hour 24, a sign in the year and a trailing blank. The year 1999 is
    // refused too, although FormatCheckTime writes 1970 without complaint.
    for (const char* bad : {"", "2026-03-02", "2026-03-02T10:15:00", "2026-02-30T00:00:00Z", "1999-12-31T23:59:59Z",
                            "2026-13-01T00:00:00Z", "2026-03-02T24:00:00Z", "-026-03-02T10:15:00Z",
                            "2026-03-02T10:15:00Z "}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ParseCheckTime(bad), std::nullopt);
    }
}

// ---------------------------------------------------------------------------------------------
// The session file

TEST(SessionHistoryTest, ExtraKeysFollowTheCellKeysAndTheCellKeysStayAsTheyWere)
{
    ResultsTable table;
    const int row = TableWithRow(table, "http://a.example/");
    WriteStatusCells(table, row, Checked("http://a.example/", 200, kMarch2));
    WriteStatusCells(table, row, Checked("http://a.example/", 404, kMarch2 + kDay));
    // A row without checks gets the seven cell keys and no history keys, as section 2 of the
    // expected text shows.
    TableWithRow(table, "http://never.example/");
    const std::string text = BuildSessionText(table);
    EXPECT_EQ(text,
              "[RESULT]\r\nCOUNT=2\r\n"
              "[1]\r\nURL=\"http://a.example/\"\r\nDomain=\"\"\r\nCode=\"404\"\r\nStatus=\"\"\r\nRedirect=\"\"\r\n"
              "Title=\"\"\r\nBrowser=\"\"\r\n"
              "Verdict=\"transient\"\r\nDetail=\"Not found 页面不存在 · failed once, OK before 偶发失败，此前正常\"\r\n"
              "Checks=\"2\"\r\nFirstChecked=\"2026-03-02T10:15:00Z\"\r\nLastChecked=\"2026-03-03T10:15:00Z\"\r\n"
              "LastOK=\"2026-03-02T10:15:00Z\"\r\nFailingSince=\"2026-03-03T10:15:00Z\"\r\nStreak=\"1\"\r\n"
              "Recent=\"ok transient\"\r\n"
              "[2]\r\nURL=\"http://never.example/\"\r\nDomain=\"\"\r\nCode=\"\"\r\nStatus=\"\"\r\nRedirect=\"\"\r\n"
              "Title=\"\"\r\nBrowser=\"\"\r\n");

    // A reader that knows only the cell keys, by the profile rules, gets the same cells.
    const IniDocument document{std::string(text)};
    // The surrounding quotes belong to the file form and are not part of the value.
    EXPECT_EQ(document.Value("1", "Code"), "404");
    EXPECT_EQ(document.Value("1", "Browser"), "");
    const std::optional<std::vector<RowCells>> rows = ParseSessionText(text);
    ASSERT_TRUE(rows.has_value());
    // Parsing without a records argument skips the extra keys and still returns the cells
    // unchanged.
    EXPECT_EQ(rows->at(0), table.RowText(0));

    // And this version reads the history back.
    ResultsTable loaded;
    // The records come back beside the rows, one per row in the same order, and ReplaceAllRows
    // takes both together so that each history stays with its link.
    std::vector<RowRecord> records;
    std::optional<std::vector<RowCells>> again = ParseSessionText(text, &records);
    ASSERT_TRUE(again.has_value());
    loaded.ReplaceAllRows(std::move(*again), std::move(records));
    EXPECT_EQ(loaded.Record(0).history, table.Record(0).history);
    EXPECT_EQ(loaded.Cell(0, ResultColumn::Detail), table.Cell(0, ResultColumn::Detail));
    EXPECT_EQ(loaded.Record(0).verdict.verdictClass, VerdictClass::Transient);
    EXPECT_TRUE(loaded.Record(1).history.Empty());
    // Saving what was loaded gives the same bytes, so repeated load and save cycles do not alter a
    // session.
    EXPECT_EQ(BuildSessionText(loaded), text);
}

TEST(SessionHistoryTest, AFileOfTheOldFormReadsAsRowsNeverChecked)
{
    const std::string text = "[RESULT]\r\nCOUNT=1\r\n[1]\r\nURL=\"http://a/\"\r\nDomain=\"正常\"\r\nCode=\"200\"\r\n"
                             "Status=\"OK\"\r\nRedirect=\"\"\r\nTitle=\"\"\r\nBrowser=\"\"\r\n";
    std::vector<RowRecord> records;
    const auto rows = ParseSessionText(text, &records);
    ASSERT_TRUE(rows.has_value());
    // A record exists even for a row without history keys; it is simply empty.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].verdict.verdictClass, VerdictClass::None);
    EXPECT_TRUE(records[0].history.Empty());
    ResultsTable table;
    table.ReplaceAllRows(*rows, records);
    // Nothing is added to such a file until a check has been made.
    EXPECT_EQ(BuildSessionText(table), text);
}

TEST(SessionHistoryTest, ImpossibleValuesAreIgnored)
{
    const std::string text =
        "[RESULT]\r\nCOUNT=1\r\n[1]\r\nURL=\"http://a/\"\r\n"
        "Verdict=\"splendid\"\r\nDetail=\"made up\"\r\nChecks=\"-4\"\r\nFirstChecked=\"yesterday\"\r\n"
        "LastChecked=\"2026-02-31T00:00:00Z\"\r\nLastOK=\"1900-01-01T00:00:00Z\"\r\n"
        "FailingSince=\"2026-03-02T10:15:00Z\"\r\nStreak=\"99999999999999\"\r\nRecent=\"ok nonsense broken ok ok ok ok ok\"\r\n";
    std::vector<RowRecord> records;
    ASSERT_TRUE(ParseSessionText(text, &records).has_value());
    const RowRecord& record = records.at(0);
    // The unknown class discards the detail as well, so a text never stands without a verdict.
    EXPECT_EQ(record.verdict, Verdict{});
    // Both a negative count and one too large to hold become 0, without making the file
    // unreadable.
    EXPECT_EQ(record.history.checks, 0);
    EXPECT_EQ(record.history.failStreak, 0);
    EXPECT_EQ(record.history.firstChecked, std::nullopt);
    // February 31 has the right shape but is no date, so it is treated like the word "yesterday".
    EXPECT_EQ(record.history.lastChecked, std::nullopt);
    EXPECT_EQ(record.history.lastOk, std::nullopt);
    EXPECT_EQ(record.history.failingSince, std::nullopt);  // no streak: not failing
    // "nonsense" is dropped first, which leaves seven entries; the last five of them are kept, and
    // "broken" falls out.
    EXPECT_EQ(FormatRecentVerdicts(record.history.recent), "ok ok ok ok ok");

    // A check after such a file starts counting afresh.
    ResultsTable table;
    table.ReplaceAllRows(*ParseSessionText(text), records);
    WriteStatusCells(table, 0, Checked("http://a/", 200, kMarch2));
    // The count goes from 0 to 1, and the first check is this one, so nothing of the bad values
    // leaks into the new history.
    EXPECT_EQ(table.Record(0).history.checks, 1);
    EXPECT_EQ(table.Record(0).history.firstChecked, kMarch2);
}

// Three runs of a real check against one server, the session saved and loaded between them:
// OK, then a failure, then OK again.
TEST(SessionHistoryTest, ThreeRunsOkFailOkAcrossSessions)
{
    HostProbeSettings settings;
    settings.systemResolver = [](const std::string& name) { return ResolveWithSystemResolver(name, 1s, nullptr); };
    // Must stay in scope for the whole test, because the checks further down run under these
    // settings.
    const ScopedHostProbeSettings scoped(std::move(settings));
    testing::HttpTestServer server;
    testing::ScopedTempDir folder;
    const auto path = folder.Path() / "QANT.ini";
    const std::string url = server.Url("/page");
    {
        // The block ends the table's life after saving, so that only the file carries anything
        // into the runs.
        ResultsTable table;
        TableWithRow(table, url);
        ASSERT_TRUE(SaveSession(table, path));
    }
    const char* answers[] = {"HTTP/1.0 200 OK\r\n\r\n", "HTTP/1.0 500 Oops\r\n\r\n", "HTTP/1.0 200 OK\r\n\r\n"};
    const char* details[] = {"OK 正常", "Server error 服务器错误 · failed once, OK before 偶发失败，此前正常", "OK 正常"};
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        server.SetAnswer(answers[run]);
        // A new table in each round stands for a new start of the program: the history can come
        // only from LoadSession.
        ResultsTable table;
        ASSERT_TRUE(LoadSession(table, path));
        CCheckUrlProbe probe;
        // The result is optional, so it is tested before use; a check that gives no cells must not
        // be written to the row.
        const std::optional<RowStatusCells> cells = CheckOneRow(url, {}, probe, {});
        ASSERT_TRUE(cells.has_value());
        WriteStatusCells(table, 0, *cells);
        // In the second round the 500 is judged transient only because the first round's success
        // was loaded from the file.
        EXPECT_EQ(table.Cell(0, ResultColumn::Detail), details[run]);
        ASSERT_TRUE(SaveSession(table, path));
    }
    ResultsTable table;
    ASSERT_TRUE(LoadSession(table, path));
    const LinkHistory& history = table.Record(0).history;
    EXPECT_EQ(history.checks, 3);
    EXPECT_EQ(FormatRecentVerdicts(history.recent), "ok transient ok");
    // The last success ends the streak, so no start of failing remains.
    EXPECT_EQ(history.failingSince, std::nullopt);
    // The times are not fixed in this test, so only their presence is checked.
    EXPECT_TRUE(history.lastOk.has_value());
}

}  // namespace
}  // namespace zarvel
