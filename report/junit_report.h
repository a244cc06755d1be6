#pragma once
// The JUnit XML report, for the test views of CI servers: one test suite per page, one test
// case per link on it (its lines and texts in the case's output), broken links as failures,
// blocked, transient, unknown and unchecked links as skipped with their Detail. Links found on
// no page (given on the command line, read from a file) form one suite of their own.

#include <string>
#include <string_view>

#include "table/results_table.h"

namespace zarvel::report {

// The suite of the links that were found on no page.
inline constexpr std::string_view kLinksWithoutPageSuite = "links given directly";

[[nodiscard]] std::string BuildJunitReport(const ResultsTable& table);

}  // namespace zarvel::report
