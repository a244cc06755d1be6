#pragma once
// The JSON output of a run's rows: one object per link, one per line (JSON Lines), with the eight
// cells, the verdict class, the Detail text and the evidence. The schema of one line is
// docs/zarvel-check-output.schema.json.

#include <string>
#include <string_view>

namespace zarvel {
class ResultsTable;
}

namespace zarvel::report {

// The object of one row, without a line end.
[[nodiscard]] std::string BuildJsonLine(const ResultsTable& table, int row);
// The line of a row that kept its results from the session file (--max-age): the same object
// with "kept": true at its end.
[[nodiscard]] std::string MarkKeptJsonLine(std::string line);

}  // namespace zarvel::report
