#pragma once
// The Markdown report, to paste into an issue: a summary table by verdict class, then the
// broken links grouped by the page they stand on, with line, link text and Detail. Texts from
// links and pages are inert in it: no markup, mention or hidden link can come through.

#include <string>

#include "table/results_table.h"

namespace zarvel::report {

[[nodiscard]] std::string BuildMarkdownReport(const ResultsTable& table);

}  // namespace zarvel::report
