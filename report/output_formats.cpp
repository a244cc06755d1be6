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

std::string BuildHtml(const ResultsTable& table)
{
    return BuildHtmlReport(table);
}

}  // namespace

const std::array<OutputFormatSpec, 6> kOutputFormats{{
    {OutputFormat::Csv, "csv", "", "csv", kCsvHeaderLine, AppendCsvLine, nullptr},
    {OutputFormat::Json, "json", "JSON Lines (*.jsonl)", "jsonl", "", AppendJsonLine, nullptr},
    {OutputFormat::Junit, "junit", "JUnit XML (*.xml)", "xml", "", nullptr, BuildJunitReport},
    {OutputFormat::Markdown, "markdown", "Markdown report (*.md)", "md", "", nullptr, BuildMarkdownReport},
    {OutputFormat::Html, "html", "HTML report (*.html)", "html", "", nullptr, BuildHtml},
    {OutputFormat::Compact, "compact", "Broken places (*.txt)", "txt", "", nullptr, BuildCompactLines},
}};

const OutputFormatSpec& SpecOf(OutputFormat format) noexcept
{
    for (const OutputFormatSpec& spec : kOutputFormats)
        if (spec.format == format)
            return spec;
    return kOutputFormats.front();
}

std::optional<OutputFormat> OutputFormatNamed(std::string_view name) noexcept
{
    for (const OutputFormatSpec& spec : kOutputFormats)
        if (spec.name == name)
            return spec.format;
    return std::nullopt;
}

std::string BuildOutputText(const ResultsTable& table, const std::vector<int>& rows, OutputFormat format)
{
    const OutputFormatSpec& spec = SpecOf(format);
    if (spec.WritesRows()) {
        std::string text(spec.header);
        for (const int row : rows)
            if (table.IsValidRow(row))
                spec.appendRowLine(text, table, row);
        return text;
    }
    const bool everyRow = static_cast<int>(rows.size()) == table.RowCount() &&
                          std::is_sorted(rows.begin(), rows.end()) &&
                          std::adjacent_find(rows.begin(), rows.end()) == rows.end();
    if (everyRow)
        return spec.buildReport(table);
    ResultsTable chosen;
    for (const int row : rows) {
        if (!table.IsValidRow(row))
            continue;
        const int copy = chosen.AppendRow(table.RowText(row));
        (void)chosen.SetRecord(copy, table.Record(row));
    }
    return spec.buildReport(chosen);
}

}  // namespace zarvel::report
