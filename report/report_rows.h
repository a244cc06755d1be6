#pragma once
// What the reports share: the verdict classes with the words they are shown with, and the
// table's links grouped by the pages they were found on.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "table/results_table.h"
#include "table/verdict_summary.h"

namespace zarvel::report {

struct ClassLabel {
    VerdictClass verdictClass;
    std::string_view name;   // "ok", "broken", ...; "unchecked" for a row never checked
    std::string_view label;  // as the summary line says it: "OK", "redirected", ...
};

// Every class in the order the summary lists them, unchecked last.
[[nodiscard]] const std::vector<ClassLabel>& ClassLabels();
[[nodiscard]] const ClassLabel& LabelOf(VerdictClass verdictClass);

// One link on one page, with every place of it there (a link may stand on a page twice).
struct LinkOnPage {
    int row = -1;
    std::vector<const LinkPlace*> places;  // into the table's records; never empty
};

struct PageOfLinks {
    std::string page;
    std::vector<LinkOnPage> links;  // in row order
};

struct LinksByPage {
    std::vector<PageOfLinks> pages;  // in the order first met, row by row
    std::vector<int> withoutPage;    // rows with no place (links given directly), ascending
};

// Groups the rows that `take` accepts (every row when it is empty). The result points into
// the table's records: it is valid while the table does not change.
[[nodiscard]] LinksByPage GroupLinksByPage(const ResultsTable& table,
                                           const std::function<bool(int row)>& take = {});

// True for an http or https address without blanks or control characters: one a report may
// make a link of. Anything else is shown as text only.
[[nodiscard]] bool IsWebAddress(std::string_view url) noexcept;

// The row's Detail, or "not checked 未检查" for a row never checked.
[[nodiscard]] std::string DetailOfRow(const ResultsTable& table, int row);

}  // namespace zarvel::report
