/*
 * Gathers the places of broken links from the table in one pass over its rows, sorts them by page
 * and line, then writes a text line for each. Links without a place are kept apart and written
 * last, in row order. Pages are held once and referred to by number, so sorting compares numbers
 * instead of strings.
 */
#include "report/compact_lines.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/text.h"
#include "table/results_table.h"

namespace zarvel::report {

namespace {

struct BrokenPlace {
    size_t page;  // in the order pages were first met
    int line;
    int row;
};

// Each on one line whatever a page or a server put into it.
std::string OneLine(std::string_view text)
{
    std::string line = ToValidUtf8(std::string(text));
    std::replace_if(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return line;
}

}  // namespace

std::string BuildCompactLines(const ResultsTable& table)
{
    std::vector<std::string> pages;
    std::unordered_map<std::string, size_t> pageIndex;
    std::vector<BrokenPlace> places;
    std::vector<int> withoutPage;
    for (int row = 0; row < table.RowCount(); ++row) {
        const RowRecord& record = table.Record(row);
        if (record.verdict.verdictClass != VerdictClass::Broken)
            continue;
        if (record.places.empty())
            withoutPage.push_back(row);
        for (const LinkPlace& place : record.places) {
            // The number offered is the size of pages before the push, so a new page gets the slot
            // it is about to fill; a known page keeps its old number.
            const auto [found, added] = pageIndex.try_emplace(place.page, pages.size());
            if (added)
                pages.push_back(place.page);
            places.push_back({found->second, place.line, row});
        }
    }
    // Stable, so links on the same page and line stay in row order. Places without a line number
    // (0) come before the numbered ones of their page.
    std::stable_sort(places.begin(), places.end(), [](const BrokenPlace& a, const BrokenPlace& b) {
        return a.page != b.page ? a.page < b.page : a.line < b.line;
    });

    std::string text;
    const auto brokenLink = [&](int row) {
        text += "broken: " + OneLine(table.Cell(row, ResultColumn::Url)) + " \u2014 " +
                OneLine(table.Record(row).verdict.detail) + "\n";
    };
    for (const BrokenPlace& place : places) {
        text += OneLine(pages[place.page]);
        if (place.line > 0)
            text += ":" + std::to_string(place.line);
        text += ": ";
        brokenLink(place.row);
    }
    for (const int row : withoutPage)
        brokenLink(row);
    return text;
}

}  // namespace zarvel::report
