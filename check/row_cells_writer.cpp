#include "check/row_cells_writer.h"

#include "check/results_table.h"

namespace zarvel {

void WriteStatusCells(ResultsTable& table, int row, const RowStatusCells& cells)
{
    table.SetCell(row, ResultColumn::Code, cells.code);
    table.SetCell(row, ResultColumn::Status, cells.status);
    if (cells.redirection)
        table.SetCell(row, ResultColumn::Redirection, *cells.redirection);
}

}  // namespace zarvel
