// The compact output: a line per place of a broken link, pages in the order met, lines in order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/compact_lines.h"
#include "report/output_formats.h"
#include "table/results_table.h"

namespace zarvel::report {
namespace {

void AddRow(ResultsTable& table, const std::string& url, VerdictClass verdictClass, const std::string& detail,
            std::vector<LinkPlace> places)
{
    RowCells cells;
    // Taken before the row is appended, so the first row gets id 1.
    cells[ColumnIndex(ResultColumn::Id)] = std::to_string(table.RowCount() + 1);
    cells[ColumnIndex(ResultColumn::Url)] = url;
    const int row = table.AppendRow(std::move(cells));
    // Starts from the record the new row already has and changes three parts of it, so whatever
    // else it holds is written back as it was.
    RowRecord record = table.Record(row);
    record.verdict.verdictClass = verdictClass;
    record.verdict.detail = detail;
    record.places = std::move(places);
    // A failed ASSERT leaves this helper but not the test that called it, which goes on with the
    // row's record not set.
    ASSERT_TRUE(table.SetRecord(row, std::move(record)));
}

TEST(CompactLines, APlacePerLineInPageThenLineOrderAndNothingForWorkingLinks)
{
    ResultsTable table;
    const std::string a = "http://site.test/a.html";
    const std::string b = "http://site.test/b.html";
    AddRow(table, "http://site.test/gone", VerdictClass::Broken, "Not Found 页面不存在",
           {{a, 30, "gone"}, {b, 9, "gone"}, {a, 4, "gone again"}});
    AddRow(table, "http://site.test/ok", VerdictClass::Ok, "OK", {{a, 1, "ok"}});
    // The line break in the detail must come out as a space, or one place would take two lines.
    AddRow(table, "http://site.test/a.html#nowhere", VerdictClass::Broken, "Anchor not found\nhere", {{a, 12, ""}});
    AddRow(table, "http://site.test/no-line", VerdictClass::Broken, "Not Found", {{b, 0, ""}});
    AddRow(table, "http://given.test/", VerdictClass::Broken, "Host name does not exist", {});

    // Places are sorted across links: page a gives 4 and 30 from the first link with 12 from
    // another between them. The link without places has no page to lead its line and comes last.
    EXPECT_EQ(BuildCompactLines(table),
              a + ":4: broken: http://site.test/gone \u2014 Not Found 页面不存在\n" +
              a + ":12: broken: http://site.test/a.html#nowhere \u2014 Anchor not found here\n" +
              a + ":30: broken: http://site.test/gone \u2014 Not Found 页面不存在\n" +
              b + ": broken: http://site.test/no-line \u2014 Not Found\n" +
              b + ":9: broken: http://site.test/gone \u2014 Not Found 页面不存在\n" +
              "broken: http://given.test/ \u2014 Host name does not exist\n");
    // The same text through the table of formats, by its --format name.
    EXPECT_EQ(BuildOutputText(table, {0, 1, 2, 3, 4}, *OutputFormatNamed("compact")), BuildCompactLines(table));
}

}  // namespace
}  // namespace zarvel::report
