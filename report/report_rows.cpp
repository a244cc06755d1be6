/*
 * Supplies the wording and the link rule that reports have in common. The class labels sit in one
 * fixed list, which gives both the order of a summary and the lookup by class.
 */
#include "report/report_rows.h"

#include "platform/text.h"

namespace zarvel::report {

// Built on the first call and kept until the program ends, so references to its entries stay
// valid.
const std::vector<ClassLabel>& ClassLabels()
{
    static const std::vector<ClassLabel> kLabels = {
        {VerdictClass::Ok, "ok", "OK"},
        {VerdictClass::Broken, "broken", "broken"},
        {VerdictClass::Blocked, "blocked", "blocked"},
        {VerdictClass::Transient, "transient", "transient"},
        {VerdictClass::Redirect, "redirect", "redirected"},
        {VerdictClass::Unknown, "unknown", "unknown"},
        {VerdictClass::None, "unchecked", "unchecked"},
    };
    return kLabels;
}

const ClassLabel& LabelOf(VerdictClass verdictClass)
{
    for (const ClassLabel& label : ClassLabels())
        if (label.verdictClass == verdictClass)
            return label;
    // The fallback is the unchecked entry, which therefore has to stay last in the list.
    return ClassLabels().back();
}

bool IsWebAddress(std::string_view url) noexcept
{
    if (!StartsWithIgnoreAsciiCase(url, "http://") && !StartsWithIgnoreAsciiCase(url, "https://"))
        return false;
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass, so an address with unencoded UTF-8 letters still counts.
        if (byte <= 0x20 || byte == 0x7f)
            return false;
    }
    return true;
}

std::string DetailOfRow(const ResultsTable& table, int row)
{
    // The class decides, not an empty detail: a checked row without a detail gives an empty text.
    const Verdict& verdict = table.Record(row).verdict;
    if (verdict.verdictClass == VerdictClass::None)
        return "not checked 未检查";
    return verdict.detail;
}

}  // namespace zarvel::report
