// Broken rows as problems: links to one missing page through any fragment fold into one, each
// missing anchor stands alone, places come by page and line, and the headline counts them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/problems.h"
#include "table/results_table.h"

namespace zarvel {
namespace {

// The kind alone decides a row's verdict class and detail, which Fill looks up, so a case can't
// pair a kind with a class that doesn't belong to it.
struct RowCase {
    std::string url;
    VerdictKind kind;
    std::vector<LinkPlace> places;
};

void Fill(ResultsTable& table, const std::vector<RowCase>& rows)
{
    for (const RowCase& row : rows) {
        // Every row gets the same status and code cells, even the working ones, so differences
        // between the expected problems come from address, kind and places.
        const int index = table.AppendRow(RowCells{std::to_string(table.RowCount() + 1), row.url, "正常", "404"});
        RowRecord record;
        record.verdict.kind = row.kind;
        record.verdict.verdictClass = KindRow(row.kind).verdictClass;
        record.verdict.detail = std::string(KindRow(row.kind).detail);
        record.places = row.places;
        (void)table.SetRecord(index, std::move(record));
    }
}

// "anchor|link TARGET: page:line page:line … (N pages)", one line per problem in report order.
std::vector<std::string> Described(const report::Problems& problems)
{
    std::vector<std::string> lines;
    for (const report::Problem& problem : problems.list) {
        // Writes a problem as one line of text, so that a failed comparison shows the whole list
        // in readable form. The word "pages" is fixed here, which is why the cases expect "(1
        // pages)"; the headline does its own singular and plural.
        std::string line = (problem.kind == report::ProblemKind::MissingAnchor ? "anchor " : "link ") + problem.target + ":";
        // A null place is a link given directly, which has no page or line to print, so it must be
        // tested before the pointer is followed.
        for (const report::ProblemPlace& place : problem.places)
            line += place.place == nullptr ? std::string(" direct") : " " + place.place->page + ":" + std::to_string(place.place->line);
        lines.push_back(line + " (" + std::to_string(problem.pageCount) + " pages)");
    }
    return lines;
}

constexpr VerdictKind kGone = VerdictKind::NotFound;
constexpr VerdictKind kAnchor = VerdictKind::AnchorNotFound;

TEST(ReportProblems, FoldFragmentsOfABrokenTargetButKeepEachMissingAnchor)
{
    struct Case {
        const char* name;
        std::vector<RowCase> rows;
        std::vector<std::string> problems;
        std::string headline;
    };
    const Case cases[] = {
        {"fragments of a missing page fold into one problem, places by page then line",
         {{"http://s/gone.html#b", kGone, {{"p2", 7, "b"}, {"p1", 9, "b"}}},
          {"http://s/gone.html", kGone, {{"p1", 3, ""}}},
          {"http://s/gone.html#a", kGone, {{"p1", 12, "a"}, {"p10", 1, "a"}}}},
         {"link http://s/gone.html: p1:3 p1:9 p1:12 p10:1 p2:7 (3 pages)"},
         "1 problem in 5 places: 1 broken link"},
        {"two missing anchors of one page are two problems; anchors come first",
         {{"http://s/gone", kGone, {{"p1", 1, ""}, {"p2", 1, ""}}},
          {"http://s/p.html#y", kAnchor, {{"p1", 4, ""}}},
          {"http://s/p.html#x", kAnchor, {{"p1", 5, ""}}}},
         {"anchor http://s/p.html#x: p1:5 (1 pages)", "anchor http://s/p.html#y: p1:4 (1 pages)",
          "link http://s/gone: p1:1 p2:1 (2 pages)"},
         "3 problems in 4 places: 2 missing anchors, 1 broken link"},
        {"a missing anchor does not fold into a broken page of the same address",
         {{"http://s/p.html#x", kAnchor, {{"p1", 2, ""}}}, {"http://s/p.html", kGone, {{"p1", 3, ""}}}},
         {"anchor http://s/p.html#x: p1:2 (1 pages)", "link http://s/p.html: p1:3 (1 pages)"},
         "2 problems in 2 places: 1 missing anchor, 1 broken link"},
        {"more places first, then by target; a link given directly is a place on no page, listed last",
         {{"http://b/", VerdictKind::ConnectionRefused, {{"p1", 1, ""}}},
          {"http://a/", VerdictKind::NoSuchHost, {{"p1", 2, ""}}},
          {"http://c/", kGone, {{"p2", 1, ""}}},
          {"http://c/#top", kGone, {}}},
         {"link http://c/: p2:1 direct (1 pages)", "link http://a/: p1:2 (1 pages)", "link http://b/: p1:1 (1 pages)"},
         "3 problems in 4 places: 3 broken links"},
        {"links that are not broken are no problem",
         {{"http://s/ok", VerdictKind::Ok, {{"p1", 1, ""}}},
          {"http://s/wall", VerdictKind::Blocked, {{"p1", 2, ""}}},
          {"http://s/slow", VerdictKind::ConnectionTimedOut, {}}},
         {},
         "no problems"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new table for each case, since rows left from the one before would add problems and
        // places.
        ResultsTable table;
        Fill(table, c.rows);
        const report::Problems problems = report::FindProblems(table);
        EXPECT_EQ(Described(problems), c.problems);
        EXPECT_EQ(report::ProblemsHeadline(problems), c.headline);
    }
}

TEST(ReportProblems, CountsGroupThousandsAndListAtMostFivePlacesUnlessAllAreAsked)
{
    std::vector<LinkPlace> places;
    // The remainder by 2 spreads the lines over pages p1 and p0, so 1,234 places lie on two pages.
    for (int line = 1; line <= 1234; ++line)
        places.push_back({"p" + std::to_string(line % 2), line, ""});
    ResultsTable table;
    Fill(table, {{"http://s/gone", kGone, places}});
    const report::Problems problems = report::FindProblems(table);
    // Stops the test here if the list is empty, because the checks below read its first entry.
    ASSERT_EQ(problems.list.size(), 1u);
    EXPECT_EQ(report::ProblemsHeadline(problems), "1 problem in 1,234 places: 1 broken link");
    EXPECT_EQ(report::PlacesAndPages(problems.list[0]), "1,234 places on 2 pages");
    // Default options cap the list at five places; allPlaces lifts the cap to the full 1,234.
    EXPECT_EQ(report::PlacesListed(problems.list[0], {}), 5u);
    EXPECT_EQ(report::PlacesListed(problems.list[0], {.allPlaces = true}), 1234u);
}

}  // namespace
}  // namespace zarvel
