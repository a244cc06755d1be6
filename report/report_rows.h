#pragma once
// What the reports share: the verdict classes with the words they are shown with, the rule for
// what may become a link, and a row's Detail.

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

// True for an http or https address without blanks or control characters: one a report may
// make a link of. Anything else is shown as text only.
[[nodiscard]] bool IsWebAddress(std::string_view url) noexcept;

// The row's Detail, or "not checked 未检查" for a row never checked.
[[nodiscard]] std::string DetailOfRow(const ResultsTable& table, int row);

}  // namespace zarvel::report
