#pragma once
// The broken links of a table as problems to fix, for the reports: one problem per broken
// target, with every place that links to it. A missing page linked as page.html#a, #b and
// plain page.html is one problem; a missing anchor is one problem per page and fragment, since
// each is fixed on its own. A site with one bad link in its template then reads as one problem
// in a thousand places, not a thousand rows.

#include <string>
#include <string_view>
#include <vector>

#include "table/results_table.h"
#include "report/report_options.h"

namespace zarvel::report {

// What the reports take beyond the table.
// Places of a problem listed before the rest are left to a click (HTML) or --all-places.
inline constexpr int kPlacesShown = 5;

// In the order the reports list them: missing anchors first, since they are few and fixed on
// the site's own pages, and would otherwise be buried under a long list of dead targets.
enum class ProblemKind {
    MissingAnchor,
    BrokenLink,
};

// One place a broken target is linked from; `place` is null for a link given directly (on the
// command line, in a list), which stands on no page.
struct ProblemPlace {
    int row = -1;
    const LinkPlace* place = nullptr;
};

struct Problem {
    ProblemKind kind = ProblemKind::BrokenLink;
    // The URL without its fragment for a broken link; with it for a missing anchor.
    std::string target;
    int firstRow = -1;                // whose Detail and answer the problem is shown with
    std::vector<int> rows;            // ascending
    std::vector<ProblemPlace> places; // by page, then line; links given directly last
    int pageCount = 0;                // distinct pages among the places
};

struct Problems {
    std::vector<Problem> list;  // by kind, then most places first, then target
    int placeCount = 0;
    [[nodiscard]] int CountOf(ProblemKind kind) const noexcept;
};

// The table's broken rows as problems. Points into the table's records: valid while the
// table does not change.
[[nodiscard]] Problems FindProblems(const ResultsTable& table);

// "3 problems in 1,455 places: 2 missing anchors, 1 broken link", or "no problems".
[[nodiscard]] std::string ProblemsHeadline(const Problems& problems);

// The heading of a kind's problems in a report: "Missing anchors", "Broken links".
[[nodiscard]] std::string_view KindHeading(ProblemKind kind) noexcept;

// "12 places on 3 pages"; "1 place, given directly" for a link on no page.
[[nodiscard]] std::string PlacesAndPages(const Problem& problem);

// How many of a problem's places a report lists before "… and N more".
[[nodiscard]] size_t PlacesListed(const Problem& problem, const ReportOptions& options) noexcept;

}  // namespace zarvel::report
