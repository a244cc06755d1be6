#pragma once
// The HTML report: one self-contained page (its style and script inline, nothing loaded from
// anywhere, a Content-Security-Policy that allows nothing else). It leads with the problems
// (each broken target or missing anchor once, with its places), listed and linked at the top,
// after a summary by verdict class and its bar. Below them, a table of every link that sorts
// by any column and filters by text and class; its rows travel as compact JSON and are made
// when the table is opened, so a large site's report shows its problems at once.
//
// Every text from a link or a page is escaped; only http and https addresses become links.

#include <string>
#include <string_view>

#include "report/problems.h"
#include "table/results_table.h"

namespace zarvel::report {

// `nonce` allows the page's own style and script under its Content-Security-Policy; letters
// and digits only. Empty: a fresh random one.
[[nodiscard]] std::string BuildHtmlReport(const ResultsTable& table, std::string_view nonce = {});
[[nodiscard]] std::string BuildHtmlReport(const ResultsTable& table, const ReportOptions& options,
                                          std::string_view nonce = {});

}  // namespace zarvel::report
