#pragma once
// A report of the output formats' table made with ReportOptions: what zarvel-check's
// --all-places reaches the reports through, while the table's writers keep taking the table
// alone.

#include <string>

#include "report/output_formats.h"
#include "report/problems.h"

namespace zarvel::report {

// The report of `format` from every row of `table`; a format without options of its own is
// made by its writer in the table.
[[nodiscard]] std::string BuildReportWithOptions(OutputFormat format, const ResultsTable& table,
                                                 const ReportOptions& options);

}  // namespace zarvel::report
