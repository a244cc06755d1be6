/*
 * Writes the results as JUnit XML, with suites for missing anchors, broken links, undecided links
 * and working links. Each problem becomes a failed case, each undecided link a skipped one, and
 * the working links together a single passing case. Every suite is built in a string of its own
 * while its cases are counted, because the counts stand in the opening tag before the cases. The
 * suites' counts add up to those of the root element, which is therefore written last.
 */
#include "report/junit_report.h"

#include "platform/text.h"
#include "report/markup_text.h"
#include "report/report_rows.h"

namespace zarvel::report {

namespace {

// Counts cases, not links: a problem with many places counts once, and so do all working links
// together.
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
        // Done after MarkupEscaped, so that the "&" of these references is not itself escaped.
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
    // A link that cannot be decided is reported as skipped, so no case is ever an error.
    AppendAttribute(xml, "errors", "0");
    AppendAttribute(xml, "skipped", std::to_string(counts.skipped));
}

// What a reader of a case wants beside the Detail: the answer it got.
std::string AnswerText(const ResultsTable& table, int row)
{
    std::string text = "URL: " + table.Cell(row, ResultColumn::Url) + "\n";
    const std::string& code = table.Cell(row, ResultColumn::Code);
    // The status is shown only beside a code, as in "Code: 404 Not Found"; without a code the
    // whole line is left out.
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
    return text;
}

// ... and where the problem stands: "PAGE line N: text", one place a line.
std::string ProblemText(const ResultsTable& table, const Problem& problem, const ReportOptions& options)
{
    // The answer is that of the problem's first row and stands for all rows that share the target.
    std::string text = AnswerText(table, problem.firstRow) + "Places: " + PlacesAndPages(problem) + "\n";
    const size_t listed = PlacesListed(problem, options);
    for (size_t i = 0; i < listed; ++i) {
        const LinkPlace* place = problem.places[i].place;
        // A null place means that the link was given directly, so the row's URL is named in place
        // of a page.
        if (place == nullptr) {
            text += "given directly: " + table.Cell(problem.places[i].row, ResultColumn::Url) + "\n";
            continue;
        }
        text += place->page + " line " + std::to_string(place->line);
        if (!place->text.empty())
            text += ": " + place->text;
        text += "\n";
    }
    // With 12 places and 5 listed this says "7 more", so a shortened list does not pass for a
    // complete one.
    if (listed < problem.places.size())
        text += "… and " + GroupedCount(static_cast<int>(problem.places.size() - listed)) +
                " more (zarvel-check --all-places lists every place)\n";
    return text;
}

// Leaves the element open: the caller adds its content and must write the closing testcase tag.
void OpenCase(std::string& xml, std::string_view suite, std::string_view name)
{
    xml += "    <testcase";
    AppendAttribute(xml, "classname", suite);
    AppendAttribute(xml, "name", name);
    AppendAttribute(xml, "time", "0");
    xml += ">\n";
}

void AppendProblemCase(std::string& xml, const ResultsTable& table, std::string_view suite, const Problem& problem,
                       const ReportOptions& options, SuiteCounts& counts)
{
    const Verdict& verdict = table.Record(problem.firstRow).verdict;
    ++counts.tests;
    ++counts.failures;
    OpenCase(xml, suite, problem.target);
    xml += "      <failure";
    AppendAttribute(xml, "message", DetailOfRow(table, problem.firstRow) + " — " + PlacesAndPages(problem));
    // The type falls back to "broken" when the verdict has no kind of its own.
    AppendAttribute(xml, "type", verdict.kind == VerdictKind::None ? std::string("broken") : KindName(verdict));
    xml += ">" + MarkupEscaped(ProblemText(table, problem, options)) + "</failure>\n    </testcase>\n";
}

// The skipped element carries the short reason, and system-out holds the answer and all places.
// The list is not shortened by ReportOptions here, unlike the one of a problem.
void AppendSkippedCase(std::string& xml, const ResultsTable& table, int row, SuiteCounts& counts)
{
    const Verdict& verdict = table.Record(row).verdict;
    ++counts.tests;
    ++counts.skipped;
    OpenCase(xml, kUndecidedLinksSuite, table.Cell(row, ResultColumn::Url));
    xml += "      <skipped";
    AppendAttribute(xml, "message", std::string(LabelOf(verdict.verdictClass).label) + ": " + DetailOfRow(table, row));
    xml += "/>\n";
    std::string places;
    for (const LinkPlace& place : table.Record(row).places) {
        places += place.page + " line " + std::to_string(place.line);
        if (!place.text.empty())
            places += ": " + place.text;
        places += "\n";
    }
    xml += "      <system-out>" + MarkupEscaped(AnswerText(table, row) + places) + "</system-out>\n    </testcase>\n";
}

}  // namespace

std::string BuildJunitReport(const ResultsTable& table)
{
    return BuildJunitReport(table, ReportOptions{});
}

std::string BuildJunitReport(const ResultsTable& table, const ReportOptions& options)
{
    const Problems problems = FindProblems(table);
    std::string suites;
    SuiteCounts total;
    int suiteId = 0;
    // Runs addCases at once, on a fresh string and fresh counts, and then wraps the result in a
    // suite. A suite without cases is dropped before it takes an id, so the ids run from 0 without
    // gaps: if there are no missing anchors, the broken links get id 0.
    const auto addSuite = [&](std::string_view name, const auto& addCases) {
        SuiteCounts counts;
        std::string cases;
        addCases(cases, counts);
        if (counts.tests == 0)
            return;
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
    for (const auto& kindAndSuite : {std::pair{ProblemKind::MissingAnchor, kMissingAnchorsSuite},
                                     std::pair{ProblemKind::BrokenLink, kBrokenLinksSuite}}) {
        // Named apart: clang 14, which builds the fuzz harnesses, cannot capture a structured
        // binding in a lambda.
        const ProblemKind kind = kindAndSuite.first;
        const auto suite = kindAndSuite.second;
        addSuite(suite, [&](std::string& cases, SuiteCounts& counts) {
            for (const Problem& problem : problems.list)
                if (problem.kind == kind)
                    AppendProblemCase(cases, table, suite, problem, options, counts);
        });
    }
    // Filled as a side effect while the undecided links are gathered, and read by the suite after
    // it. The two addSuite calls must stay in this order, or working would still be 0 and the last
    // suite would be dropped.
    int working = 0;
    addSuite(kUndecidedLinksSuite, [&](std::string& cases, SuiteCounts& counts) {
        for (int row = 0; row < table.RowCount(); ++row) {
            const VerdictClass verdictClass = table.Record(row).verdict.verdictClass;
            if (verdictClass == VerdictClass::Ok || verdictClass == VerdictClass::Redirect)
                ++working;
            else if (verdictClass != VerdictClass::Broken)
                AppendSkippedCase(cases, table, row, counts);
        }
    });
    addSuite(kWorkingLinksSuite, [&](std::string& cases, SuiteCounts& counts) {
        if (working == 0)
            return;
        // One case stands for all working links: with 250 of them the suite has tests="1" and the
        // number is in the case's name. This keeps the file small for a large site.
        ++counts.tests;
        OpenCase(cases, kWorkingLinksSuite,
                 GroupedCount(working) + (working == 1 ? " link OK or redirected" : " links OK or redirected"));
        cases += "    </testcase>\n";
    });

    // Only now is total complete, as each addSuite call has added its share.
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites";
    AppendAttribute(xml, "name", "zarvel-check");
    AppendCounts(xml, total);
    AppendAttribute(xml, "time", "0");
    xml += ">\n" + suites + "</testsuites>\n";
    return xml;
}

}  // namespace zarvel::report
