/*
 * Turns a results table into one Markdown string. The verdict counts and the problems are both
 * taken from the table first, then the text is appended top to bottom: headline, summary table,
 * one section per problem. Link and page texts go through the markup helpers before they are
 * appended. The problems point into the table's records, so the table must stay unchanged until
 * the text is done.
 */
#include "report/markdown_report.h"

#include "platform/text.h"
#include "report/markup_text.h"
#include "report/report_rows.h"

namespace zarvel::report {

namespace {

// A target that is no http or https address, such as a file path, becomes a code span, since an
// autolink suits web addresses only.
std::string LinkText(std::string_view url)
{
    return IsWebAddress(url) ? MarkdownAutolink(url) : MarkdownCode(url);
}

void AppendProblem(std::string& text, const ResultsTable& table, const Problem& problem, const ReportOptions& options)
{
    text += "\n#### " + LinkText(problem.target) + "\n\n" + MarkdownText(DetailOfRow(table, problem.firstRow)) +
            " — " + PlacesAndPages(problem) + "\n\n| Page | Line | Text |\n|---|---:|---|\n";
    // With 12 places and default options 5 rows are listed, and the line after the table says "…
    // and 7 more".
    const size_t listed = PlacesListed(problem, options);
    for (size_t i = 0; i < listed; ++i) {
        const LinkPlace* place = problem.places[i].place;
        // A link given directly has no page or line, so its own URL cell is shown, which may carry
        // a fragment that the heading lacks.
        if (place == nullptr) {
            text += "| given directly | | " + LinkText(table.Cell(problem.places[i].row, ResultColumn::Url)) + " |\n";
            continue;
        }
        text += "| " + LinkText(place->page) + " | " + (place->line > 0 ? std::to_string(place->line) : "?") +
                " | " + MarkdownCode(place->text) + " |\n";
    }
    if (listed < problem.places.size())
        text += "\n… and " + GroupedCount(static_cast<int>(problem.places.size() - listed)) +
                " more (zarvel-check --all-places lists every place)\n";
}

}  // namespace

std::string BuildMarkdownReport(const ResultsTable& table)
{
    return BuildMarkdownReport(table, ReportOptions{});
}

std::string BuildMarkdownReport(const ResultsTable& table, const ReportOptions& options)
{
    const VerdictCounts counts = CountVerdicts(table);
    const Problems problems = FindProblems(table);
    std::string text = "## Link check: " + ProblemsHeadline(problems) + " (" + GroupedCount(table.RowCount()) +
                       (table.RowCount() == 1 ? " link" : " links") + ")\n\n";
    text += "| Verdict | Links |\n|---|---:|\n";
    for (const ClassLabel& label : ClassLabels()) {
        const int count = counts.Of(label.verdictClass);
        // Other classes keep their row even at 0; only the unchecked row disappears when nothing
        // is unchecked.
        if (count == 0 && label.verdictClass == VerdictClass::None)
            continue;
        text += "| " + std::string(label.label) + " | " + GroupedCount(count) + " |\n";
    }
    if (problems.list.empty()) {
        text += "\nNo broken links.\n";
        return text;
    }
    for (size_t i = 0; i < problems.list.size(); ++i) {
        const Problem& problem = problems.list[i];
        // This relies on the list being sorted by kind: a heading is due at the first problem and
        // wherever the kind differs from the one before.
        if (i == 0 || problems.list[i - 1].kind != problem.kind)
            text += "\n### " + std::string(KindHeading(problem.kind)) + " (" +
                    GroupedCount(problems.CountOf(problem.kind)) + ")\n";
        AppendProblem(text, table, problem, options);
    }
    return text;
}

}  // namespace zarvel::report
