// zarvel-check's reports of a crawl from end to end: a missing page linked from seven pages
// through seven fragments is one problem, its first five places listed unless --all-places.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/http_test_server.h"
#include "support/program_run.h"
#include "support/scoped_temp_dir.h"
#include "support/zarvel_check_program.h"

namespace zarvel {
namespace {

using testing::RunZarvelCheck;

using testing::HttpTestServer;
using testing::ProgramResult;

const std::string kHtml = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n";
const std::string kNotFound = "HTTP/1.0 404 Not Found\r\n\r\n";

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(ZarvelCheckReports, OneProblemForAMissingPageAndEveryPlaceWithAllPlaces)
{
    HttpTestServer site;
    std::map<std::string, std::string> answers;
    std::string start = kHtml;
    for (int page = 1; page <= 7; ++page) {
        const std::string name = "p" + std::to_string(page) + ".html";
        start += "<a href=" + name + ">" + name + "</a>\n";
        answers.emplace("/site/" + name, kHtml + "<a href=gone.html#s" + std::to_string(page) + ">to-gone</a>");
    }
    answers.emplace("/site/", start);
    site.SetAnswers(answers, kNotFound);

    struct Case {
        const char* format;
        bool allPlaces;
        std::string place;  // one listed place of the missing page, as the format writes it
        size_t listed;
        const char* rest;   // what stands for the places not listed
    };
    const Case cases[] = {
        {"markdown", false, "| 1 | `to-gone` |", 5, "… and 2 more"},
        {"markdown", true, "| 1 | `to-gone` |", 7, nullptr},
        {"junit", false, " line 1: to-gone\n", 5, "… and 2 more"},
        {"junit", true, " line 1: to-gone\n", 7, nullptr},
        {"html", false, "line 1</span> — “to-gone”</li>", 7, "<details><summary>2 more places</summary>"},
        {"html", true, "line 1</span> — “to-gone”</li>", 7, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + (c.allPlaces ? " --all-places" : ""));
        std::vector<std::string> arguments = {"--format", c.format, "--crawl", site.Url("/site/")};
        if (c.allPlaces)
            arguments.push_back("--all-places");
        const ProgramResult run = RunZarvelCheck(arguments);
        EXPECT_EQ(run.exitStatus, 1) << run.errors;
        EXPECT_NE(run.output.find("7 places on 7 pages"), std::string::npos) << run.output;
        EXPECT_EQ(CountOf(run.output, c.place), c.listed) << run.output;
        EXPECT_EQ(CountOf(run.output, "2 more"), c.rest == nullptr ? 0u : 1u) << run.output;
        if (c.rest != nullptr) {
            EXPECT_NE(run.output.find(c.rest), std::string::npos) << run.output;
        }
    }
}

}  // namespace
}  // namespace zarvel
