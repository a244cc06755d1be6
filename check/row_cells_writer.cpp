/*
 * Copies one check's results into a row's cells, then settles its verdict with the row's history
 * and stores both in the record.
 */
#include "check/row_cells_writer.h"

#include "verdict/parking_list.h"
#include "table/results_table.h"

namespace zarvel {

void WriteStatusCells(ResultsTable& table, int row, const RowStatusCells& cells)
{
    table.SetCell(row, ResultColumn::Code, cells.code);
    table.SetCell(row, ResultColumn::Status, cells.status);
    if (cells.redirection)
        table.SetCell(row, ResultColumn::Redirection, *cells.redirection);

    // The record is read, changed and set back whole, so the fields not touched here keep their
    // values.
    RowRecord record = table.Record(row);
    record.host = cells.hostEvidence;
    Verdict verdict = cells.verdict;
    const std::string& url = table.Cell(row, ResultColumn::Url);
    if (verdict.verdictClass == VerdictClass::None) {
        // Cells made by hand (not by CheckOneRow) carry no verdict yet.
        RowStatusCells judged = cells;
        // The cells are const, so the verdict is decided on a copy.
        judged.hostEvidence = record.host;
        DecideRowVerdict(url, judged, CurrentParkingList().get());
        verdict = std::move(judged.verdict);
    }
    // A checkedAt of 0 means no time was noted, so the present time stands in.
    ApplyHistory(verdict, record.history, cells.checkedAt != 0 ? cells.checkedAt : CheckTimeNow());
    record.verdict = std::move(verdict);
    table.SetRecord(row, std::move(record));
}

}  // namespace zarvel
