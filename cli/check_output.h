#pragma once
// zarvel-check's output while a run goes on: rows are decided out of order but printed in the
// order of the links, each as soon as every row before it has been printed, in the format of
// the window's CSV export or as JSON lines. Each decided row is also kept in the run's results
// (cli/run_results.h), which the reports, --output and the session file are made from. On a
// terminal, standard error shows one progress line; at the end, a summary by verdict class.

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "archive/archive_lookup.h"
#include "check/row_check.h"
#include "table/verdict_summary.h"
#include "cli/options.h"
#include "cli/run_results.h"

namespace zarvel {
class ResultsTable;
}

namespace zarvel::cli {

class OrderedRowOutput {
public:
    // Writes the CSV header line to `out` at once (JSON lines have none). With `out` null
    // nothing is printed while the run goes on: the output is made from the results at its end.
    OrderedRowOutput(std::FILE* out, OutputFormat format, RunResults& results);

    // Row `row` (from 0) is decided; prints it and every decided row behind it that may go.
    // The row's verdict is judged with the history the results hold for it.
    void RowDecided(int row, const std::string& host, const RowStatusCells& cells);
    // Row `row` is left out by the run's rules: a JSON line with the verdict "Excluded 已排除";
    // nothing in CSV. It counts as decided, in no verdict class.
    void RowExcluded(int row);
    // Answer codes whose rows count as OK (their cells stay as answered).
    void SetAcceptedCodes(std::vector<CodeRange> accepted) { m_accepted = std::move(accepted); }
    // With a lookup, each broken row asks it for an archived copy before it is printed: JSON
    // lines carry the copy and the answer in their Detail, CSV rows (which have no Detail)
    // get a line on `notes`. The lookup must outlive the output.
    void SuggestArchivedCopies(ArchiveLookup* lookup, std::FILE* notes) noexcept
    {
        m_archive = lookup;
        m_notes = notes;
    }
    // Row `row` keeps the results it has (a link OK within the maximum age).
    void RowKept(int row);
    // Prints the decided rows still held back (an interrupted run: rows not decided are left out).
    void PrintTheRest();
    void Flush();

    [[nodiscard]] int Decided() const noexcept { return m_decided; }
    [[nodiscard]] int Broken() const noexcept { return m_counts.Of(VerdictClass::Broken); }
    // The decided rows by verdict class (rows not decided are not counted).
    [[nodiscard]] const VerdictCounts& Counts() const noexcept { return m_counts; }
    [[nodiscard]] int Excluded() const noexcept { return m_excluded; }

private:
    void SuggestArchivedCopy(ResultsTable& decided, const std::string& url);
    void Decided(int row, bool counted = true);

    std::FILE* m_out;
    OutputFormat m_format;
    RunResults& m_results;
    std::vector<CodeRange> m_accepted;
    int m_excluded = 0;
    VerdictCounts m_counts;
    int m_nextToPrint = 0;
    int m_decided = 0;
    std::map<int, std::string> m_waiting;  // decided rows behind one that is not, as lines
    ArchiveLookup* m_archive = nullptr;
    std::FILE* m_notes = nullptr;
};

// The JSON line of a decided row of the run, without its line end.
[[nodiscard]] std::string JsonLineOfRun(const RunResults& results, int row);

// True when the code cell is a number from 0 to 399.
[[nodiscard]] bool IsAnsweredBelow400(const std::string& code);

// The progress line on standard error, when that is a terminal: done/total, broken so far,
// links per second. Redrawn at most ten times a second.
class ProgressLine {
public:
    explicit ProgressLine(int total);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void Show(int done, int broken, bool force = false);
    // A run whose links grow while it goes on (a crawl) counts against the links found so far.
    void SetTotal(int total) noexcept { m_total = total; }

private:
    const bool m_enabled;
    int m_total;
    const std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_lastShown{};
    bool m_shownSomething = false;
};

}  // namespace zarvel::cli
