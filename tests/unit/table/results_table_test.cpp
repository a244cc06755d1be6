/*
 * Checks a results table that answers URL and host lookups from indexes, keeps a selection and
 * tells observers about changes. Fixed cases pin down the matching rules; then a long random run
 * of edits compares the lookups with ScanByUrl and ScanSameHost, which find the reference answers
 * by walking the rows. The remaining tests cover text that is not valid UTF-8, selecting and
 * deleting rows, and, through RecordingObserver, the exact order and extent of the notifications.
 */
#include "table/results_table.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "net/url_text.h"
#include "platform/text.h"

namespace zarvel {
namespace {

RowCells RowWithUrl(const std::string& url, const std::string& id = "")
{
    RowCells cells;
    cells[static_cast<size_t>(ResultColumn::Id)] = id;
    cells[static_cast<size_t>(ResultColumn::Url)] = url;
    return cells;
}

// The lookups as plain scans from row 0: what the indexes must answer.
int ScanByUrl(const ResultsTable& table, const std::string& url)
{
    for (int r = 0; r < table.RowCount(); ++r)
        if (EqualsIgnoreAsciiCase(table.Cell(r, ResultColumn::Url), url))
            return r;
    return -1;
}

// Rows at the limit or beyond are not looked at. An empty key ends the search, so two URLs without
// a host never match each other.
int ScanSameHost(const ResultsTable& table, const std::string& url, int limit)
{
    if (table.RowCount() == 0 || limit <= 0)
        return -1;
    const std::string key = SameHostKey(url);
    if (key.empty())
        return -1;
    for (int r = 0; r < table.RowCount() && r < limit; ++r)
        if (SameHostKey(table.Cell(r, ResultColumn::Url)) == key)
            return r;
    return -1;
}

struct LookupCase {
    const char* name;
    std::vector<std::string> rows;
    std::string url;
    int expected;
};

TEST(ResultsTableTest, FindRowByUrlReturnsTheFirstRowEqualInAnyLetterCase)
{
    // Only ASCII letters are folded: É and é differ in a non-ASCII byte and so do not match. The
    // lowest matching row wins, so the rows a, b, A give 0.
    const std::vector<LookupCase> cases{
        {"other letter case", {"http://a.example/x", "HTTP://B.Example/Y"}, "http://b.example/y", 1},
        {"first of two equal rows", {"http://a/", "http://b/", "HTTP://A/"}, "http://A/", 0},
        {"trailing slash differs", {"http://a.example"}, "http://a.example/", -1},
        {"non-ASCII bytes compare exactly", {"http://例子.cn/É"}, "http://例子.cn/é", -1},
        {"empty table", {}, "http://a/", -1},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResultsTable table;
        for (const std::string& url : c.rows)
            table.AppendRow(RowWithUrl(url));
        EXPECT_EQ(table.FindRowByUrl(c.url), c.expected);
    }
    ResultsTable table;
    table.AppendRow(RowWithUrl("http://a/"));
    EXPECT_EQ(table.FindRowByUrl(std::nullopt), -1);
}

TEST(ResultsTableTest, FindRowWithSameHostLooksOnlyBelowTheLimit)
{
    ResultsTable table;
    for (const char* url : {"http://other/", "http://Srv.Host:81/a", "srv.host:81/c", "http://srv.host/"})
        table.AppendRow(RowWithUrl(url));
    struct Case {
        const char* name;
        std::optional<std::string_view> url;
        int limit;
        int expected;
    };
    const std::vector<Case> cases{
        {"first earlier row of the host", "http://SRV.HOST:81/z", 3, 1},
        {"limit excludes it", "http://srv.host:81/z", 1, -1},
        {"limit beyond the table", "http://srv.host/q", 99, 3},
        {"port makes another host", "http://srv.host:82/", 4, -1},
        {"limit zero", "http://other/", 0, -1},
        {"empty host key", "http:///path", 4, -1},
        {"absent URL", std::nullopt, 4, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(table.FindRowWithSameHost(c.url, c.limit), c.expected);
    }
}

// Random inserts, deletions and URL changes over a small pool of URLs in random letter case;
// after every step the indexed lookups must answer what the scans answer.
TEST(ResultsTableTest, IndexedLookupsMatchTheScansThroughRandomChanges)
{
    // With so few URLs, equal rows are common, so deleting or changing the first of them must
    // bring the next one forward as the answer.
    const std::vector<std::string> pool{"http://a.example/1", "http://a.example/2", "http://B.example/1",
                                        "https://b.example:8443/", "ftp://c.example", "c.example/x?q=/",
                                        "http://user@a.example/", "http:///nohost", ""};
    // The seed is fixed, but the standard leaves open how uniform_int_distribution uses the
    // generator, so a failing step may not repeat with another standard library.
    std::mt19937 random(20240611);
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    auto randomCase = [&](std::string text) {
        for (char& c : text)
            if (pick(2) == 0 && c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        return text;
    };

    ResultsTable table;
    for (int step = 0; step < 3000; ++step) {
        const size_t action = pick(10);
        const int rows = table.RowCount();
        // An empty table forces an insertion, since pick needs a range of at least one. Action 0
        // inserts anywhere up to the end, which shifts the rows behind it; actions 1 to 3 append.
        if (action < 4 || rows == 0) {
            table.InsertRow(action == 0 ? static_cast<int>(pick(static_cast<size_t>(rows) + 1)) : rows,
                            RowWithUrl(randomCase(pool[pick(pool.size())])));
        } else if (action < 6) {
            table.DeleteRow(static_cast<int>(pick(static_cast<size_t>(rows))));
        } else if (action == 6) {
            table.SetCell(static_cast<int>(pick(static_cast<size_t>(rows))), ResultColumn::Url,
                          randomCase(pool[pick(pool.size())]));
        } else if (action == 7) {
            for (int r = 0; r < rows; ++r)
                table.SetSelected(r, pick(3) == 0);
            table.DeleteSelectedRows();
        } else if (action == 8 && pick(20) == 0) {
            table.DeleteAllRows();
        } else {
            // Changing a cell other than the URL must leave both lookups as they were.
            table.SetCell(static_cast<int>(pick(static_cast<size_t>(rows))), ResultColumn::Host, "正常");
        }

        for (const std::string& url : pool) {
            const std::string probe = randomCase(url);
            ASSERT_EQ(table.FindRowByUrl(probe), ScanByUrl(table, probe)) << "step " << step << " url " << probe;
            // The limit runs from 0 to one past the row count, so an empty search and one longer
            // than the table both occur.
            const int limit = static_cast<int>(pick(static_cast<size_t>(table.RowCount()) + 2));
            ASSERT_EQ(table.FindRowWithSameHost(probe, limit), ScanSameHost(table, probe, limit))
                << "step " << step << " url " << probe << " limit " << limit;
        }
    }
}

TEST(ResultsTableTest, CellsHoldValidUtf8AndInvalidLookupsFindTheirRow)
{
    ResultsTable table;
    const std::string invalid = "http://host/\xB0\xA1";
    table.AppendRow(RowWithUrl(invalid));
    EXPECT_TRUE(IsValidUtf8(table.Cell(0, ResultColumn::Url)));
    // The cell no longer holds the bytes it was given, so the lookup has to treat the sought text
    // the same way before comparing.
    EXPECT_EQ(table.FindRowByUrl(invalid), 0);
    EXPECT_FALSE(table.SetCell(5, ResultColumn::Host, "x"));
    EXPECT_EQ(table.Cell(5, ResultColumn::Host), "");
}

TEST(ResultsTableTest, SelectionHelpersAndDeletionOfSelectedRows)
{
    ResultsTable table;
    for (int i = 1; i <= 5; ++i)
        table.AppendRow(RowWithUrl("http://h/" + std::to_string(i), std::to_string(i)));
    table.SetSelected(1, true);
    table.SetSelected(3, true);
    EXPECT_EQ(table.FirstSelectedRow(), 1);
    EXPECT_EQ(table.FirstSelectedRow(2), 3);
    EXPECT_EQ(table.SelectedRows(2), std::vector<int>{3});

    table.InvertSelection();
    EXPECT_EQ(table.SelectedRows(), (std::vector<int>{0, 2, 4}));
    table.InvertSelection();
    EXPECT_EQ(table.SelectedRows(), (std::vector<int>{1, 3}));

    // The return value is the number of the first deleted row, or -1 when nothing is selected.
    // Rows 1 and 3 go, leaving the URLs that end in 1, 3 and 5.
    EXPECT_EQ(table.DeleteSelectedRows(), 1);
    ASSERT_EQ(table.RowCount(), 3);
    EXPECT_EQ(table.SelectedCount(), 0);
    // Numbering starts at row 1 and writes the row number plus one, so the ids 1, 3, 5 become 1,
    // 2, 3.
    table.RenumberIds(1);
    EXPECT_EQ(table.Cell(0, ResultColumn::Id), "1");
    EXPECT_EQ(table.Cell(1, ResultColumn::Url), "http://h/3");
    EXPECT_EQ(table.Cell(1, ResultColumn::Id), "2");
    EXPECT_EQ(table.Cell(2, ResultColumn::Id), "3");
    EXPECT_EQ(table.DeleteSelectedRows(), -1);
}

// Records the notifications in a compact text form.
class RecordingObserver : public ResultsTableObserver {
public:
    std::vector<std::string> events;
    // A question mark stands for the notice sent before a change, so the recorded order shows that
    // it precedes its partner. Both row numbers are inclusive.
    void RowsAboutToBeInserted(int f, int l) override { Add("+?", f, l); }
    void RowsInserted(int f, int l) override { Add("+", f, l); }
    void RowsAboutToBeRemoved(int f, int l) override { Add("-?", f, l); }
    void RowsRemoved(int f, int l) override { Add("-", f, l); }
    void TableAboutToBeReset() override { events.push_back("reset?"); }
    void TableReset() override { events.push_back("reset"); }
    void CellsChanged(int f, int l, ResultColumn a, ResultColumn b) override
    {
        // The two column numbers are joined without a gap: cells25 means columns 2 to 5.
        Add("cells" + std::to_string(static_cast<int>(a)) + std::to_string(static_cast<int>(b)), f, l);
    }
    void SelectionChanged(int f, int l) override { Add("sel", f, l); }

private:
    void Add(const std::string& kind, int f, int l) { events.push_back(kind + " " + std::to_string(f) + ".." + std::to_string(l)); }
};

TEST(ResultsTableTest, NotificationsComeBatchedAndOnlyForRealChanges)
{
    ResultsTable table;
    RecordingObserver observer;
    table.AddObserver(&observer);
    for (int i = 0; i < 6; ++i)
        table.AppendRow(RowWithUrl("http://h/" + std::to_string(i)));
    observer.events.clear();

    table.SetAllSelected(false);  // nothing changes
    table.SetSelected(1, true);
    table.SetSelected(1, true);   // nothing changes
    table.SetAllSelected(true);
    table.SetSelected(2, false);
    table.SetSelected(3, false);
    table.SetCell(4, ResultColumn::Host, "正常");
    table.SetCell(4, ResultColumn::Host, "正常");  // same text
    table.ClearResultCellsFrom(0, false);
    table.ClearResultCellsFrom(0, false);  // already empty
    // SetAllSelected(true) reports 0..5 as one range though row 1 was already selected. Clearing
    // from row 0 reports only row 4, the one row that held text, with columns 2 to 5 as a block.
    EXPECT_EQ(observer.events, (std::vector<std::string>{"sel 1..1", "sel 0..5", "sel 2..2", "sel 3..3",
                                                          "cells22 4..4", "cells25 4..4"}));

    // Two stretches of selected rows go one by one from the back.
    observer.events.clear();
    // Rows 0, 1, 4 and 5 are selected here. Removing 4..5 first keeps the numbers of the front
    // stretch valid; the other way round, 4..5 would have become 2..3.
    EXPECT_EQ(table.DeleteSelectedRows(), 0);
    EXPECT_EQ(observer.events, (std::vector<std::string>{"-? 4..5", "- 4..5", "-? 0..1", "- 0..1"}));
    table.RenumberIds(0);
    EXPECT_EQ(observer.events.back(), "cells00 0..1");

    // Many stretches go in one pass, seen as a reset.
    for (int i = 0; i < 60; ++i)
        table.AppendRow(RowWithUrl("http://m/" + std::to_string(i)));
    // The table now has 62 rows, and selecting the even ones gives 31 separate stretches of one
    // row.
    for (int r = 0; r < table.RowCount(); r += 2)
        table.SetSelected(r, true);
    observer.events.clear();
    table.DeleteSelectedRows();
    EXPECT_EQ(observer.events, (std::vector<std::string>{"reset?", "reset"}));
    EXPECT_EQ(table.RowCount(), 31);
    // The odd rows survive: h/3 moves to row 0 and m/1 from row 3 to row 1, so the URL lookup must
    // follow the new numbers.
    EXPECT_EQ(table.FindRowByUrl("http://m/1"), 1);

    observer.events.clear();
    table.DeleteAllRows();
    // The second call finds no rows and must send nothing, so only one pair of notices is
    // expected.
    table.DeleteAllRows();
    EXPECT_EQ(observer.events, (std::vector<std::string>{"-? 0..30", "- 0..30"}));
    // The observer is declared after the table and so is destroyed before it; it is removed while
    // both still exist.
    table.RemoveObserver(&observer);
}

}  // namespace
}  // namespace zarvel
