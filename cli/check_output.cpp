#include "cli/check_output.h"

#include <unistd.h>

#include <charconv>

#include "table/results_table.h"
#include "check/row_cells_writer.h"
#include "cli/json_output.h"
#include "cli/link_rules.h"
#include "store/csv_export.h"
#include "platform/text.h"

namespace zarvel::cli {

std::string JsonLineOfRun(const RunResults& results, int row)
{
    std::string line = BuildJsonLine(results.Table(), row);
    return results.IsKept(row) ? MarkKeptJsonLine(std::move(line)) : line;
}

bool IsAnsweredBelow400(const std::string& code)
{
    int value = -1;
    const auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), value);
    return error == std::errc() && end == code.data() + code.size() && value >= 0 && value < 400;
}

OrderedRowOutput::OrderedRowOutput(std::FILE* out, OutputFormat format, RunResults& results)
    : m_out(out), m_format(format), m_results(results)
{
    if (m_out != nullptr && m_format == OutputFormat::Csv)
        std::fwrite(kCsvHeaderLine.data(), 1, kCsvHeaderLine.size(), m_out);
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
    record.verdict = Verdict{};
    decided.SetRecord(0, std::move(record));
    WriteStatusCells(decided, 0, cells);
    if (cells.statusCode >= 0 && IsAcceptedCode(m_accepted, cells.statusCode) &&
        decided.Record(0).verdict.verdictClass != VerdictClass::Ok) {
        RowRecord accepted = decided.Record(0);
        accepted.verdict = AcceptedVerdict(accepted.verdict, cells.statusCode);
        (void)decided.SetRecord(0, std::move(accepted));
    }
    if (m_archive != nullptr && decided.Record(0).verdict.verdictClass == VerdictClass::Broken)
        SuggestArchivedCopy(decided, rowCells[ColumnIndex(ResultColumn::Url)]);
    for (const ResultColumn column :
         {ResultColumn::Host, ResultColumn::Code, ResultColumn::Status, ResultColumn::Redirection})
        results.SetCell(row, column, decided.Cell(0, column));
    results.SetRecord(row, decided.Record(0));
    Decided(row);
}

void OrderedRowOutput::RowKept(int row)
{
    (void)m_results.Prepare(row);
    Decided(row);
}

void OrderedRowOutput::RowExcluded(int row)
{
    (void)m_results.Prepare(row);
    RowRecord record = m_results.Table().Record(row);
    record.verdict = ExcludedVerdict();
    (void)m_results.Table().SetRecord(row, std::move(record));
    ++m_excluded;
    Decided(row, false);
}

void OrderedRowOutput::Decided(int row, bool counted)
{
    const ResultsTable& results = m_results.Table();
    m_results.SetDecided(row);
    ++m_decided;
    if (counted)
        ++m_counts.byClass[static_cast<size_t>(results.Record(row).verdict.verdictClass)];
    if (m_out == nullptr)
        return;
    // An excluded link has a JSON line only: the CSV export lists links that were checked.
    std::string line;
    if (m_format == OutputFormat::Json)
        line = JsonLineOfRun(m_results, row) + "\n";
    else if (counted)
        line = CsvRowLine(results.RowText(row));
    m_waiting.emplace(row, std::move(line));
    for (auto next = m_waiting.begin(); next != m_waiting.end() && next->first == m_nextToPrint;
         next = m_waiting.erase(next), ++m_nextToPrint)
        std::fwrite(next->second.data(), 1, next->second.size(), m_out);
}

void OrderedRowOutput::SuggestArchivedCopy(ResultsTable& decided, const std::string& url)
{
    // The date a bookmark was added is not known here: the nearest copy is the newest.
    const ArchiveLookupResult result = m_archive->Find(url, {});
    if (result.status == ArchiveLookupStatus::Cancelled)
        return;
    RowRecord record = decided.Record(0);
    NoteArchiveLookup(record, result);
    decided.SetRecord(0, std::move(record));
    if (m_format == OutputFormat::Csv && m_notes != nullptr) {
        const std::string line = ToValidUtf8(url) + ": " + ArchiveLookupText(result) + "\n";
        std::fwrite(line.data(), 1, line.size(), m_notes);
    }
}

void OrderedRowOutput::PrintTheRest()
{
    if (m_out == nullptr)
        return;
    for (const auto& [row, line] : m_waiting)
        std::fwrite(line.data(), 1, line.size(), m_out);
    m_waiting.clear();
}

void OrderedRowOutput::Flush()
{
    if (m_out != nullptr)
        std::fflush(m_out);
}

ProgressLine::ProgressLine(int total)
    : m_enabled(isatty(STDERR_FILENO) == 1), m_total(total), m_start(std::chrono::steady_clock::now())
{
}

ProgressLine::~ProgressLine()
{
    if (m_shownSomething)
        std::fputs("\r\033[K", stderr);
}

void ProgressLine::Show(int done, int broken, bool force)
{
    if (!m_enabled)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - m_lastShown < std::chrono::milliseconds(100))
        return;
    m_lastShown = now;
    const double seconds = std::chrono::duration<double>(now - m_start).count();
    const double rate = seconds > 0 ? done / seconds : 0.0;
    std::fprintf(stderr, "\r\033[K[%d/%d] %d broken, %.1f links/s", done, m_total, broken, rate);
    std::fflush(stderr);
    m_shownSomething = true;
}

}  // namespace zarvel::cli
