// The reports made from a results table: JUnit XML (checked against the usual schema with
// xmllint), Markdown and the self-contained HTML page (also loaded in Debian's chromium, where
// it must show no console error and sort and filter). Every text from links and pages in the
// fixture is hostile.

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "report/html_report.h"
#include "report/junit_report.h"
#include "report/markdown_report.h"
#include "report/markup_text.h"
#include "support/program_run.h"
#include "support/scoped_temp_dir.h"
#include "table/results_table.h"

namespace zarvel {
namespace {

using ProgramRun = testing::ProgramResult;

ProgramRun RunProgram(std::vector<std::string> texts)
{
    return testing::RunProgram(std::move(texts), testing::ProgramSetting{});
}

// Asks whether this user may execute the path, so a tool that is installed but not executable
// counts as missing.
bool ProgramExists(const std::string& path)
{
    return access(path.c_str(), X_OK) == 0;
}

const std::string kPage1 = "http://site.test/index.html";
// Holds both kinds of quote and angle brackets, so it would break out of an HTML attribute, an XML
// text or a Markdown autolink that was written without escaping.
const std::string kPage2 = "http://site.test/a\"b'<c>.html";
// Each part is active somewhere: the element in HTML, the pipe in a Markdown table row, the
// backticks in a code span and the @ as a mention.
const std::string kHostileText = "Read <b>more</b> | `x` @team";

// The brokenKind argument counts just for rows of class Broken; rows of other classes get kind
// None whatever is passed. The default makes a plain broken link, and AnchorNotFound makes the row
// a missing anchor.
void AddRow(ResultsTable& table, const std::string& url, const std::string& code, VerdictClass verdictClass,
            const std::string& detail, std::vector<LinkPlace> places, VerdictKind brokenKind = VerdictKind::NotFound)
{
    const int row = table.AppendRow(RowCells{std::to_string(table.RowCount() + 1), url, "正常", code});
    RowRecord record;
    record.verdict.verdictClass = verdictClass;
    record.verdict.detail = detail;
    record.verdict.kind = verdictClass == VerdictClass::Broken ? brokenKind : VerdictKind::None;
    record.places = std::move(places);
    table.SetRecord(row, std::move(record));
}

// Links on two pages (one twice on one page and also on the other, and once more through a
// fragment), a missing anchor, links on no page, and every kind of verdict.
void FillHostileTable(ResultsTable& table)
{
    AddRow(table, "http://site.test/ok", "200", VerdictClass::Ok, "OK 正常", {{kPage1, 3, "Home"}});
    // Byte 01 is not allowed in XML 1.0 and byte FF is never valid in UTF-8, so both must be
    // replaced before they reach a report. The line break in the last text would end a Markdown
    // table row.
    AddRow(table, "http://site.test/gone?a=1&b=<2>", "404", VerdictClass::Broken, "Not found 404 <i>页面不存在</i>",
           {{kPage1, 10, kHostileText}, {kPage1, 40, "again\x01\xff"}, {kPage2, 5, "gone\nlink"}});
    // Without places the link counts as given directly. Its scheme must not become a clickable
    // address in any report.
    AddRow(table, "javascript:alert(1)", "-1", VerdictClass::Broken, "No answer 连接失败", {});
    AddRow(table, "http://wall.test/", "403", VerdictClass::Blocked, "Blocked by bot protection", {{kPage2, 7, ""}});
    AddRow(table, "http://slow.test/", "-1", VerdictClass::Transient, "Timed out 超时", {});
    // Neither code nor detail: the JUnit text then leaves out the code line and says that the link
    // was not checked.
    AddRow(table, "http://never.test/", "", VerdictClass::None, "", {{kPage1, 1, "x"}});
    // Same address as the broken link above apart from the fragment, so the two fold into one
    // problem with 3 + 1 = 4 places on two pages.
    AddRow(table, "http://site.test/gone?a=1&b=<2>#part", "404", VerdictClass::Broken, "Not found 404 <i>页面不存在</i>",
           {{kPage1, 2, "part"}});
    // The page itself answered 200; the row is broken because of its kind. It therefore stands as
    // a problem of its own, and the eight links give three problems in 4 + 1 + 1 = 6 places.
    AddRow(table, "http://site.test/index.html#to<p>", "200", VerdictClass::Broken, "Anchor not found 锚点不存在 #to<p>",
           {{kPage2, 9, "top"}}, VerdictKind::AnchorNotFound);
}

TEST(ReportText, HostileTextsStayPlainText)
{
    EXPECT_EQ(report::MarkupEscaped("<a href=\"x\">'&'</a>"), "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
    // A control byte, a stray FF byte and the noncharacter U+FFFF each turn into one U+FFFD, while
    // the tab stays. The literal is split because the letters b, c and d are hex digits and would
    // otherwise be read as part of the escape before them.
    EXPECT_EQ(report::MarkupEscaped("a\x01" "b\xff" "c\xEF\xBF\xBF" "d\te"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xEF\xBF\xBD" "d\te");
    struct Case {
        const char* text;
        const char* code;
    };
    // The fence has to be longer than any run of backticks in the text: one backtick inside asks
    // for a fence of two. A text that starts or ends with a backtick also needs a space next to
    // the fence, or the two would run together. Pipes are escaped even in code, because a table
    // row is split into cells first. An empty text gives no span at all, since two bare backticks
    // would not make one.
    const Case codes[] = {
        {"plain", "`plain`"},
        {"a|b", "`a\\|b`"},
        {"x `y` z", "``x `y` z``"},
        {"`", "`` ` ``"},
        {"two\nlines", "`two lines`"},
        {"", ""},
    };
    for (const Case& c : codes)
        EXPECT_EQ(report::MarkdownCode(c.text), c.code) << c.text;
    EXPECT_EQ(report::MarkdownText("*a* [b](c) <i> & @d |"), "\\*a\\* \\[b\\]\\(c\\) &lt;i&gt; &amp; \\@d \\|");
    // A space or an angle bracket would end the autolink early and a pipe would split a table
    // cell, so they are percent-encoded; the & stays as it is in an address.
    EXPECT_EQ(report::MarkdownAutolink("http://h/a b<c>|`"), "<http://h/a%20b%3Cc%3E%7C%60>");
}

TEST(JunitReport, OneFailedCasePerProblemFollowsTheSchemaAndKeepsEveryText)
{
    ResultsTable table;
    FillHostileTable(table);
    const std::string xml = report::BuildJunitReport(table);
    testing::ScopedTempDir folder;
    const auto file = folder.WriteFile("report.xml", xml);

    // A missing xmllint fails the test instead of skipping it, but not fatally, so the comparison
    // below still runs.
    if (ProgramExists("/usr/bin/xmllint")) {
        const ProgramRun lint = RunProgram({"/usr/bin/xmllint", "--noout", "--schema",
                                     ZARVEL_FIXTURES_DIR "/reports/junit.xsd", file.string()});
        EXPECT_EQ(lint.exitStatus, 0) << lint.errors;
    } else {
        ADD_FAILURE() << "xmllint (libxml2-utils) is missing";
    }

    // What a CI server reads: suites, cases, outcomes, messages and texts, parsed back.
    const std::string script =
        "import json, sys, xml.etree.ElementTree as ET\n"
        "root = ET.parse(sys.argv[1]).getroot()\n"
        "out = [[root.get('tests'), root.get('failures'), root.get('skipped')]]\n"
        "for suite in root:\n"
        "    cases = []\n"
        "    for case in suite.findall('testcase'):\n"
        "        outcome = [o for o in case if o.tag in ('failure', 'skipped')]\n"
        "        text = outcome[0].text if outcome and outcome[0].tag == 'failure' else case.findtext('system-out')\n"
        "        cases.append([case.get('name'), outcome[0].tag if outcome else '',\n"
        "                      outcome[0].get('message') if outcome else '', text])\n"
        "    out.append([suite.get('name'), suite.get('tests'), suite.get('failures'), suite.get('skipped'), cases])\n"
        "print(json.dumps(out, ensure_ascii=False))\n";
    // Reading the file back through another XML parser undoes the escaping, so the comparison
    // covers the texts a reader gets and not how they were escaped.
    const ProgramRun parsed = RunProgram({"python3", "-c", script, file.string()});
    // Must stop here on failure: without a parsed file the output has nothing to compare.
    ASSERT_EQ(parsed.exitStatus, 0) << parsed.errors;
    const std::string gone = "http://site.test/gone?a=1&b=<2>";
    // The backslash before the quote is part of the expected text, because the script prints JSON
    // and JSON escapes a double quote inside a string.
    const std::string page2 = "http://site.test/a\\\"b'<c>.html";
    EXPECT_EQ(parsed.output,
              "[[\"7\", \"3\", \"3\"], "
              "[\"missing anchors\", \"1\", \"1\", \"0\", ["
              "[\"http://site.test/index.html#to<p>\", \"failure\", \"Anchor not found 锚点不存在 #to<p> — 1 place on 1 page\", "
              "\"URL: http://site.test/index.html#to<p>\\nCode: 200\\nDetail: Anchor not found 锚点不存在 #to<p>\\n"
              "Places: 1 place on 1 page\\n" + page2 + " line 9: top\\n\"]]], "
              "[\"broken links\", \"2\", \"2\", \"0\", ["
              "[\"" + gone + "\", \"failure\", \"Not found 404 <i>页面不存在</i> — 4 places on 2 pages\", "
              "\"URL: " + gone + "\\nCode: 404\\nDetail: Not found 404 <i>页面不存在</i>\\nPlaces: 4 places on 2 pages\\n" +
              page2 + " line 5: gone\\nlink\\nhttp://site.test/index.html line 2: part\\n"
              "http://site.test/index.html line 10: Read <b>more</b> | `x` @team\\n"
              "http://site.test/index.html line 40: again\uFFFD\uFFFD\\n\"], "
              "[\"javascript:alert(1)\", \"failure\", \"No answer 连接失败 — 1 place, given directly\", "
              "\"URL: javascript:alert(1)\\nCode: -1\\nDetail: No answer 连接失败\\nPlaces: 1 place, given directly\\n"
              "given directly: javascript:alert(1)\\n\"]]], "
              "[\"links not decided\", \"3\", \"0\", \"3\", ["
              "[\"http://wall.test/\", \"skipped\", \"blocked: Blocked by bot protection\", "
              "\"URL: http://wall.test/\\nCode: 403\\nDetail: Blocked by bot protection\\n" + page2 + " line 7\\n\"], "
              "[\"http://slow.test/\", \"skipped\", \"transient: Timed out 超时\", \"URL: http://slow.test/\\nCode: -1\\nDetail: Timed out 超时\\n\"], "
              "[\"http://never.test/\", \"skipped\", \"unchecked: not checked 未检查\", "
              "\"URL: http://never.test/\\nDetail: not checked 未检查\\nhttp://site.test/index.html line 1: x\\n\"]]], "
              "[\"links that work\", \"1\", \"0\", \"0\", [[\"1 link OK or redirected\", \"\", \"\", null]]]]\n");
}

TEST(MarkdownReport, HeadlineAndSummaryThenProblemsWithTheirPlacesAndNothingActive)
{
    ResultsTable table;
    FillHostileTable(table);
    // The table counts links and the headline counts problems, hence 4 broken links but 3
    // problems. In a code span the control byte becomes a space and the FF byte a U+FFFD, so
    // "again" is followed by both. The javascript address is written as code, not as an autolink.
    EXPECT_EQ(report::BuildMarkdownReport(table),
              "## Link check: 3 problems in 6 places: 1 missing anchor, 2 broken links (8 links)\n"
              "\n"
              "| Verdict | Links |\n"
              "|---|---:|\n"
              "| OK | 1 |\n"
              "| broken | 4 |\n"
              "| blocked | 1 |\n"
              "| transient | 1 |\n"
              "| redirected | 0 |\n"
              "| unknown | 0 |\n"
              "| unchecked | 1 |\n"
              "\n"
              "### Missing anchors (1)\n"
              "\n"
              "#### <http://site.test/index.html#to%3Cp%3E>\n"
              "\n"
              "Anchor not found 锚点不存在 \\#to&lt;p&gt; — 1 place on 1 page\n"
              "\n"
              "| Page | Line | Text |\n"
              "|---|---:|---|\n"
              "| <http://site.test/a\"b'%3Cc%3E.html> | 9 | `top` |\n"
              "\n"
              "### Broken links (2)\n"
              "\n"
              "#### <http://site.test/gone?a=1&b=%3C2%3E>\n"
              "\n"
              "Not found 404 &lt;i&gt;页面不存在&lt;/i&gt; — 4 places on 2 pages\n"
              "\n"
              "| Page | Line | Text |\n"
              "|---|---:|---|\n"
              "| <http://site.test/a\"b'%3Cc%3E.html> | 5 | `gone link` |\n"
              "| <http://site.test/index.html> | 2 | `part` |\n"
              "| <http://site.test/index.html> | 10 | ``Read <b>more</b> \\| `x` @team`` |\n"
              "| <http://site.test/index.html> | 40 | `again \xEF\xBF\xBD` |\n"
              "\n"
              "#### `javascript:alert(1)`\n"
              "\n"
              "No answer 连接失败 — 1 place, given directly\n"
              "\n"
              "| Page | Line | Text |\n"
              "|---|---:|---|\n"
              "| given directly | | `javascript:alert(1)` |\n");

    // With no problem the headline says so, the count of one link is in the singular, and a
    // sentence takes the place of the problem sections.
    ResultsTable allGood;
    AddRow(allGood, "http://site.test/", "200", VerdictClass::Ok, "OK 正常", {});
    EXPECT_TRUE(report::BuildMarkdownReport(allGood).starts_with("## Link check: no problems (1 link)\n"));
    EXPECT_NE(report::BuildMarkdownReport(allGood).find("No broken links."), std::string::npos);
}

// One bad link in a site's template: a thousand places, one problem, five places listed and
// the rest a click (HTML) or --all-places away.
TEST(Reports, PlacesBeyondTheFirstFiveAreAClickOrAnOptionAway)
{
    ResultsTable table;
    std::vector<LinkPlace> places;
    // Runs downwards, so the pages arrive in the reverse of their numbers and the reports have to
    // sort them.
    for (int page = 1200; page > 0; --page)
        places.push_back({"http://site.test/p" + std::to_string(page) + ".html", 3, "made"});
    // This row and the next differ in the fragment alone and fold together: 1200 + 1 = 1,201
    // places, each on its own page.
    AddRow(table, "http://site.test/made#x", "404", VerdictClass::Broken, "Not found 页面不存在", places);
    AddRow(table, "http://site.test/made", "404", VerdictClass::Broken, "Not found 页面不存在", {{kPage1, 8, "m"}});
    const auto count = [](const std::string& text, const std::string& part) {
        size_t found = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++found;
        return found;
    };
    const report::ReportOptions all{.allPlaces = true};
    // A null rest means that every place is listed, so the note on further places must be absent.
    struct Case {
        const char* name;
        std::string text;
        std::string place;  // as one place is written
        size_t places;
        const char* rest;
    };
    // The searched text fits the 1,200 made-up pages but not index.html, whose line is 8 and whose
    // text is "m". index.html sorts first, so the five listed places hold 4 matches and 1,201 - 5
    // = 1,196 remain. The HTML page has all 1,200 in both settings, because there the rest sits
    // folded in a details element.
    const Case cases[] = {
        {"markdown", report::BuildMarkdownReport(table), "| 3 | `made` |", 4, "… and 1,196 more (zarvel-check --all-places"},
        {"markdown, all", report::BuildMarkdownReport(table, all), "| 3 | `made` |", 1200, nullptr},
        {"junit", report::BuildJunitReport(table), " line 3: made\n", 4, "… and 1,196 more"},
        {"junit, all", report::BuildJunitReport(table, all), " line 3: made\n", 1200, nullptr},
        {"html", report::BuildHtmlReport(table), "line 3</span> — “made”</li>", 1200,
         "</ul><details><summary>1,196 more places</summary>"},
        {"html, all", report::BuildHtmlReport(table, all), "line 3</span> — “made”</li>", 1200, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // JUnit has no headline: its counts are its cases.
        if (!std::string_view(c.name).starts_with("junit")) {
            EXPECT_NE(c.text.find("1 problem in 1,201 places: 1 broken link"), std::string::npos);
        }
        EXPECT_NE(c.text.find("1,201 places on 1,201 pages"), std::string::npos);
        EXPECT_EQ(count(c.text, c.place), c.places);
        // Once at most: the note belongs to the one problem and must not be repeated elsewhere in
        // the report.
        EXPECT_EQ(count(c.text, "1,196 more"), c.rest == nullptr ? 0u : 1u);
        if (c.rest != nullptr) {
            EXPECT_NE(c.text.find(c.rest), std::string::npos);
        }
    }
    // By page, then line: index.html sorts after p999.html.
    const std::string markdown = report::BuildMarkdownReport(table);
    // Addresses compare as text, and a dot sorts before the digit 0, so p1, p10, p100 and p1000
    // follow one another and are among the five places listed. Ending the searched text with
    // ".html>" keeps p1 from matching inside p10.
    EXPECT_LT(markdown.find("p1.html>"), markdown.find("p10.html>"));
    EXPECT_LT(markdown.find("p10.html>"), markdown.find("p100.html>"));
}

// Returns the text from the first "from" up to the next "to", with "from" included and "to" left
// out: from "<script" to ">" it gives the opening tag without its bracket. Without "from" the
// result is empty; without "to" it runs to the end of the text.
std::string Between(const std::string& text, const std::string& from, const std::string& to)
{
    const size_t start = text.find(from);
    if (start == std::string::npos)
        return {};
    const size_t end = text.find(to, start + from.size());
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST(HtmlReport, SelfContainedEscapedAndNamingEveryPageOfABrokenLink)
{
    ResultsTable table;
    FillHostileTable(table);
    // A fixed nonce makes the policy and the script tag comparable with literal text.
    const std::string html = report::BuildHtmlReport(table, "n0nce");

    // Nothing from outside, and only its own style and script may run.
    EXPECT_NE(html.find("default-src 'none'; style-src 'nonce-n0nce'; script-src 'nonce-n0nce'"), std::string::npos);
    // The whole page is searched, script and row data included, so none of these strings may turn
    // up even inside the page's own code.
    for (const char* outside : {" src=", "<link", "@import", "url(", "<iframe", "<object", "<embed", "<img"})
        EXPECT_EQ(html.find(outside), std::string::npos) << outside;
    EXPECT_EQ(Between(html, "<script", ">"), "<script nonce=\"n0nce\"");
    // The search starts one character after the first script tag, so a second one, from the page
    // or smuggled in through a link text, would be found.
    EXPECT_EQ(html.find("<script", html.find("<script") + 1), std::string::npos);

    // Hostile texts are text; an address that is not http(s) is no link.
    EXPECT_EQ(html.find("<b>more"), std::string::npos);
    EXPECT_EQ(html.find("<i>页面"), std::string::npos);
    EXPECT_NE(html.find("Read &lt;b&gt;more&lt;/b&gt; | `x` @team"), std::string::npos);
    EXPECT_EQ(html.find("href=\"javascript"), std::string::npos);
    EXPECT_NE(html.find("<span>javascript:alert(1)</span>"), std::string::npos);
    // Inside an attribute the quotes matter as much as the brackets: an unescaped one would end
    // the address and let the rest act as markup.
    EXPECT_NE(html.find("href=\"http://site.test/a&quot;b&#39;&lt;c&gt;.html\""), std::string::npos);

    // The problems lead, each linked from the list at the top: the missing anchor first, then
    // the broken link found on two pages (and once through a fragment) with all four places.
    const std::string list = Between(html, "<ol class=\"problem-list\">", "</ol>");
    // The list links to ids that the sections further down must carry, so the numbering of both
    // has to follow the same order.
    EXPECT_NE(list.find("<li><a href=\"#problem-1\">http://site.test/index.html#to&lt;p&gt;</a>"), std::string::npos);
    EXPECT_NE(list.find("<li><a href=\"#problem-2\">http://site.test/gone?a=1&amp;b=&lt;2&gt;</a> "
                        "<span class=\"muted\">broken link, 4 places on 2 pages</span>"),
              std::string::npos);
    const std::string section =
        Between(html, "<section id=\"problem-2\"><h3><a href=\"http://site.test/gone?a=1&amp;b=&lt;2&gt;\"", "</section>");
    // An empty section would make each search below fail with a misleading message, so the test
    // ends here.
    ASSERT_FALSE(section.empty());
    const std::vector<std::string> places = {"&lt;c&gt;.html</a> <span class=\"muted\">line 5</span>",
                                             "index.html</a> <span class=\"muted\">line 2</span>",
                                             "index.html</a> <span class=\"muted\">line 10</span>",
                                             "index.html</a> <span class=\"muted\">line 40</span>"};
    // Each place must start after the one before it, which checks the order by page and line and
    // not merely that all four are there.
    size_t after = 0;
    for (const std::string& place : places) {
        const size_t at = section.find(place);
        EXPECT_NE(at, std::string::npos) << place;
        EXPECT_GT(at, after) << place;
        after = at;
    }
    EXPECT_LT(html.find("<section id=\"problem-1\">"), html.find("<section id=\"problem-2\">"));
    EXPECT_LT(html.find("<section id=\"problem-3\">"), html.find("<h2 id=\"all\">"));
    EXPECT_NE(html.find("given directly, on no page"), std::string::npos);

    // Every link's row travels as JSON in an inert template, with nothing in it that could end
    // the template or start markup.
    const std::string rows = Between(html, "<template id=\"link-rows\">", "</template>");
    ASSERT_FALSE(rows.empty());
    // Starts at 1 to pass over the bracket of the template tag itself, which Between includes.
    EXPECT_EQ(rows.find('<', 1), std::string::npos);
    // An ampersand could begin a character reference, which the HTML parser would decode before
    // the script reads the JSON.
    EXPECT_EQ(rows.find('&'), std::string::npos);
    // Writing the opening bracket as a JSON escape is enough, since no tag can start without it;
    // the closing one stays as it is.
    EXPECT_NE(rows.find("\\u003cb>more\\u003c/b>"), std::string::npos);
    EXPECT_NE(html.find("<details id=\"all-links\" open>"), std::string::npos);
}

// The page in a real browser: Debian's chromium, headless, driven over its DevTools protocol
// on loopback by tests/support/html_report_in_browser.py.
TEST(HtmlReport, LoadsSortsAndFiltersInChromiumWithoutConsoleErrors)
{
    if (!ProgramExists("/usr/bin/chromium"))
        GTEST_SKIP() << "chromium is not installed";
    ResultsTable table;
    FillHostileTable(table);
    testing::ScopedTempDir folder;
    const auto file = folder.WriteFile("report.html", report::BuildHtmlReport(table));
    // The browser gets a profile folder inside the temporary folder, so the run starts without
    // stored settings and leaves none behind.
    const ProgramRun browser = RunProgram({"python3", ZARVEL_SOURCE_DIR "/tests/support/html_report_in_browser.py",
                                    "/usr/bin/chromium", file.string(), (folder.Path() / "profile").string(),
                                    (folder.Path() / "shot.png").string()});
    ASSERT_EQ(browser.exitStatus, 0) << browser.output << browser.errors;
    // The script's findings, one per line.
    EXPECT_NE(browser.output.find("console errors: 0\n"), std::string::npos) << browser.output;
    // One row per link and not per problem, so the links that fold together are still shown apart.
    EXPECT_NE(browser.output.find("rows: 8 of 8 shown\n"), std::string::npos) << browser.output;
    // The unchecked link has no code and sorts before all others, which is why this list starts
    // with a comma and the descending one ends with one. The two 200 entries are the working link
    // and the missing anchor.
    EXPECT_NE(browser.output.find("code ascending: ,-1,-1,200,200,403,404,404\n"), std::string::npos) << browser.output;
    EXPECT_NE(browser.output.find("code descending: 404,404,403,200,200,-1,-1,\n"), std::string::npos) << browser.output;
    EXPECT_NE(browser.output.find("class broken: 4 of 8 shown\n"), std::string::npos) << browser.output;
    EXPECT_NE(browser.output.find("text wall: 1 of 8 shown\n"), std::string::npos) << browser.output;
    EXPECT_NE(browser.output.find("injected: none\n"), std::string::npos) << browser.output;
    // A size above 1000 bytes tells a real picture from an empty file; a missing file makes
    // file_size throw, which also fails the test.
    EXPECT_TRUE(std::filesystem::file_size(folder.Path() / "shot.png") > 1000);
    // docs/report-html.png is this picture: ZARVEL_REPORT_SCREENSHOT=docs/report-html.png.
    if (const char* keep = std::getenv("ZARVEL_REPORT_SCREENSHOT"))
        std::filesystem::copy_file(folder.Path() / "shot.png", keep, std::filesystem::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace zarvel
