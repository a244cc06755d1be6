#include "report/markdown_report.h"

#include "platform/text.h"
#include "report/markup_text.h"
#include "report/report_rows.h"

namespace zarvel::report {

namespace {

std::string LinkCell(std::string_view url)
{
    return IsWebAddress(url) ? MarkdownAutolink(url) : MarkdownCode(url);
}

}  // namespace

std::string BuildMarkdownReport(const ResultsTable& table)
{
    const VerdictCounts counts = CountVerdicts(table);
    const int broken = counts.Of(VerdictClass::Broken);
    std::string text = "## Link check: " + GroupedCount(broken) + " broken of " + GroupedCount(table.RowCount()) +
                       (table.RowCount() == 1 ? " link" : " links") + "\n\n";
    text += "| Verdict | Links |\n|---|---:|\n";
    for (const ClassLabel& label : ClassLabels()) {
        const int count = counts.Of(label.verdictClass);
        if (count == 0 && label.verdictClass == VerdictClass::None)
            continue;
        text += "| " + std::string(label.label) + " | " + GroupedCount(count) + " |\n";
    }
    if (broken == 0) {
        text += "\nNo broken links.\n";
        return text;
    }

    const LinksByPage grouped = GroupLinksByPage(
        table, [&](int row) { return table.Record(row).verdict.verdictClass == VerdictClass::Broken; });
    text += "\n### Broken links by page\n";
    for (const PageOfLinks& page : grouped.pages) {
        text += "\n#### " + (IsWebAddress(page.page) ? MarkdownAutolink(page.page) : MarkdownText(page.page)) + "\n\n";
        text += "| Line | Link | Text | Detail |\n|---:|---|---|---|\n";
        for (const LinkOnPage& link : page.links) {
            for (const LinkPlace* place : link.places) {
                text += "| " + (place->line > 0 ? std::to_string(place->line) : std::string("?")) + " | " +
                        LinkCell(table.Cell(link.row, ResultColumn::Url)) + " | " + MarkdownCode(place->text) +
                        " | " + MarkdownText(DetailOfRow(table, link.row)) + " |\n";
            }
        }
    }
    if (!grouped.withoutPage.empty()) {
        text += "\n#### Links given directly\n\n| Link | Detail |\n|---|---|\n";
        for (const int row : grouped.withoutPage)
            text += "| " + LinkCell(table.Cell(row, ResultColumn::Url)) + " | " +
                    MarkdownText(DetailOfRow(table, row)) + " |\n";
    }
    return text;
}

}  // namespace zarvel::report
