/*
 * Checks the export that adds verdict, check time and evidence to the visible columns. One fully
 * filled row and one never checked are built into text and compared byte for byte. The same text
 * must then reach the disk through ExportDetailedCsv, which reports a failure by its result and an
 * error code.
 */
#include "store/detailed_csv_export.h"

#include <gtest/gtest.h>

#include <string>

#include "store/csv_export.h"
#include "support/scoped_temp_dir.h"
#include "verdict/link_history.h"

namespace zarvel {
namespace {

using testing::ReadWholeFile;
using testing::ScopedTempDir;

// Each heading is quoted, unlike in the plain CSV export.
const std::string kHeader =
    "\"Id 序号\",\"Url 链接\",\"Host 主机\",\"Code 代码\",\"Status 状态\",\"Redirection 重定向\",\"Title 标题\","
    "\"Referer 来源\",\"Detail 详情\",\"Verdict 判定\",\"Last Checked 上次检查\",\"Evidence 证据\"\r\n";

void Fill(ResultsTable& table)
{
    table.AppendRow({"1", "http://a.example/x,y", "正,常", "404", "Not Found", "", "Say \"hi\"", "Chrome/Bar"});
    RowRecord record;
    record.verdict.verdictClass = VerdictClass::Broken;
    record.verdict.kind = VerdictKind::NotFound;
    record.verdict.detail = "Not found 页面不存在";
    // The three facts share one field, joined by "; ". They include a comma, quotes and a line
    // break, so that field needs each quoting rule at once.
    record.verdict.evidence = {"status 404", "server: nginx, \"1.24\"", "body\nstarts with <html>"};
    record.history.lastChecked = ParseCheckTime("2026-03-02T10:15:00Z");
    // The record belongs to a row that must already exist, so it is set after AppendRow.
    ASSERT_TRUE(table.SetRecord(0, record));
    // A row never checked: no verdict, no time, no facts.
    table.AppendRow({"2", "http://b.example/", "", "", "", "", "", ""});
}

TEST(DetailedCsvExportTest, EveryColumnWithTheVerdictItsTimeAndItsFactsQuotedWhole)
{
    ResultsTable table;
    Fill(table);
    EXPECT_EQ(BuildDetailedCsvText(table),
              kHeader +
                  // Nothing is dropped: commas, quotes (doubled) and line breaks stay inside quotes.
                  "\"1\",\"http://a.example/x,y\",\"正,常\",\"404\",\"Not Found\",\"\",\"Say \"\"hi\"\"\","
                  "\"Chrome/Bar\",\"Not found 页面不存在\",\"broken\",\"2026-03-02T10:15:00Z\","
                  "\"status 404; server: nginx, \"\"1.24\"\"; body\nstarts with <html>\"\r\n"
                  "\"2\",\"http://b.example/\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n");
    EXPECT_EQ(BuildDetailedCsvText(ResultsTable()), kHeader);
}

TEST(DetailedCsvExportTest, ReplacesAFileWholeAndLeavesItAloneOnFailure)
{
    ScopedTempDir folder;
    ResultsTable table;
    Fill(table);
    // The old text makes leftovers visible if the file were overwritten only in part.
    const auto path = folder.WriteFile("out.csv", "an older and much longer export than the one that follows it, "
                                                  "so that a truncation would show");
    ASSERT_TRUE(ExportDetailedCsv(table, path));
    EXPECT_EQ(ReadWholeFile(path), BuildDetailedCsvText(table));

    std::error_code error;
    // The error code is an optional last argument; the successful call above leaves it out.
    EXPECT_FALSE(ExportDetailedCsv(table, folder.Path() / "missing" / "out.csv", &error));
    EXPECT_TRUE(error);
    // A failed export does not leave a newly made folder behind.
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "missing"));
}

}  // namespace
}  // namespace zarvel
