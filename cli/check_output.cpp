#include "cli/check_output.h"

#include <unistd.h>

#include <charconv>

#include "table/results_table.h"
#include "check/row_cells_writer.h"
#include "cli/json_output.h"
#include "store/csv_export.h"

namespace zarvel::cli {

bool IsAnsweredBelow400(const std::string& code)
{
    int value = -1;
    const auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), value);
    return error == std::errc() && end == code.data() + code.size() && value >= 0 && value < 400;
}

OrderedRowOutput::OrderedRowOutput(std::FILE* out, OutputFormat format) : m_out(out), m_format(format)
{
    if (m_format == OutputFormat::Csv)
        std::fwrite(kCsvHeaderLine.data(), 1, kCsvHeaderLine.size(), m_out);
}

void OrderedRowOutput::RowDecided(int row, const std::string& url, const std::string& host,
                                  const RowStatusCells& cells)
{
    RowDecided(row, url, host, cells, {});
}

void OrderedRowOutput::RowDecided(int row, const std::string& url, const std::string& host,
                                  const RowStatusCells& cells, std::vector<LinkPlace> places)
{
    RowCells rowCells;
    if (!places.empty())
        rowCells[ColumnIndex(ResultColumn::Referer)] = places.front().page;
    rowCells[ColumnIndex(ResultColumn::Id)] = std::to_string(row + 1);
    rowCells[ColumnIndex(ResultColumn::Url)] = url;
    rowCells[ColumnIndex(ResultColumn::Host)] = host;
    rowCells[ColumnIndex(ResultColumn::Code)] = cells.code;
    rowCells[ColumnIndex(ResultColumn::Status)] = cells.status;
    if (cells.redirection)
        rowCells[ColumnIndex(ResultColumn::Redirection)] = *cells.redirection;
    ++m_decided;
    // A table of this one row decides its Detail and verdict exactly as the window's table does.
    ResultsTable decided;
    decided.AppendRow(rowCells);
    WriteStatusCells(decided, 0, cells);
    if (!places.empty()) {
        RowRecord record = decided.Record(0);
        record.places = std::move(places);
        decided.SetRecord(0, std::move(record));
    }
    ++m_counts.byClass[static_cast<size_t>(decided.Record(0).verdict.verdictClass)];
    m_waiting.emplace(row, m_format == OutputFormat::Json ? BuildJsonLine(decided, 0) + "\n" : CsvRowLine(rowCells));
    for (auto next = m_waiting.begin(); next != m_waiting.end() && next->first == m_nextToPrint;
         next = m_waiting.erase(next), ++m_nextToPrint)
        std::fwrite(next->second.data(), 1, next->second.size(), m_out);
}

void OrderedRowOutput::PrintTheRest()
{
    for (const auto& [row, line] : m_waiting)
        std::fwrite(line.data(), 1, line.size(), m_out);
    m_waiting.clear();
}

void OrderedRowOutput::Flush()
{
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
