/*
 * Groups the broken rows of a table into problems and words the counts that reports show. One pass
 * over the rows files each under its kind and target, a second sorts the places and counts pages,
 * and the last step sorts the problems themselves. The order of these steps matters, because the
 * final sort uses the finished place counts. Places are pointers into the table's records, not
 * copies, so the result must not outlive them.
 */
#include "report/problems.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "platform/text.h"

namespace zarvel::report {

namespace {

// Without a "#", find gives npos and substr then returns the whole URL.
std::string_view WithoutFragment(std::string_view url)
{
    return url.substr(0, url.find('#'));
}

// By page, then line; a link given directly after every page.
bool PlaceBefore(const ProblemPlace& a, const ProblemPlace& b)
{
    // Exactly one of the two is given directly here; the one that stands on a page goes first.
    if ((a.place == nullptr) != (b.place == nullptr))
        return b.place == nullptr;
    if (a.place != nullptr) {
        if (a.place->page != b.place->page)
            return a.place->page < b.place->page;
        if (a.place->line != b.place->line)
            return a.place->line < b.place->line;
    }
    // Links on the same line of a page, and links given directly, fall back to table order.
    return a.row < b.row;
}

std::string Counted(int count, std::string_view one, std::string_view many)
{
    return GroupedCount(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace

// Counts afresh on every call, so it is right at any stage of the list.
int Problems::CountOf(ProblemKind kind) const noexcept
{
    return static_cast<int>(
        std::count_if(list.begin(), list.end(), [kind](const Problem& problem) { return problem.kind == kind; }));
}

Problems FindProblems(const ResultsTable& table)
{
    Problems problems;
    // Maps kind and target to a position in the list. Positions stay right while the list grows,
    // whereas pointers to its elements could dangle when it reallocates.
    std::map<std::pair<ProblemKind, std::string>, size_t> index;
    for (int row = 0; row < table.RowCount(); ++row) {
        const RowRecord& record = table.Record(row);
        if (record.verdict.verdictClass != VerdictClass::Broken)
            continue;
        const std::string& url = table.Cell(row, ResultColumn::Url);
        const ProblemKind kind =
            record.verdict.kind == VerdictKind::AnchorNotFound ? ProblemKind::MissingAnchor : ProblemKind::BrokenLink;
        // page.html#a and page.html#b both become page.html as broken links and share a problem;
        // as missing anchors they stay two.
        std::string target(kind == ProblemKind::MissingAnchor ? std::string_view(url) : WithoutFragment(url));
        // The key holds its own copy of the target, so the string can be moved into the problem
        // below. The size passed is the position the new problem will take.
        auto [found, added] = index.try_emplace({kind, target}, problems.list.size());
        if (added) {
            Problem problem;
            problem.kind = kind;
            problem.target = std::move(target);
            problem.firstRow = row;
            problems.list.push_back(std::move(problem));
        }
        // Taken only after the possible push_back, which may move the elements.
        Problem& problem = problems.list[found->second];
        problem.rows.push_back(row);
        // A row without places still adds one entry, so every problem has at least one place.
        if (record.places.empty())
            problem.places.push_back(ProblemPlace{row, nullptr});
        for (const LinkPlace& place : record.places)
            problem.places.push_back(ProblemPlace{row, &place});
    }
    for (Problem& problem : problems.list) {
        std::sort(problem.places.begin(), problem.places.end(), PlaceBefore);
        // Several links on one page count as one page; links given directly count as none.
        std::set<std::string_view> pages;
        for (const ProblemPlace& place : problem.places)
            if (place.place != nullptr)
                pages.insert(place.place->page);
        problem.pageCount = static_cast<int>(pages.size());
        problems.placeCount += static_cast<int>(problem.places.size());
    }
    // From here on the positions in the index no longer match the list. Within a kind no two
    // problems share a target, so the last comparison settles every tie and the order is the same
    // on each run.
    std::sort(problems.list.begin(), problems.list.end(), [](const Problem& a, const Problem& b) {
        if (a.kind != b.kind)
            return a.kind < b.kind;
        if (a.places.size() != b.places.size())
            return a.places.size() > b.places.size();
        return a.target < b.target;
    });
    return problems;
}

std::string ProblemsHeadline(const Problems& problems)
{
    if (problems.list.empty())
        return "no problems";
    std::string headline = Counted(static_cast<int>(problems.list.size()), "problem", "problems") + " in " +
                           Counted(problems.placeCount, "place", "places") + ":";
    // A kind with no problems is left out of the headline, and the comma appears only when both
    // are named.
    const int anchors = problems.CountOf(ProblemKind::MissingAnchor);
    const int links = problems.CountOf(ProblemKind::BrokenLink);
    if (anchors > 0)
        headline += " " + Counted(anchors, "missing anchor", "missing anchors");
    if (anchors > 0 && links > 0)
        headline += ",";
    if (links > 0)
        headline += " " + Counted(links, "broken link", "broken links");
    return headline;
}

std::string PlacesAndPages(const Problem& problem)
{
    // The count is zero only if every place was given directly. One link on a page plus one given
    // directly reads "2 places on 1 page".
    if (problem.pageCount == 0)
        return Counted(static_cast<int>(problem.places.size()), "place", "places") + ", given directly";
    return Counted(static_cast<int>(problem.places.size()), "place", "places") + " on " +
           Counted(problem.pageCount, "page", "pages");
}

// Never more than the problem has, so a caller may index the places up to this number and subtract
// it from their count.
size_t PlacesListed(const Problem& problem, const ReportOptions& options) noexcept
{
    if (options.allPlaces)
        return problem.places.size();
    return std::min(problem.places.size(), static_cast<size_t>(kPlacesShown));
}

std::string_view KindHeading(ProblemKind kind) noexcept
{
    switch (kind) {
    case ProblemKind::MissingAnchor:
        return "Missing anchors";
    case ProblemKind::BrokenLink:
        break;
    }
    return "Broken links";
}

}  // namespace zarvel::report
