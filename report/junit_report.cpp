#include "report/junit_report.h"

#include "report/markup_text.h"
#include "report/report_rows.h"

namespace zarvel::report {

namespace {

enum class CaseOutcome { Passed, Failed, Skipped };

CaseOutcome OutcomeOf(VerdictClass verdictClass)
{
    switch (verdictClass) {
    case VerdictClass::Ok:
    case VerdictClass::Redirect:
        return CaseOutcome::Passed;
    case VerdictClass::Broken:
        return CaseOutcome::Failed;
    case VerdictClass::Blocked:
    case VerdictClass::Transient:
    case VerdictClass::Unknown:
    case VerdictClass::None:
        break;
    }
    return CaseOutcome::Skipped;
}

struct SuiteCounts {
    int tests = 0;
    int failures = 0;
    int skipped = 0;
};

void AppendAttribute(std::string& xml, std::string_view name, std::string_view value)
{
    xml += ' ';
    xml += name;
    xml += "=\"";
    // A parser turns a raw line break or tab in an attribute into a space; as references they
    // stay what they are.
    for (const char c : MarkupEscaped(value)) {
        if (c == '\n')
            xml += "&#10;";
        else if (c == '\r')
            xml += "&#13;";
        else if (c == '\t')
            xml += "&#9;";
        else
            xml += c;
    }
    xml += '"';
}

void AppendCounts(std::string& xml, const SuiteCounts& counts)
{
    AppendAttribute(xml, "tests", std::to_string(counts.tests));
    AppendAttribute(xml, "failures", std::to_string(counts.failures));
    AppendAttribute(xml, "errors", "0");
    AppendAttribute(xml, "skipped", std::to_string(counts.skipped));
}

// What a reader of a failed case wants beside the Detail: the answer and where the link stands.
std::string CaseText(const ResultsTable& table, int row, const std::vector<const LinkPlace*>& places)
{
    std::string text = "URL: " + table.Cell(row, ResultColumn::Url) + "\n";
    const std::string& code = table.Cell(row, ResultColumn::Code);
    if (!code.empty()) {
        const std::string& status = table.Cell(row, ResultColumn::Status);
        text += "Code: " + code + (status.empty() ? "" : " " + status) + "\n";
    }
    const std::string& redirection = table.Cell(row, ResultColumn::Redirection);
    if (!redirection.empty())
        text += "Redirection: " + redirection + "\n";
    text += "Detail: " + DetailOfRow(table, row) + "\n";
    for (const std::string& fact : table.Record(row).verdict.evidence)
        text += "Evidence: " + fact + "\n";
    for (const LinkPlace* place : places) {
        text += "Line " + std::to_string(place->line);
        if (!place->text.empty())
            text += ": " + place->text;
        text += "\n";
    }
    return text;
}

void AppendCase(std::string& xml, const ResultsTable& table, std::string_view suite, int row,
                const std::vector<const LinkPlace*>& places, SuiteCounts& counts)
{
    const Verdict& verdict = table.Record(row).verdict;
    const CaseOutcome outcome = OutcomeOf(verdict.verdictClass);
    ++counts.tests;
    xml += "    <testcase";
    AppendAttribute(xml, "classname", suite);
    AppendAttribute(xml, "name", table.Cell(row, ResultColumn::Url));
    AppendAttribute(xml, "time", "0");
    xml += ">\n";
    const std::string detail = DetailOfRow(table, row);
    if (outcome == CaseOutcome::Failed) {
        ++counts.failures;
        xml += "      <failure";
        AppendAttribute(xml, "message", detail);
        AppendAttribute(xml, "type", verdict.kind == VerdictKind::None ? std::string("broken") : KindName(verdict));
        xml += ">" + MarkupEscaped(CaseText(table, row, places)) + "</failure>\n";
    } else if (outcome == CaseOutcome::Skipped) {
        ++counts.skipped;
        xml += "      <skipped";
        AppendAttribute(xml, "message", std::string(LabelOf(verdict.verdictClass).label) + ": " + detail);
        xml += "/>\n";
    }
    xml += "      <system-out>" + MarkupEscaped(CaseText(table, row, places)) + "</system-out>\n";
    xml += "    </testcase>\n";
}

}  // namespace

std::string BuildJunitReport(const ResultsTable& table)
{
    const LinksByPage grouped = GroupLinksByPage(table);
    std::string suites;
    SuiteCounts total;
    int suiteId = 0;
    const auto addSuite = [&](std::string_view name, const auto& addCases) {
        SuiteCounts counts;
        std::string cases;
        addCases(cases, counts);
        suites += "  <testsuite";
        AppendAttribute(suites, "name", name);
        AppendAttribute(suites, "id", std::to_string(suiteId++));
        AppendCounts(suites, counts);
        AppendAttribute(suites, "time", "0");
        suites += ">\n" + cases + "  </testsuite>\n";
        total.tests += counts.tests;
        total.failures += counts.failures;
        total.skipped += counts.skipped;
    };
    for (const PageOfLinks& page : grouped.pages)
        addSuite(page.page, [&](std::string& cases, SuiteCounts& counts) {
            for (const LinkOnPage& link : page.links)
                AppendCase(cases, table, page.page, link.row, link.places, counts);
        });
    if (!grouped.withoutPage.empty())
        addSuite(kLinksWithoutPageSuite, [&](std::string& cases, SuiteCounts& counts) {
            for (const int row : grouped.withoutPage)
                AppendCase(cases, table, kLinksWithoutPageSuite, row, {}, counts);
        });

    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites";
    AppendAttribute(xml, "name", "zarvel-check");
    AppendCounts(xml, total);
    AppendAttribute(xml, "time", "0");
    xml += ">\n" + suites + "</testsuites>\n";
    return xml;
}

}  // namespace zarvel::report
