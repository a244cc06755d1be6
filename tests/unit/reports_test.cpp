// The reports made from a results table: JUnit XML (checked against the usual schema with
// xmllint), Markdown and the self-contained HTML page (also loaded in Debian's chromium, where
// it must show no console error and sort and filter). Every text from links and pages in the
// fixture is hostile.

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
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

// Moves the program and its arguments on and runs them with default settings.
ProgramRun RunProgram(std::vector<std::string> texts)
{
    return testing::RunProgram(std::move(texts), testing::ProgramSetting{});
}

// Checks the right to execute for the user who runs the tests, not just that the path exists.
bool ProgramExists(const std::string& path)
{
    return access(path.c_str(), X_OK) == 0;
}

const std::string kPage1 = "http://site.test/index.html";
// The double quote can end an HTML attribute, and the brackets can end an autolink or open a tag,
// so each report has to treat this page address in its own way.
const std::string kPage2 = "http://site.test/a\"b'<c>.html";
const std::string kHostileText = "Read <b>more</b> | `x` @team";

// Broken rows all get kind NotFound and other rows get None, so the rows that are not broken are
// told apart by class. Places may be empty, which makes a link given directly.
void AddRow(ResultsTable& table, const std::string& url, const std::string& code, VerdictClass verdictClass,
            const std::string& detail, std::vector<LinkPlace> places)
{
    // The id is worked out from the row count before the row is added, so ids start at 1.
    const int row = table.AppendRow(RowCells{std::to_string(table.RowCount() + 1), url, "正常", code});
    RowRecord record;
    record.verdict.verdictClass = verdictClass;
    record.verdict.detail = detail;
    record.verdict.kind = verdictClass == VerdictClass::Broken ? VerdictKind::NotFound : VerdictKind::None;
    record.places = std::move(places);
    table.SetRecord(row, std::move(record));
}

// Links on two pages (one twice on one page and also on the other), links on no page, and
// every kind of verdict.
void FillHostileTable(ResultsTable& table)
{
    AddRow(table, "http://site.test/ok", "200", VerdictClass::Ok, "OK 正常", {{kPage1, 3, "Home"}});
    // Three places on two pages: twice on the first, once on the second. The texts bring markup,
    // bytes that XML and UTF-8 forbid and a line break.
    AddRow(table, "http://site.test/gone?a=1&b=<2>", "404", VerdictClass::Broken, "Not found 404 <i>页面不存在</i>",
           {{kPage1, 10, kHostileText}, {kPage1, 40, "again\x01\xff"}, {kPage2, 5, "gone\nlink"}});
    // Broken, on no page and with an address that must not become a link.
    AddRow(table, "javascript:alert(1)", "-1", VerdictClass::Broken, "No answer 连接失败", {});
    AddRow(table, "http://wall.test/", "403", VerdictClass::Blocked, "Blocked by bot protection", {{kPage2, 7, ""}});
    AddRow(table, "http://slow.test/", "-1", VerdictClass::Transient, "Timed out 超时", {});
    // The empty code and detail test the texts for a link that was never checked.
    AddRow(table, "http://never.test/", "", VerdictClass::None, "", {{kPage1, 1, "x"}});
}

TEST(ReportText, HostileTextsStayPlainText)
{
    EXPECT_EQ(report::MarkupEscaped("<a href=\"x\">'&'</a>"), "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
    // U+FFFD replaces the control byte, the invalid byte and the noncharacter U+FFFF, one for one;
    // the tab is allowed and kept. The pieces are separate literals so that the hex escapes end
    // where they should.
    EXPECT_EQ(report::MarkupEscaped("a\x01" "b\xff" "c\xEF\xBF\xBF" "d\te"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xEF\xBF\xBD" "d\te");
    struct Case {
        const char* text;
        const char* code;
    };
    // One backtick in the text leads to a fence of two, and a text that is itself a backtick is
    // also set off by spaces so that it doesn't merge with the fence. The line break becomes a
    // space to keep a table row on one line, and the pipe gets a backslash so that it does not
    // split the cell.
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
    // Every character that could close the autolink or the table cell around it is
    // percent-encoded.
    EXPECT_EQ(report::MarkdownAutolink("http://h/a b<c>|`"), "<http://h/a%20b%3Cc%3E%7C%60>");
}

TEST(JunitReport, OneSuitePerPageFollowsTheSchemaAndKeepsEveryText)
{
    ResultsTable table;
    FillHostileTable(table);
    const std::string xml = report::BuildJunitReport(table);
    testing::ScopedTempDir folder;
    const auto file = folder.WriteFile("report.xml", xml);

    // The schema check needs xmllint, so its absence is a failure and not a silent pass; the test
    // then carries on with the parsed comparison.
    if (ProgramExists("/usr/bin/xmllint")) {
        const ProgramRun lint = RunProgram({"/usr/bin/xmllint", "--noout", "--schema",
                                     ZARVEL_FIXTURES_DIR "/reports/junit.xsd", file.string()});
        EXPECT_EQ(lint.exitStatus, 0) << lint.errors;
    } else {
        ADD_FAILURE() << "xmllint (libxml2-utils) is missing";
    }

    // What a CI server reads: suites, cases, outcomes and messages, parsed back.
    const std::string script =
        "import json, sys, xml.etree.ElementTree as ET\n"
        "root = ET.parse(sys.argv[1]).getroot()\n"
        "out = [[root.get('tests'), root.get('failures'), root.get('skipped')]]\n"
        "for suite in root:\n"
        "    cases = []\n"
        "    for case in suite.findall('testcase'):\n"
        "        outcome = [o for o in case if o.tag in ('failure', 'skipped')]\n"
        "        cases.append([case.get('name'), outcome[0].tag if outcome else '',\n"
        "                      outcome[0].get('message') if outcome else '', case.findtext('system-out')])\n"
        "    out.append([suite.get('name'), suite.get('tests'), suite.get('failures'), suite.get('skipped'), cases])\n"
        "print(json.dumps(out, ensure_ascii=False))\n";
    // Compares what a parser reads out of the file, so the way characters are escaped may change
    // while the texts may not.
    const ProgramRun parsed = RunProgram({"python3", "-c", script, file.string()});
    ASSERT_EQ(parsed.exitStatus, 0) << parsed.errors;
    const std::string gone = "http://site.test/gone?a=1&b=<2>";
    // The link's case appears in two suites with the same opening text; just the lines after it
    // differ from page to page.
    const std::string goneOut1 = "URL: " + gone + "\\nCode: 404\\nDetail: Not found 404 <i>页面不存在</i>\\n";
    EXPECT_EQ(parsed.output,
              "[[\"7\", \"3\", \"3\"], "
              "[\"http://site.test/index.html\", \"3\", \"1\", \"1\", ["
              "[\"http://site.test/ok\", \"\", \"\", \"URL: http://site.test/ok\\nCode: 200\\nDetail: OK 正常\\nLine 3: Home\\n\"], "
              "[\"" + gone + "\", \"failure\", \"Not found 404 <i>页面不存在</i>\", \"" + goneOut1 +
                  "Line 10: Read <b>more</b> | `x` @team\\nLine 40: again\uFFFD\uFFFD\\n\"], "
              "[\"http://never.test/\", \"skipped\", \"unchecked: not checked 未检查\", \"URL: http://never.test/\\nDetail: not checked 未检查\\nLine 1: x\\n\"]]], "
              "[\"http://site.test/a\\\"b'<c>.html\", \"2\", \"1\", \"1\", ["
              "[\"" + gone + "\", \"failure\", \"Not found 404 <i>页面不存在</i>\", \"" + goneOut1 + "Line 5: gone\\nlink\\n\"], "
              "[\"http://wall.test/\", \"skipped\", \"blocked: Blocked by bot protection\", \"URL: http://wall.test/\\nCode: 403\\nDetail: Blocked by bot protection\\nLine 7\\n\"]]], "
              "[\"links given directly\", \"2\", \"1\", \"1\", ["
              "[\"javascript:alert(1)\", \"failure\", \"No answer 连接失败\", \"URL: javascript:alert(1)\\nCode: -1\\nDetail: No answer 连接失败\\n\"], "
              "[\"http://slow.test/\", \"skipped\", \"transient: Timed out 超时\", \"URL: http://slow.test/\\nCode: -1\\nDetail: Timed out 超时\\n\"]]]]\n");
}

TEST(MarkdownReport, SummaryThenBrokenLinksByPageWithNothingActive)
{
    ResultsTable table;
    FillHostileTable(table);
    EXPECT_EQ(report::BuildMarkdownReport(table),
              "## Link check: 2 broken of 6 links\n"
              "\n"
              "| Verdict | Links |\n"
              "|---|---:|\n"
              "| OK | 1 |\n"
              "| broken | 2 |\n"
              "| blocked | 1 |\n"
              "| transient | 1 |\n"
              "| redirected | 0 |\n"
              "| unknown | 0 |\n"
              "| unchecked | 1 |\n"
              "\n"
              "### Broken links by page\n"
              "\n"
              "#### <http://site.test/index.html>\n"
              "\n"
              "| Line | Link | Text | Detail |\n"
              "|---:|---|---|---|\n"
              "| 10 | <http://site.test/gone?a=1&b=%3C2%3E> | ``Read <b>more</b> \\| `x` @team`` | Not found 404 &lt;i&gt;页面不存在&lt;/i&gt; |\n"
              "| 40 | <http://site.test/gone?a=1&b=%3C2%3E> | `again \xEF\xBF\xBD` | Not found 404 &lt;i&gt;页面不存在&lt;/i&gt; |\n"
              "\n"
              "#### <http://site.test/a\"b'%3Cc%3E.html>\n"
              "\n"
              "| Line | Link | Text | Detail |\n"
              "|---:|---|---|---|\n"
              "| 5 | <http://site.test/gone?a=1&b=%3C2%3E> | `gone link` | Not found 404 &lt;i&gt;页面不存在&lt;/i&gt; |\n"
              "\n"
              "#### Links given directly\n"
              "\n"
              "| Link | Detail |\n"
              "|---|---|\n"
              "| `javascript:alert(1)` | No answer 连接失败 |\n");

    // A table without a broken link must say so in a sentence instead of leaving the section out.
    ResultsTable allGood;
    AddRow(allGood, "http://site.test/", "200", VerdictClass::Ok, "OK 正常", {});
    EXPECT_NE(report::BuildMarkdownReport(allGood).find("No broken links."), std::string::npos);
}

// The result begins with "from" itself and stops before "to". It is empty when "from" is missing,
// which the callers use as a sign that a section isn't there, and reaches to the end of the text
// when "to" is missing.
std::string Between(const std::string& text, const std::string& from, const std::string& to)
{
    const size_t start = text.find(from);
    if (start == std::string::npos)
        return {};
    // Looks for the end behind "from", so an end mark that is part of "from" is not taken.
    const size_t end = text.find(to, start + from.size());
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST(HtmlReport, SelfContainedEscapedAndNamingEveryPageOfABrokenLink)
{
    ResultsTable table;
    FillHostileTable(table);
    // The nonce is passed in so that the policy and the tag can be compared with fixed text.
    const std::string html = report::BuildHtmlReport(table, "n0nce");

    // Nothing from outside, and only its own style and script may run.
    EXPECT_NE(html.find("default-src 'none'; style-src 'nonce-n0nce'; script-src 'nonce-n0nce'"), std::string::npos);
    // Any of these could make the browser fetch something, so they must be absent from the entire
    // text, the style and script included.
    for (const char* outside : {" src=", "<link", "@import", "url(", "<iframe", "<object", "<embed", "<img"})
        EXPECT_EQ(html.find(outside), std::string::npos) << outside;
    EXPECT_EQ(Between(html, "<script", ">"), "<script nonce=\"n0nce\"");
    // Looks past the first script tag for another, which could be there by a text that was not
    // escaped.
    EXPECT_EQ(html.find("<script", html.find("<script") + 1), std::string::npos);

    // Hostile texts are text; an address that is not http(s) is no link.
    EXPECT_EQ(html.find("<b>more"), std::string::npos);
    EXPECT_EQ(html.find("<i>页面"), std::string::npos);
    EXPECT_NE(html.find("Read &lt;b&gt;more&lt;/b&gt; | `x` @team"), std::string::npos);
    EXPECT_EQ(html.find("href=\"javascript"), std::string::npos);
    // The address stays readable as plain text in a span, where a broken http address gets a link.
    EXPECT_NE(html.find("<span>javascript:alert(1)</span>"), std::string::npos);
    EXPECT_NE(html.find("href=\"http://site.test/a&quot;b&#39;&lt;c&gt;.html\""), std::string::npos);

    // The broken link found on two pages names all three places.
    const std::string section = Between(html, "<section><h3><a href=\"http://site.test/gone?a=1&amp;b=&lt;2&gt;\"",
                                        "</section>");
    // Without the section the three searches below would say nothing useful, so the test ends at
    // once.
    ASSERT_FALSE(section.empty());
    EXPECT_NE(section.find("index.html</a> <span class=\"muted\">line 10</span>"), std::string::npos);
    EXPECT_NE(section.find("index.html</a> <span class=\"muted\">line 40</span>"), std::string::npos);
    EXPECT_NE(section.find("&lt;c&gt;.html</a> <span class=\"muted\">line 5</span>"), std::string::npos);
    EXPECT_NE(html.find("given directly, on no page"), std::string::npos);
    // One table row per link, each with its class for the filter.
    size_t rows = 0;
    // Counts the rows by the attribute that carries their class, so a row without it is not
    // counted and the number comes out too low.
    for (size_t at = html.find("<tr data-class="); at != std::string::npos; at = html.find("<tr data-class=", at + 1))
        ++rows;
    EXPECT_EQ(rows, 6u);
}

// The page in a real browser: Debian's chromium, headless, driven over its DevTools protocol
// on loopback by tests/support/html_report_in_browser.py.
TEST(HtmlReport, LoadsSortsAndFiltersInChromiumWithoutConsoleErrors)
{
    // Without the browser the test is skipped, and none of the checks below are made.
    if (!ProgramExists("/usr/bin/chromium"))
        GTEST_SKIP() << "chromium is not installed";
    ResultsTable table;
    FillHostileTable(table);
    testing::ScopedTempDir folder;
    const auto file = folder.WriteFile("report.html", report::BuildHtmlReport(table));
    // The profile and the picture go into the temporary folder, away from the user's own browser
    // data.
    const ProgramRun browser = RunProgram({"python3", ZARVEL_SOURCE_DIR "/tests/support/html_report_in_browser.py",
                                    "/usr/bin/chromium", file.string(), (folder.Path() / "profile").string(),
                                    (folder.Path() / "shot.png").string()});
    ASSERT_EQ(browser.exitStatus, 0) << browser.output << browser.errors;
    // The script's findings, one per line.
    EXPECT_NE(browser.output.find("console errors: 0\n"), std::string::npos) << browser.output;
    EXPECT_NE(browser.output.find("rows: 6 of 6 shown\n"), std::string::npos) << browser.output;
    // Sorted by code, with the empty code of the unchecked link ahead of the two -1 entries;
    // descending is the exact reverse, so its list ends in a comma.
    EXPECT_NE(browser.output.find("code ascending: ,-1,-1,200,403,404\n"), std::string::npos) << browser.output;
    EXPECT_NE(browser.output.find("code descending: 404,403,200,-1,-1,\n"), std::string::npos) << browser.output;
    // The two are the missing page and the javascript address; the blocked and timed-out links
    // have classes of their own.
    EXPECT_NE(browser.output.find("class broken: 2 of 6 shown\n"), std::string::npos) << browser.output;
    EXPECT_NE(browser.output.find("text wall: 1 of 6 shown\n"), std::string::npos) << browser.output;
    EXPECT_NE(browser.output.find("injected: none\n"), std::string::npos) << browser.output;
    // Guards against an empty picture; if there is no file, file_size throws and the test fails as
    // well.
    EXPECT_TRUE(std::filesystem::file_size(folder.Path() / "shot.png") > 1000);
    // docs/report-html.png is this picture: ZARVEL_REPORT_SCREENSHOT=docs/report-html.png.
    if (const char* keep = std::getenv("ZARVEL_REPORT_SCREENSHOT"))
        std::filesystem::copy_file(folder.Path() / "shot.png", keep, std::filesystem::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace zarvel
