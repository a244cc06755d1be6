/*
 * Holds the table of output formats and builds the text of chosen rows in any of them. A format is
 * looked up by its enum value or its name, and its entry then decides the path: row formats append
 * line after line behind a header, reports get a whole table at once. Since report writers take no
 * row list, a partial selection is first copied into a table of its own.
 */
#include "report/output_formats.h"

#include <algorithm>

#include "report/compact_lines.h"
#include "report/html_report.h"
#include "report/json_lines.h"
#include "report/junit_report.h"
#include "report/markdown_report.h"
#include "store/csv_export.h"
#include "table/results_table.h"

namespace zarvel::report {

namespace {

// Adds nothing for an excluded link, so a CSV text can have fewer lines than rows were asked for.
void AppendCsvLine(std::string& text, const ResultsTable& table, int row)
{
    // The CSV lists links that were checked; a link the rules left out has a JSON line only.
    if (table.Record(row).verdict.kind != VerdictKind::Excluded)
        AppendCsvRowLine(text, table.RowText(row));
}

void AppendJsonLine(std::string& text, const ResultsTable& table, int row)
{
    text += BuildJsonLine(table, row);
    text += '\n';
}

// The reports' writers as the table calls them.
std::string BuildJunit(const ResultsTable& table, const ReportOptions& options)
{
    return BuildJunitReport(table, options);
}

std::string BuildMarkdown(const ResultsTable& table, const ReportOptions& options)
{
    return BuildMarkdownReport(table, options);
}

std::string BuildHtml(const ResultsTable& table, const ReportOptions& options)
{
    return BuildHtmlReport(table, options);
}

// The options are accepted only to fit the function pointer in the table; allPlaces changes
// nothing here.
std::string BuildCompact(const ResultsTable& table, const ReportOptions&)
{
    return BuildCompactLines(table);
}

}  // namespace

// Each entry sets exactly one of the two function pointers, and WritesRows() chooses between them
// by testing appendRowLine. The first entry also serves as the fallback of EntryOf.
const std::array<OutputFormatEntry, 6> kOutputFormats{{
    {OutputFormat::Csv, "csv", "", "csv", kCsvHeaderLine, AppendCsvLine, nullptr},
    {OutputFormat::Json, "json", "JSON Lines (*.jsonl)", "jsonl", "", AppendJsonLine, nullptr},
    {OutputFormat::Junit, "junit", "JUnit XML (*.xml)", "xml", "", nullptr, BuildJunit},
    {OutputFormat::Markdown, "markdown", "Markdown report (*.md)", "md", "", nullptr, BuildMarkdown},
    {OutputFormat::Html, "html", "HTML report (*.html)", "html", "", nullptr, BuildHtml},
    {OutputFormat::Compact, "compact", "Broken places (*.txt)", "txt", "", nullptr, BuildCompact},
}};

// Searches by value, so the table's order need not follow the enum's. A value without an entry
// yields the first one, CSV, so the reference is valid in every case.
const OutputFormatEntry& EntryOf(OutputFormat format) noexcept
{
    for (const OutputFormatEntry& entry : kOutputFormats)
        if (entry.format == format)
            return entry;
    return kOutputFormats.front();
}

std::optional<OutputFormat> OutputFormatNamed(std::string_view name) noexcept
{
    for (const OutputFormatEntry& entry : kOutputFormats)
        if (entry.name == name)
            return entry.format;
    return std::nullopt;
}

std::string BuildOutputText(const ResultsTable& table, const std::vector<int>& rows, OutputFormat format,
                            const ReportOptions& options)
{
    const OutputFormatEntry& entry = EntryOf(format);
    if (entry.WritesRows()) {
        std::string text(entry.header);
        // Lines come in the order of the list given, not in table order; numbers outside the table
        // are skipped.
        for (const int row : rows)
            if (table.IsValidRow(row))
                entry.appendRowLine(text, table, row);
        return text;
    }
    // For valid row numbers, the full count in ascending order without repeats can only be the
    // whole table. With 3 rows, {0, 1, 2} passes, {0, 2, 1} fails the order and {0, 0, 2} fails
    // the repeat check.
    const bool everyRow = static_cast<int>(rows.size()) == table.RowCount() &&
                          std::is_sorted(rows.begin(), rows.end()) &&
                          std::adjacent_find(rows.begin(), rows.end()) == rows.end();
    if (everyRow)
        return entry.buildReport(table, options);
    // The copies are numbered afresh, so the report's counts cover the chosen rows alone. Both the
    // cells and the record are carried over, because the verdict and the places are read from the
    // record. The table lives until the report's text has been returned.
    ResultsTable chosen;
    for (const int row : rows) {
        if (!table.IsValidRow(row))
            continue;
        const int copy = chosen.AppendRow(table.RowText(row));
        (void)chosen.SetRecord(copy, table.Record(row));
    }
    return entry.buildReport(chosen, options);
}

}  // namespace zarvel::report
