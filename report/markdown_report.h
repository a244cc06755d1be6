#pragma once
// The Markdown report, to paste into an issue: a headline that counts the problems, a summary
// table by verdict class, then each problem (a broken target, or a missing anchor) with its
// Detail and the first of its places (page, line, link text). Texts from links and pages are
// inert in it: no markup, mention or hidden link can come through.

#include <string>

#include "report/problems.h"
#include "table/results_table.h"

namespace zarvel::report {

[[nodiscard]] std::string BuildMarkdownReport(const ResultsTable& table);
[[nodiscard]] std::string BuildMarkdownReport(const ResultsTable& table, const ReportOptions& options);

}  // namespace zarvel::report
