#pragma once
// Counts of a table's rows by verdict class, and the one-line legend the window's status area
// and zarvel-check's standard error show: "1,204 OK · 37 broken · 12 blocked · 88 redirected".

#include <array>
#include <string>

#include "verdict/verdict.h"

namespace zarvel {

class ResultsTable;

struct VerdictCounts {
    std::array<int, 7> byClass{};  // indexed by VerdictClass

    [[nodiscard]] int Of(VerdictClass verdictClass) const noexcept
    {
        return byClass[static_cast<size_t>(verdictClass)];
    }
};

[[nodiscard]] VerdictCounts CountVerdicts(const ResultsTable& table);

// OK, broken, blocked and redirected always; transient, unknown and unchecked rows only when
// there are any. Numbers have a comma every three digits.
[[nodiscard]] std::string VerdictLegendText(const VerdictCounts& counts);

// The same counts with a sign for each class in place of its word, for a narrow window:
// "4,100 ✓ · 440 ✗ · 12 ⊘ · 445 ↪", or packed closer still: "4,100✓ 440✗ 12⊘ 445↪".
enum class LegendSpacing { Dotted, Packed };
[[nodiscard]] std::string VerdictLegendShortText(const VerdictCounts& counts,
                                                 LegendSpacing spacing = LegendSpacing::Dotted);

}  // namespace zarvel
