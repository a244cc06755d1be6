#pragma once
// The texts the two copy commands put on the clipboard, built from the selected rows in table
// order. Both are empty when no row is selected.

#include <string>

#include "table/results_table.h"

namespace zarvel {

// Each selected row's Url cell followed by CR LF.
[[nodiscard]] std::string BuildCopyLinksText(const ResultsTable& table);
// Each selected row as Id,"Url","Host","Code","Status","Redirection","Title","Referer" and
// CR LF: the Id unquoted, the seven other cells between double quotes with a double quote
// inside doubled, nothing removed.
[[nodiscard]] std::string BuildCopyRowsText(const ResultsTable& table);

}  // namespace zarvel
