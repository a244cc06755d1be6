#pragma once
// The output formats of checked links, one row each in kOutputFormats: the name `--format`
// takes, the file type the window's export offers, and the writer. Row formats (CSV, JSON
// Lines) are written a row at a time, so zarvel-check can print them while a run goes on;
// reports (JUnit XML, Markdown, HTML, the compact lines) are made once, from the whole table.
// A new format is one writer and one row here; zarvel-check's option and completions and the
// window's export types follow from the row.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/report_options.h"

namespace zarvel {
class ResultsTable;
}

namespace zarvel::report {

enum class OutputFormat {
    Csv,
    Json,
    // Reports, written once the run has ended.
    Junit,
    Markdown,
    Html,
    Compact,  // a line per broken place, PAGE:LINE: broken: URL — Detail
};

struct OutputFormatEntry {
    OutputFormat format;
    std::string_view name;        // as --format takes it
    std::string_view exportType;  // the window's file type; empty where the window has its own (CSV)
    std::string_view extension;   // of a file of this format, without the dot
    // Row formats: the text before the first row, and one row's line, line end included,
    // appended to `text`. Null for reports.
    std::string_view header;
    void (*appendRowLine)(std::string& text, const ResultsTable& table, int row);
    // Reports: the whole text, from every row of the table. Null for row formats.
    std::string (*buildReport)(const ResultsTable& table, const ReportOptions& options);

    [[nodiscard]] bool WritesRows() const noexcept { return appendRowLine != nullptr; }
};

// In the order zarvel-check's usage lists them.
extern const std::array<OutputFormatEntry, 6> kOutputFormats;

[[nodiscard]] const OutputFormatEntry& EntryOf(OutputFormat format) noexcept;
// The format of a --format name (exact, lower case), or nothing.
[[nodiscard]] std::optional<OutputFormat> OutputFormatNamed(std::string_view name) noexcept;

// The text of `rows` (each a row of `table`) in `format`; a report is made from a table of
// those rows alone.
[[nodiscard]] std::string BuildOutputText(const ResultsTable& table, const std::vector<int>& rows,
                                          OutputFormat format, const ReportOptions& options = {});

}  // namespace zarvel::report
