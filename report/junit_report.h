#pragma once
// The JUnit XML report, for the test views of CI servers: one failed test case per problem
// (a broken target, or a missing anchor), its Detail as the message and its places (page,
// line, link text) in the failure text, in a suite for each kind of problem. Blocked,
// transient, unknown and unchecked links are skipped cases with their Detail, in a suite of
// their own; the links that work are one passing case, so a clean run still shows a test.

#include <string>
#include <string_view>

#include "report/problems.h"
#include "table/results_table.h"

namespace zarvel::report {

inline constexpr std::string_view kMissingAnchorsSuite = "missing anchors";
inline constexpr std::string_view kBrokenLinksSuite = "broken links";
inline constexpr std::string_view kUndecidedLinksSuite = "links not decided";
inline constexpr std::string_view kWorkingLinksSuite = "links that work";

[[nodiscard]] std::string BuildJunitReport(const ResultsTable& table);
[[nodiscard]] std::string BuildJunitReport(const ResultsTable& table, const ReportOptions& options);

}  // namespace zarvel::report
