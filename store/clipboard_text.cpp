/*
 * Builds both clipboard texts by walking the table's selected rows and appending one CR LF line
 * for each.
 */
#include "store/clipboard_text.h"

#include "store/quoted_field.h"

namespace zarvel {

std::string BuildCopyLinksText(const ResultsTable& table)
{
    std::string text;
    for (const int row : table.SelectedRows()) {
        text += table.Cell(row, ResultColumn::Url);
        text += "\r\n";
    }
    return text;
}

std::string BuildCopyRowsText(const ResultsTable& table)
{
    std::string text;
    for (const int row : table.SelectedRows()) {
        text += table.Cell(row, ResultColumn::Id);
        // Starts at Url because the Id is already written; the column numbers set the order of the
        // fields.
        for (int column = static_cast<int>(ResultColumn::Url); column < kResultColumnCount; ++column) {
            text += ',';
            AppendQuotedField(text, table.Cell(row, static_cast<ResultColumn>(column)));
        }
        text += "\r\n";
    }
    return text;
}

}  // namespace zarvel
