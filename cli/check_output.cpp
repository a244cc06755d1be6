/*
 * Turns each decided row into a line of the chosen format and writes the lines in link order,
 * although rows are decided in any order. RowDecided, RowKept and RowExcluded settle the row in
 * the run's results and then call Decided, which counts it and either passes its line to
 * HoldLocked or asks the archive first. An answer returns through ArchiveAnswered, which works on
 * a copy of the row and leaves the answer in m_answers until ApplyArchiveAnswers writes it into
 * the results. PrintTheRest comes after the last decided row, as it ends the question queue.
 * ProgressLine works apart from all this.
 */
#include "cli/check_output.h"

#include <unistd.h>

#include <charconv>

#include "table/results_table.h"
#include "check/row_cells_writer.h"
#include "report/json_lines.h"
#include "cli/link_rules.h"
#include "report/output_formats.h"
#include "platform/text.h"

namespace zarvel::cli {

std::string RowLineOfRun(const ResultsTable& table, int row, OutputFormat format, bool kept)
{
    if (kept && format == OutputFormat::Json)
        return report::MarkKeptJsonLine(report::BuildJsonLine(table, row)) + "\n";
    // The line may stay empty for a row the format leaves out; HoldLocked then writes nothing but
    // still moves on to the next row.
    std::string line;
    report::EntryOf(format).appendRowLine(line, table, row);
    return line;
}

bool IsAnsweredBelow400(const std::string& code)
{
    int value = -1;
    const auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), value);
    // The whole cell must be a number: "301" passes, while "404", "-1", "200 OK" (parsing stops at
    // the space) and an empty cell (a parse error) do not.
    return error == std::errc() && end == code.data() + code.size() && value >= 0 && value < 400;
}

OrderedRowOutput::OrderedRowOutput(std::FILE* out, OutputFormat format, RunResults& results)
    : m_out(out), m_format(format), m_results(results)
{
    const std::string_view header = report::EntryOf(m_format).header;
    if (m_out != nullptr && !header.empty())
        std::fwrite(header.data(), 1, header.size(), m_out);
}

OrderedRowOutput::~OrderedRowOutput() = default;

void OrderedRowOutput::SuggestArchivedCopies(ArchiveLookup* lookup, std::FILE* notes)
{
    // Set without the lock, so this has to be called before the first row is decided.
    m_notes = notes;
    m_questions = lookup != nullptr ? std::make_unique<ArchiveQuestionQueue>(*lookup) : nullptr;
}

void OrderedRowOutput::RowDecided(int row, const std::string& host, const RowStatusCells& cells)
{
    ResultsTable& results = m_results.Table();
    (void)m_results.Prepare(row);
    RowCells rowCells = results.RowText(row);
    rowCells[ColumnIndex(ResultColumn::Host)] = host;
    rowCells[ColumnIndex(ResultColumn::Code)] = cells.code;
    rowCells[ColumnIndex(ResultColumn::Status)] = cells.status;
    rowCells[ColumnIndex(ResultColumn::Redirection)] = cells.redirection.value_or(std::string());
    // A table of this one row decides its Detail and verdict exactly as the window's table
    // does, with the history the link brought from the session.
    ResultsTable decided;
    decided.AppendRow(rowCells);
    RowRecord record = results.Record(row);
    // Only the history is carried over; an old verdict must not pass for the one this check is
    // about to give.
    record.verdict = Verdict{};
    decided.SetRecord(0, std::move(record));
    WriteStatusCells(decided, 0, cells);
    // Runs after WriteStatusCells because it replaces the verdict judged there; a row that is
    // already OK keeps its own.
    if (cells.statusCode >= 0 && IsAcceptedCode(m_accepted, cells.statusCode) &&
        decided.Record(0).verdict.verdictClass != VerdictClass::Ok) {
        RowRecord accepted = decided.Record(0);
        accepted.verdict = AcceptedVerdict(accepted.verdict, cells.statusCode);
        (void)decided.SetRecord(0, std::move(accepted));
    }
    // Asked only now, so that a row whose accepted code took it out of Broken sends no question.
    const bool asks = m_questions != nullptr && decided.Record(0).verdict.verdictClass == VerdictClass::Broken;
    for (const ResultColumn column :
         {ResultColumn::Host, ResultColumn::Code, ResultColumn::Status, ResultColumn::Redirection})
        results.SetCell(row, column, decided.Cell(0, column));
    // The record has to be in the results before Decided, which reads both the verdict class and
    // the printed line from there.
    results.SetRecord(row, decided.Record(0));
    Decided(row, true, asks ? AsksArchive::Yes : AsksArchive::No);
}

void OrderedRowOutput::RowKept(int row)
{
    (void)m_results.Prepare(row);
    // Counts in the class of the verdict it kept, and never asks the archive, even when that
    // verdict is Broken.
    Decided(row);
}

void OrderedRowOutput::ChangeVerdict(int row, Verdict verdict)
{
    ResultsTable& table = m_results.Table();
    RowRecord record = table.Record(row);
    // The row must have been counted when it was decided, or the old class would lose a row it
    // never had. A line already made from the row is not rebuilt.
    --m_counts.byClass[static_cast<size_t>(record.verdict.verdictClass)];
    ++m_counts.byClass[static_cast<size_t>(verdict.verdictClass)];
    record.verdict = std::move(verdict);
    (void)table.SetRecord(row, std::move(record));
}

void OrderedRowOutput::RowExcluded(int row)
{
    (void)m_results.Prepare(row);
    RowRecord record = m_results.Table().Record(row);
    record.verdict = ExcludedVerdict();
    (void)m_results.Table().SetRecord(row, std::move(record));
    // Counted here instead of by class, so Decided() equals the sum of the classes plus
    // Excluded().
    ++m_excluded;
    Decided(row, false);
}

void OrderedRowOutput::Decided(int row, bool counted, AsksArchive asks)
{
    ApplyArchiveAnswers();
    const ResultsTable& results = m_results.Table();
    m_results.SetDecided(row);
    ++m_decided;
    if (counted)
        ++m_counts.byClass[static_cast<size_t>(results.Record(row).verdict.verdictClass)];
    // Comes before the check for m_out: the answer belongs in the results even when nothing is
    // printed during the run.
    if (asks == AsksArchive::Yes) {
        AskArchive(row);
        return;
    }
    if (m_out == nullptr)
        return;
    // Made before taking the lock, so that the archive's thread does not wait while a line is
    // formatted.
    std::string line = RowLineOfRun(results, row, m_format, m_results.IsKept(row));
    const std::lock_guard lock(m_mutex);
    HoldLocked(row, std::move(line));
}

void OrderedRowOutput::HoldLocked(int row, std::optional<std::string> line)
{
    // The caller holds m_mutex. A row that asks the archive comes here twice, first with nothing
    // and then with its line, which replaces the empty entry. If row 1 is decided first it waits;
    // row 0 then prints both and m_nextToPrint becomes 2. An entry without a line stops the loop,
    // and all rows behind it wait.
    m_waiting.insert_or_assign(row, std::move(line));
    for (auto next = m_waiting.begin(); next != m_waiting.end() && next->first == m_nextToPrint && next->second;
         next = m_waiting.erase(next), ++m_nextToPrint)
        std::fwrite(next->second->data(), 1, next->second->size(), m_out);
}

void OrderedRowOutput::AskArchive(int row)
{
    const ResultsTable& results = m_results.Table();
    // The row as it is now, for its line once the answer came: the results themselves are the
    // coordinator's alone.
    auto copy = std::make_shared<ResultsTable>();
    copy->AppendRow(results.RowText(row));
    (void)copy->SetRecord(0, results.Record(row));
    const bool kept = m_results.IsKept(row);
    if (m_out != nullptr) {
        const std::lock_guard lock(m_mutex);
        // The empty entry must be in place before the question is asked: the answer may come at
        // once on the other thread, and an empty entry written after it would hold up every later
        // row. The lock is released before Ask.
        HoldLocked(row, std::nullopt);
    }
    // The date a bookmark was added is not known here: the nearest copy is the newest.
    m_questions->Ask(results.Cell(row, ResultColumn::Url), {},
                     [this, row, copy, kept](const ArchiveLookupResult& result) {
                         ArchiveAnswered(row, *copy, kept, result);
                     });
}

void OrderedRowOutput::ArchiveAnswered(int row, ResultsTable& copy, bool kept, const ArchiveLookupResult& result)
{
    // A cancelled question leaves the row as it was decided, with no note.
    const bool cancelled = result.status == ArchiveLookupStatus::Cancelled;
    if (!cancelled) {
        RowRecord record = copy.Record(0);
        NoteArchiveLookup(record, result);
        (void)copy.SetRecord(0, std::move(record));
    }
    // A cancelled row gets its line too, or the rows behind it would stay held back.
    std::string line = m_out != nullptr ? RowLineOfRun(copy, 0, m_format, kept) : std::string();
    const std::lock_guard lock(m_mutex);
    // The note, the answer and the row's line go out under one lock, so notes and lines from the
    // two threads do not mix.
    if (!cancelled && m_format == OutputFormat::Csv && m_notes != nullptr) {
        const std::string note =
            ToValidUtf8(copy.Cell(0, ResultColumn::Url)) + ": " + ArchiveLookupText(result) + "\n";
        std::fwrite(note.data(), 1, note.size(), m_notes);
    }
    if (!cancelled)
        m_answers.emplace_back(row, result);
    if (m_out != nullptr)
        HoldLocked(row, std::move(line));
}

void OrderedRowOutput::ApplyArchiveAnswers()
{
    std::vector<std::pair<int, ArchiveLookupResult>> answers;
    {
        const std::lock_guard lock(m_mutex);
        // Takes all answers in one step, so the lock is not held while the results are written.
        answers.swap(m_answers);
    }
    ResultsTable& results = m_results.Table();
    for (const auto& [row, result] : answers) {
        // Into the record as it is now: the run's end may have added to it meanwhile.
        RowRecord record = results.Record(row);
        NoteArchiveLookup(record, result);
        (void)results.SetRecord(row, std::move(record));
    }
}

void OrderedRowOutput::PrintTheRest()
{
    if (m_questions != nullptr) {
        // Waits without holding m_mutex, which ArchiveAnswered needs to finish. Once the queue is
        // gone no new answer can arrive, so the ApplyArchiveAnswers below takes the last of them.
        m_questions->WaitUntilAnswered();
        m_questions.reset();
    }
    ApplyArchiveAnswers();
    if (m_out == nullptr)
        return;
    const std::lock_guard lock(m_mutex);
    // The map is sorted by row, so the order holds across gaps: with row 6 never decided, rows 5
    // and 7 are printed one after the other.
    for (const auto& [row, line] : m_waiting)
        if (line)
            std::fwrite(line->data(), 1, line->size(), m_out);
    m_waiting.clear();
}

void OrderedRowOutput::Flush()
{
    ApplyArchiveAnswers();
    if (m_out == nullptr)
        return;
    const std::lock_guard lock(m_mutex);
    std::fflush(m_out);
}

ProgressLine::ProgressLine(int total)
    : m_enabled(isatty(STDERR_FILENO) == 1), m_total(total), m_start(std::chrono::steady_clock::now())
{
}

ProgressLine::~ProgressLine()
{
    Clear();
}

void ProgressLine::Clear()
{
    // Without this check the escape sequence would also end up in a standard error that is
    // redirected to a file.
    if (m_shownSomething)
        std::fputs("\r\033[K", stderr);
    m_shownSomething = false;
}

void ProgressLine::Show(int done, int broken, bool force)
{
    if (!m_enabled)
        return;
    const auto now = std::chrono::steady_clock::now();
    // `force` skips the waiting time, not the terminal check above.
    if (!force && now - m_lastShown < std::chrono::milliseconds(100))
        return;
    m_lastShown = now;
    const double seconds = std::chrono::duration<double>(now - m_start).count();
    // 50 rows in 4 seconds show as 12.5 links/s; at the very start, with no time passed, the rate
    // is 0.
    const double rate = seconds > 0 ? done / seconds : 0.0;
    // Returns to the line's start and erases it first, so a shorter text leaves no remains of a
    // longer one.
    std::fprintf(stderr, "\r\033[K[%d/%d] %d broken, %.1f links/s", done, m_total, broken, rate);
    std::fflush(stderr);
    m_shownSomething = true;
}

}  // namespace zarvel::cli
