/*
 * Builds the detailed CSV in memory and hands it to WriteFileReplacing in one go. The whole-table
 * versions go through the row-list builder, so both kinds of export share one format. Each line is
 * made of the shown columns, followed by three fields taken from the row's record.
 */
#include "store/detailed_csv_export.h"

#include "store/quoted_field.h"
#include "store/replace_file.h"
#include "table/result_column.h"
#include "verdict/link_history.h"

namespace zarvel {

namespace {

// Must stay in the order in which the row loop appends the verdict, the time and the evidence.
constexpr std::string_view kDetailHeadings[] = {"Verdict 判定", "Last Checked 上次检查", "Evidence 证据"};

// Writes the comma before the field rather than after it, so a line never ends with one; the first
// field of a line passes true.
void AppendField(std::string& text, std::string_view field, bool first = false)
{
    if (!first)
        text += ',';
    AppendQuotedField(text, field);
}

}  // namespace

std::string BuildDetailedCsvText(const ResultsTable& table)
{
    // Lists every row number in table order: three rows give 0, 1, 2.
    std::vector<int> rows(static_cast<size_t>(table.RowCount()));
    for (size_t row = 0; row < rows.size(); ++row)
        rows[row] = static_cast<int>(row);
    return BuildDetailedCsvTextOfRows(table, rows);
}

std::string BuildDetailedCsvTextOfRows(const ResultsTable& table, const std::vector<int>& rows)
{
    std::string text;
    for (int column = 0; column < kShownColumnCount; ++column)
        AppendField(text, ShownColumnHeading(column).text, column == 0);
    for (const std::string_view heading : kDetailHeadings)
        AppendField(text, heading);
    text += "\r\n";

    for (const int row : rows) {
        // Checked before any cell or record is read; a row number that does not exist adds no
        // line.
        if (!table.IsValidRow(row))
            continue;
        for (int column = 0; column < kShownColumnCount; ++column)
            AppendField(text, table.Cell(row, static_cast<ResultColumn>(column)), column == 0);
        const RowRecord& record = table.Record(row);
        AppendField(text, VerdictClassName(record.verdict.verdictClass));
        // A link without a check time still gets an empty quoted field, so the evidence stays
        // under its heading.
        AppendField(text, record.history.lastChecked ? FormatCheckTime(*record.history.lastChecked) : std::string());
        std::string facts;
        for (const std::string& fact : record.verdict.evidence) {
            // The separator goes in only once there is text before it: "a" and "b" become "a; b",
            // and no evidence gives an empty field.
            if (!facts.empty())
                facts += "; ";
            facts += fact;
        }
        AppendField(text, facts);
        text += "\r\n";
    }
    return text;
}

bool ExportDetailedCsv(const ResultsTable& table, const std::filesystem::path& path, std::error_code* error)
{
    return WriteFileReplacing(path, BuildDetailedCsvText(table), error, NewFileMode::Shared);
}

bool ExportDetailedCsv(const ResultsTable& table, const std::vector<int>& rows, const std::filesystem::path& path,
                       std::error_code* error)
{
    return WriteFileReplacing(path, BuildDetailedCsvTextOfRows(table, rows), error, NewFileMode::Shared);
}

}  // namespace zarvel
