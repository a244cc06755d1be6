/*
 * Checks the text built from a results table for CSV export and for the clipboard, byte for byte.
 * Both start from the same three rows but follow different rules: the CSV has a header and drops
 * commas from some columns, while the clipboard takes selected rows only and keeps their commas.
 * Writing to disk is tested apart from building the text.
 */
#include "store/csv_export.h"

#include <gtest/gtest.h>

#include <string>

#include "store/clipboard_text.h"
#include "support/scoped_temp_dir.h"

namespace zarvel {
namespace {

using testing::ReadWholeFile;
using testing::ScopedTempDir;

const std::string kHeader = "Id 序号,Url 链接,Host 主机,Code 代码,Status 状态,Redirect 重定向\r\n";

// Row 1 carries commas, row 2 double quotes, and row 3 nothing but its id.
void Fill(ResultsTable& table)
{
    table.AppendRow({"1", "http://a.example/x,y", "正,常", "3,01", "Moved, Permanently", "http://b/?a=1,2", "Title",
                     "Chrome"});
    table.AppendRow({"2", "http://q.example/\"quoted\"", "", "", "say \"hi\"", "", "T \"2\"", ""});
    table.AppendRow({"3", "", "", "", "", "", "", ""});
}

TEST(CsvExportTest, BuildsHeaderAndRowsByteForByte)
{
    ResultsTable table;
    Fill(table);
    // The id stays unquoted, and empty fields still get their quotes. In row 1 the code "3,01"
    // comes out as "301".
    EXPECT_EQ(BuildCsvText(table),
              kHeader +
                  // Commas leave Host, Code, Status and Redirection; the Url keeps them.
                  "1,\"http://a.example/x,y\",\"正常\",\"301\",\"Moved Permanently\",\"http://b/?a=12\"\r\n"
                  // A double quote inside a quoted field is doubled.
                  "2,\"http://q.example/\"\"quoted\"\"\",\"\",\"\",\"say \"\"hi\"\"\",\"\"\r\n"
                  "3,\"\",\"\",\"\",\"\",\"\"\r\n");

    const ResultsTable empty;
    EXPECT_EQ(BuildCsvText(empty), kHeader);
}

TEST(CsvExportTest, TheExcelTypeIsTheSameBytesBehindAByteOrderMark)
{
    ResultsTable table;
    Fill(table);
    // The mark is three bytes in front; header and rows do not change.
    EXPECT_EQ(BuildCsvText(table, CsvByteOrderMark::With), "\xEF\xBB\xBF" + BuildCsvText(table));
    EXPECT_EQ(BuildCsvText(table, CsvByteOrderMark::Without), BuildCsvText(table));
    EXPECT_EQ(BuildCsvText(ResultsTable(), CsvByteOrderMark::With), "\xEF\xBB\xBF" + kHeader);
}

TEST(CsvExportTest, WritesTheFileAndReportsAFileThatCannotBeMade)
{
    ScopedTempDir folder;
    const auto path = folder.WriteFile("out.csv", "old content that is longer than the export");
    ResultsTable table;
    Fill(table);
    // The existing file is replaced, with none of the old content left after the new.
    ASSERT_TRUE(WriteCsvFile(path, BuildCsvText(table)));
    EXPECT_EQ(ReadWholeFile(path), BuildCsvText(table));
    // The folder above the file is not created, so the write fails.
    EXPECT_FALSE(WriteCsvFile(folder.Path() / "missing" / "out.csv", "x"));
}

TEST(ClipboardTextTest, CopiesTheSelectedRowsInTableOrder)
{
    ResultsTable table;
    Fill(table);
    EXPECT_EQ(BuildCopyLinksText(table), "");
    EXPECT_EQ(BuildCopyRowsText(table), "");

    // Selected last row first, yet the output below follows the table.
    table.SetSelected(2, true);
    table.SetSelected(0, true);
    // Row 3 has an empty Url and still gives a line, hence the second bare line end.
    EXPECT_EQ(BuildCopyLinksText(table), "http://a.example/x,y\r\n\r\n");
    EXPECT_EQ(BuildCopyRowsText(table),
              "1,\"http://a.example/x,y\",\"正,常\",\"3,01\",\"Moved, Permanently\",\"http://b/?a=1,2\",\"Title\","
              "\"Chrome\"\r\n"
              "3,\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n");

    table.SetAllSelected(false);
    table.SetSelected(1, true);
    EXPECT_EQ(BuildCopyRowsText(table),
              "2,\"http://q.example/\"\"quoted\"\"\",\"\",\"\",\"say \"\"hi\"\"\",\"\",\"T \"\"2\"\"\",\"\"\r\n");
}

}  // namespace
}  // namespace zarvel
