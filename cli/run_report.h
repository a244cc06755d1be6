#pragma once
// What zarvel-check writes at the end of a run: the output made from the results (a report, or
// any format with --output) and the session file. The exit status is the run's own
// (CommandLineRun::ExitStatus), judged from the rows as they were decided.

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/run_results.h"

namespace zarvel {
class ResultsTable;
}

namespace zarvel::cli {

// The text of the output format for the results: for csv and json the rows the run decided
// (as they were printed while it ran), for the reports every row.
[[nodiscard]] std::string BuildOutputText(const RunResults& results, OutputFormat format,
                                          const report::ReportOptions& options = {});

// The format when none was given: with --crawl, on a terminal and without --output, the
// compact lines (where each broken link is), else CSV.
void ChooseDefaultFormat(Options& options, bool outputIsTerminal);

// Whether rows are printed on standard output while the run goes on: csv and json without
// --output, and not for a crawl. Everything else is written once the run has ended.
[[nodiscard]] bool PrintsWhileRunning(const Options& options);

// Hears, before each output of the end of a run is written and once all are, what an end of
// the program right then would leave unwritten: one sentence per output ("the session s.ini
// was not saved; it is as it was before the run"), empty once everything is written.
using UnsavedOutputs = std::function<void(std::vector<std::string>)>;

// What a run leaves once it has ended: the output made from the results (a report, or any
// format with --output, written whole with write-then-rename) and, when `saveSession`, the
// session file with every link of the run. False, with the reason on `err`, when a file could
// not be written (the old file then stays as it was).
//
// For tests: with ZARVEL_TEST_SAVE_GATE naming a fifo, nothing is written until a writer has
// opened the fifo and closed it again, so that a test can interrupt the program in its save.
// `crawlCut`: a crawl that was interrupted, whose session keeps the links it had not found yet.
[[nodiscard]] bool WriteRunOutputs(const Options& options, RunResults& results, bool saveSession, std::FILE* out,
                                   std::FILE* err, const UnsavedOutputs& unsaved = {}, bool crawlCut = false);

// Puts the --parking-list file in force. A file that cannot be read as a list leaves no list
// at all (parked domains then read "parking check unknown") and says so on `err`.
void ApplyParkingListOption(const Options& options, std::FILE* err);

}  // namespace zarvel::cli
