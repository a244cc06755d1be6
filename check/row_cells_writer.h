#pragma once
// Writes the cells one row's check yielded into the table. The one place that knows which
// result goes into which column, shared by every kind of run. Window thread only.

#include "check/row_check.h"

namespace zarvel {

class ResultsTable;

void WriteStatusCells(ResultsTable& table, int row, const RowStatusCells& cells);

}  // namespace zarvel
