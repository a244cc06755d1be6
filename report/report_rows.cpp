#include "report/report_rows.h"

#include <unordered_map>

#include "platform/text.h"

namespace zarvel::report {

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
    return ClassLabels().back();
}

LinksByPage GroupLinksByPage(const ResultsTable& table, const std::function<bool(int row)>& take)
{
    LinksByPage grouped;
    std::unordered_map<std::string_view, size_t> pageIndex;
    for (int row = 0; row < table.RowCount(); ++row) {
        if (take && !take(row))
            continue;
        const std::vector<LinkPlace>& places = table.Record(row).places;
        if (places.empty()) {
            grouped.withoutPage.push_back(row);
            continue;
        }
        for (const LinkPlace& place : places) {
            auto [found, added] = pageIndex.try_emplace(place.page, grouped.pages.size());
            if (added)
                grouped.pages.push_back(PageOfLinks{place.page, {}});
            std::vector<LinkOnPage>& links = grouped.pages[found->second].links;
            // Rows are visited in order, so a row's places on one page gather at the end.
            if (links.empty() || links.back().row != row)
                links.push_back(LinkOnPage{row, {}});
            links.back().places.push_back(&place);
        }
    }
    return grouped;
}

bool IsWebAddress(std::string_view url) noexcept
{
    if (!StartsWithIgnoreAsciiCase(url, "http://") && !StartsWithIgnoreAsciiCase(url, "https://"))
        return false;
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f)
            return false;
    }
    return true;
}

std::string DetailOfRow(const ResultsTable& table, int row)
{
    const Verdict& verdict = table.Record(row).verdict;
    if (verdict.verdictClass == VerdictClass::None)
        return "not checked 未检查";
    return verdict.detail;
}

}  // namespace zarvel::report
