#pragma once
// The CSV export and the "Copy 拷贝本行" text of a chosen list of rows, in the order given:
// what the window writes for the rows its list shows (filtered and sorted). Same bytes per
// row as the whole-table export and the copy command.

#include <string>
#include <vector>

#include "table/results_table.h"

namespace zarvel {

// The CSV header line, then each row's line.
[[nodiscard]] std::string BuildCsvTextOfRows(const ResultsTable& table, const std::vector<int>& rows);
// Each row as the copy command writes it; empty for no rows.
[[nodiscard]] std::string BuildCopyRowsTextOfRows(const ResultsTable& table, const std::vector<int>& rows);

}  // namespace zarvel
