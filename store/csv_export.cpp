/*
 * Turns table rows into CSV text and writes such a text to disk. Both builders put the optional
 * mark and the header first, then pass each row's cells to AppendCsvRowLine, which alone decides
 * field order and quoting. Building and writing are separate steps, so the caller hands the
 * finished text to WriteCsvFile.
 */
#include "store/csv_export.h"

#include "store/quoted_field.h"
#include "store/replace_file.h"

namespace zarvel {

namespace {

const std::string& CellOf(const RowCells& cells, ResultColumn column)
{
    return cells[static_cast<size_t>(column)];
}

}  // namespace

void AppendCsvRowLine(std::string& text, const RowCells& cells)
{
    text += CellOf(cells, ResultColumn::Id);
    text += ',';
    // The Url keeps its commas, as dropping one would change the link.
    AppendQuotedField(text, CellOf(cells, ResultColumn::Url));
    for (const ResultColumn column :
         {ResultColumn::Host, ResultColumn::Code, ResultColumn::Status, ResultColumn::Redirection}) {
        text += ',';
        // A status of "a, b" is written as "a b" between its quotes.
        AppendQuotedField(text, CellOf(cells, column), DropCommas::Yes);
    }
    text += "\r\n";
}

std::string CsvRowLine(const RowCells& cells)
{
    std::string line;
    AppendCsvRowLine(line, cells);
    return line;
}

std::string BuildCsvText(const ResultsTable& table, CsvByteOrderMark mark)
{
    std::string text;
    if (mark == CsvByteOrderMark::With)
        text = kUtf8ByteOrderMark;
    text += kCsvHeaderLine;
    // Reused for all rows: the six cells the line needs are overwritten each time, so nothing
    // carries over from the row before.
    RowCells cells;
    for (int r = 0; r < table.RowCount(); ++r) {
        for (const ResultColumn column : {ResultColumn::Id, ResultColumn::Url, ResultColumn::Host, ResultColumn::Code,
                                          ResultColumn::Status, ResultColumn::Redirection})
            cells[static_cast<size_t>(column)] = table.Cell(r, column);
        AppendCsvRowLine(text, cells);
    }
    return text;
}

std::string BuildCsvTextOfRows(const ResultsTable& table, const std::vector<int>& rows, CsvByteOrderMark mark)
{
    std::string text;
    if (mark == CsvByteOrderMark::With)
        text = kUtf8ByteOrderMark;
    text += kCsvHeaderLine;
    for (const int row : rows)
        if (table.IsValidRow(row))
            AppendCsvRowLine(text, table.RowText(row));
    return text;
}

bool WriteCsvFile(const std::filesystem::path& path, std::string_view text, std::error_code* error)
{
    return WriteFileReplacing(path, text, error, NewFileMode::Shared);
}

}  // namespace zarvel
