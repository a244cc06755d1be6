#pragma once
// What zarvel-check reports at the end of a run: the results in the chosen format on standard
// output, a summary line by verdict class on standard error, and the exit status.

#include <cstdio>
#include <string>

#include "cli/options.h"

namespace zarvel {
class ResultsTable;
}

namespace zarvel::cli {

// 1 when a link is broken (with `strict` also blocked, transient, unknown or unchecked), else 0.
[[nodiscard]] int ExitStatusOfVerdicts(const ResultsTable& table, bool strict);

// Writes the results and the summary; returns the exit status of the verdicts.
[[nodiscard]] int WriteRunReport(const ResultsTable& table, const Options& options, std::FILE* out, std::FILE* err);

// Puts the --parking-list file in force. A file that cannot be read as a list leaves no list
// at all (parked domains then read "parking check unknown") and says so on `err`.
void ApplyParkingListOption(const Options& options, std::FILE* err);

}  // namespace zarvel::cli
