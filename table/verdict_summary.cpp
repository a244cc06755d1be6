/*
 * Tallies a table's rows by verdict class and writes the tally as one line, in words or in signs.
 * The legend functions never see the table: they read only the counts, so one tally can serve
 * both. Each walks its own constant list of classes, whose order is the order in the line, so a
 * change to one list has to be made in the other too.
 */
#include "table/verdict_summary.h"

#include "platform/text.h"
#include "table/results_table.h"

namespace zarvel {

VerdictCounts CountVerdicts(const ResultsTable& table)
{
    VerdictCounts counts;
    // The class's number is the index, so a class numbered 7 or more needs a larger byClass first.
    for (int row = 0; row < table.RowCount(); ++row)
        ++counts.byClass[static_cast<size_t>(table.Record(row).verdict.verdictClass)];
    return counts;
}

std::string VerdictLegendText(const VerdictCounts& counts)
{
    struct Part {
        VerdictClass verdictClass;
        const char* word;
        bool always;
    };
    static constexpr Part kParts[] = {
        {VerdictClass::Ok, "OK", true},
        {VerdictClass::Broken, "broken", true},
        {VerdictClass::Blocked, "blocked", true},
        {VerdictClass::Transient, "transient", false},
        {VerdictClass::Redirect, "redirected", true},
        {VerdictClass::Unknown, "unknown", false},
        {VerdictClass::None, "unchecked", false},
    };
    std::string text;
    for (const Part& part : kParts) {
        const int count = counts.Of(part.verdictClass);
        if (count == 0 && !part.always)
            continue;
        // Looks at the text, not at the part's index, so a skipped class leaves no doubled
        // separator behind.
        if (!text.empty())
            text += " · ";
        text += GroupedCount(count) + " " + part.word;
    }
    return text;
}

}  // namespace zarvel

namespace zarvel {

std::string VerdictLegendShortText(const VerdictCounts& counts, LegendSpacing spacing)
{
    struct Part {
        VerdictClass verdictClass;
        const char* sign;
        bool always;
    };
    // The classes in the order and with the rule of VerdictLegendText.
    static constexpr Part kParts[] = {
        {VerdictClass::Ok, "✓", true},
        {VerdictClass::Broken, "✗", true},
        {VerdictClass::Blocked, "⊘", true},
        {VerdictClass::Transient, "↻", false},
        {VerdictClass::Redirect, "↪", true},
        {VerdictClass::Unknown, "?", false},
        {VerdictClass::None, "○", false},
    };
    std::string text;
    for (const Part& part : kParts) {
        const int count = counts.Of(part.verdictClass);
        if (count == 0 && !part.always)
            continue;
        // For 37 broken, dotted adds "37 ✗" after " · ", packed adds "37✗" after a single space.
        const bool packed = spacing == LegendSpacing::Packed;
        if (!text.empty())
            text += packed ? " " : " · ";
        text += GroupedCount(count) + (packed ? "" : " ") + part.sign;
    }
    return text;
}

}  // namespace zarvel
