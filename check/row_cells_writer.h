#pragma once
// Writes the cells one row's check yielded into the table. The one place that knows which
// result goes into which column, shared by every kind of run. Window thread only.
//
// It also writes the row's record: the verdict, judged with the row's history (which counts
// this check once), and the host findings the check brought (a row whose Host cell was
// copied from an earlier row of the same host brings that row's findings). Nothing else in
// the table goes into the verdict, so it does not depend on which row finished first.

#include "check/row_check.h"

namespace zarvel {

class ResultsTable;

void WriteStatusCells(ResultsTable& table, int row, const RowStatusCells& cells);

}  // namespace zarvel
