/*
 * Appends to one string: Id goes in bare, the cells from Url to Referer through AppendQuotedField,
 * and the loop's bound leaves Detail out.
 */
#include "store/shown_rows_text.h"

#include "store/csv_export.h"
#include "store/quoted_field.h"

namespace zarvel {

std::string BuildCopyRowsTextOfRows(const ResultsTable& table, const std::vector<int>& rows)
{
    std::string text;
    for (const int row : rows) {
        // An index outside the table is skipped whole, without a blank line.
        if (!table.IsValidRow(row))
            continue;
        text += table.Cell(row, ResultColumn::Id);
        for (int column = ColumnIndex(ResultColumn::Url); column < kResultColumnCount; ++column) {
            text += ',';
            AppendQuotedField(text, table.Cell(row, static_cast<ResultColumn>(column)));
        }
        text += "\r\n";
    }
    return text;
}

}  // namespace zarvel
