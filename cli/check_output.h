#pragma once
// zarvel-check's output while a run goes on: rows are decided out of order but printed in the
// order of the links, each as soon as every row before it has been printed, in the format of
// the window's CSV export or as JSON lines. Each decided row is also kept in the run's results
// (cli/run_results.h), which the reports, --output and the session file are made from. On a
// terminal, standard error shows one progress line; at the end, a summary by verdict class.
//
// Threads: every member runs on the run's coordinator thread. With --suggest-archive the
// archive's answers come on the archive queue's own thread (archive/archive_question_queue.h),
// so that its one question a second never holds the run up: that thread prints the rows its
// answer lets go, and hands the answer to the coordinator, which alone writes the results. One
// mutex guards what both threads touch: the rows held back, the answers handed over and the
// writes to `out` and `notes`.

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive/archive_lookup.h"
#include "archive/archive_question_queue.h"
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
    ~OrderedRowOutput();
    OrderedRowOutput(const OrderedRowOutput&) = delete;
    OrderedRowOutput& operator=(const OrderedRowOutput&) = delete;

    // Row `row` (from 0) is decided; prints it and every decided row behind it that may go.
    // The row's verdict is judged with the history the results hold for it.
    void RowDecided(int row, const std::string& host, const RowStatusCells& cells);
    // Row `row` is left out by the run's rules: a JSON line with the verdict "Excluded 已排除";
    // nothing in CSV. It counts as decided, in no verdict class.
    void RowExcluded(int row);
    // Answer codes whose rows count as OK (their cells stay as answered).
    void SetAcceptedCodes(std::vector<CodeRange> accepted) { m_accepted = std::move(accepted); }
    // With a lookup, each broken row asks it for an archived copy, beside the run, and is
    // printed once the answer came (rows still go out in their order): JSON lines carry the
    // copy and the answer in their Detail, CSV rows (which have no Detail) get a line on
    // `notes`, in the order the questions were asked. The lookup must outlive PrintTheRest
    // (or the output, when that is not called).
    void SuggestArchivedCopies(ArchiveLookup* lookup, std::FILE* notes);
    // Row `row` keeps the results it has (a link OK within the maximum age).
    void RowKept(int row);
    // Row `row`, decided and not yet printed, gets `verdict` instead of the one it was decided
    // with; the counts follow.
    void ChangeVerdict(int row, Verdict verdict);
    // Waits for the archive's answers still open, then prints the decided rows still held back
    // (an interrupted run: rows not decided are left out). No question is asked after it.
    void PrintTheRest();
    void Flush();

    [[nodiscard]] int Decided() const noexcept { return m_decided; }
    [[nodiscard]] int Broken() const noexcept { return m_counts.Of(VerdictClass::Broken); }
    // The decided rows by verdict class (rows not decided are not counted).
    [[nodiscard]] const VerdictCounts& Counts() const noexcept { return m_counts; }
    [[nodiscard]] int Excluded() const noexcept { return m_excluded; }

private:
    enum class AsksArchive { No, Yes };

    void Decided(int row, bool counted = true, AsksArchive asks = AsksArchive::No);
    void AskArchive(int row);
    // The archive queue's thread: `row` (as `copy` holds it) got its answer.
    void ArchiveAnswered(int row, ResultsTable& copy, bool kept, const ArchiveLookupResult& result);
    // Notes the answers handed over in the results.
    void ApplyArchiveAnswers();
    void HoldLocked(int row, std::optional<std::string> line);

    std::FILE* m_out;
    OutputFormat m_format;
    RunResults& m_results;
    std::vector<CodeRange> m_accepted;
    int m_excluded = 0;
    VerdictCounts m_counts;
    int m_decided = 0;
    std::FILE* m_notes = nullptr;

    std::mutex m_mutex;
    int m_nextToPrint = 0;
    // Decided rows behind one not yet printable, as lines; nothing while its question is open.
    std::map<int, std::optional<std::string>> m_waiting;
    std::vector<std::pair<int, ArchiveLookupResult>> m_answers;  // not yet in the results
    // Last: destroyed first, so that its thread has ended before what it uses goes.
    std::unique_ptr<ArchiveQuestionQueue> m_questions;
};

// A decided row's line (line end included) in a row format, as zarvel-check prints it: the
// JSON line of a row that kept its results from the session says so; a row the rules left
// out has no CSV line.
[[nodiscard]] std::string RowLineOfRun(const ResultsTable& table, int row, OutputFormat format, bool kept);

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
    // Takes the line away, so that what comes next on standard error starts a line of its own.
    void Clear();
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
