#pragma once
// The "Copy 拷贝本行" text of a chosen list of rows, in the order given: what the window copies
// for the rows its list shows (filtered and sorted). Same bytes per row as the copy command.
// The CSV export of such rows is BuildCsvTextOfRows (store/csv_export.h).

#include <string>
#include <vector>

#include "store/csv_export.h"
#include "table/results_table.h"

namespace zarvel {

// Each row as the copy command writes it; empty for no rows.
[[nodiscard]] std::string BuildCopyRowsTextOfRows(const ResultsTable& table, const std::vector<int>& rows);

}  // namespace zarvel
