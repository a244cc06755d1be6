// The reports of a large site: a table the shape of a real docs site's crawl (links found on
// many pages each, one missing file linked through many fragments, two missing anchors) made in
// memory, then its HTML and Markdown reports. Prints bytes per row and the time to make them,
// and, where chromium is installed, the time headless chromium takes to load and paint the HTML
// report beside that of a one-row report.
//
//   build/bench/html_report_bench [rows] [places]     (default 25000 176000)

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "report/html_report.h"
#include "report/markdown_report.h"
#include "table/results_table.h"
#include "verdict/verdict_kind.h"

namespace {

using Clock = std::chrono::steady_clock;
using zarvel::LinkPlace;
using zarvel::ResultsTable;
using zarvel::RowCells;
using zarvel::RowRecord;
using zarvel::VerdictKind;

constexpr const char* kSite = "https://docs.example.org/";
constexpr int kPages = 1200;
constexpr int kMissingFileRows = 1000;  // page.html#fragment links to one file that is gone

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string PageName(int page)
{
    return std::string(kSite) + "guide/section-" + std::to_string(page / 40) + "/page-" + std::to_string(page) + ".html";
}

void AddRow(ResultsTable& table, const std::string& url, const char* code, VerdictKind kind, std::string detailSuffix,
            std::vector<LinkPlace> places)
{
    const int row = table.AppendRow(RowCells{std::to_string(table.RowCount() + 1), url, "正常", code});
    RowRecord record;
    record.verdict.kind = kind;
    record.verdict.verdictClass = zarvel::KindRow(kind).verdictClass;
    record.verdict.detail = std::string(zarvel::KindRow(kind).detail) + detailSuffix;
    record.places = std::move(places);
    (void)table.SetRecord(row, std::move(record));
}

// `rows` links with `places` places in all: most are the site's own pages, found on several
// pages each (navigation), the rest outside links; 1,000 rows are fragments of one missing file
// found on one or two pages each, and two links name anchors that do not exist.
void FillSiteTable(ResultsTable& table, int rows, int places)
{
    const int placesLeft = places - kMissingFileRows * 3 / 2 - 2;
    const int ordinaryRows = rows - kMissingFileRows - 2;
    int given = 0;
    for (int row = 0; row < ordinaryRows; ++row) {
        const int count = static_cast<int>((static_cast<long long>(placesLeft) * (row + 1)) / ordinaryRows) - given;
        given += count;
        std::vector<LinkPlace> found;
        for (int i = 0; i < count; ++i)
            found.push_back({PageName((row * 7 + i * 131) % kPages), 20 + (i * 17) % 300, "Link text " + std::to_string(i % 9)});
        const bool outside = row % 5 == 4;
        const std::string url = outside ? "https://other-" + std::to_string(row % 300) + ".example.com/path/item-" +
                                              std::to_string(row) + ".html"
                                        : PageName(row % kPages) + (row < kPages ? "" : "#sec-" + std::to_string(row));
        const bool redirected = outside && row % 3 == 0;
        AddRow(table, url, redirected ? "301" : "200", redirected ? VerdictKind::MovedPermanently : VerdictKind::Ok, "",
               std::move(found));
    }
    for (int row = 0; row < kMissingFileRows; ++row) {
        std::vector<LinkPlace> found = {{PageName(row % kPages), 12, "see the reference"}};
        if (row % 2 == 0)
            found.push_back({PageName((row + 600) % kPages), 40, "reference"});
        AddRow(table, std::string(kSite) + "reference/removed.html#item-" + std::to_string(row), "404",
               VerdictKind::NotFound, "", std::move(found));
    }
    AddRow(table, PageName(3) + "#instalation", "200", VerdictKind::AnchorNotFound, " #instalation",
           {{PageName(8), 30, "installing"}});
    AddRow(table, PageName(9) + "#old-api", "200", VerdictKind::AnchorNotFound, " #old-api", {{PageName(10), 31, "old"}});
}

bool WriteText(const std::filesystem::path& path, const std::string& text)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

// Wall time of one headless chromium run that loads the page and takes its screenshot (the page
// must be laid out and painted for it), or a negative number when the run fails.
double ChromiumPaintSeconds(const std::filesystem::path& page, const std::filesystem::path& folder)
{
    const std::string profile = "--user-data-dir=" + (folder / "profile").string();
    const std::string shot = "--screenshot=" + (folder / "shot.png").string();
    const std::string url = "file://" + page.string();
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        std::FILE* quiet = std::freopen("/dev/null", "w", stderr);
        (void)quiet;
        execl("/usr/bin/timeout", "timeout", "60", "/usr/bin/chromium", "--headless=new", "--no-sandbox",
              "--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update",
              "--window-size=1280,860", profile.c_str(), shot.c_str(), url.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (child < 0)
        return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return SecondsSince(start);
}

double MedianPaintSeconds(const std::filesystem::path& page, const std::filesystem::path& folder, int runs)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const double seconds = ChromiumPaintSeconds(page, folder);
        if (seconds < 0)
            return -1;
        times.push_back(seconds);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    const int rows = argc > 1 ? std::atoi(argv[1]) : 25000;
    const int places = argc > 2 ? std::atoi(argv[2]) : 176000;
    if (rows < kMissingFileRows + 100 || places < rows * 2) {
        std::fprintf(stderr, "usage: html_report_bench [rows >= 1100] [places >= 2 * rows]\n");
        return 2;
    }
    ResultsTable table;
    FillSiteTable(table, rows, places);
    int placeCount = 0;
    for (int row = 0; row < table.RowCount(); ++row)
        placeCount += static_cast<int>(table.Record(row).places.size());

    Clock::time_point start = Clock::now();
    const std::string html = zarvel::report::BuildHtmlReport(table);
    const double htmlSeconds = SecondsSince(start);
    start = Clock::now();
    const std::string markdown = zarvel::report::BuildMarkdownReport(table);
    const double markdownSeconds = SecondsSince(start);
    const size_t rowsStart = html.find("<template id=\"link-rows\">");
    const size_t rowsBytes = html.find("</template>", rowsStart) - rowsStart;

    std::printf("table: %d rows, %d places\n", table.RowCount(), placeCount);
    std::printf("HTML report: %zu bytes, %.1f bytes per row (the rows' JSON %zu bytes, %.1f per row), made in %.0f ms\n",
                html.size(), static_cast<double>(html.size()) / rows, rowsBytes,
                static_cast<double>(rowsBytes) / rows, htmlSeconds * 1000);
    std::printf("Markdown report: %zu bytes, %zu lines, made in %.0f ms\n", markdown.size(),
                static_cast<size_t>(std::count(markdown.begin(), markdown.end(), '\n')), markdownSeconds * 1000);

    if (access("/usr/bin/chromium", X_OK) != 0) {
        std::printf("chromium: not installed, no paint times\n");
        return 0;
    }
    char folderTemplate[] = "/tmp/html-report-bench-XXXXXX";
    if (mkdtemp(folderTemplate) == nullptr)
        return 1;
    const std::filesystem::path folder = folderTemplate;
    ResultsTable one;
    AddRow(one, std::string(kSite) + "reference/removed.html", "404", VerdictKind::NotFound, "", {{PageName(1), 3, "x"}});
    if (!WriteText(folder / "large.html", html) || !WriteText(folder / "one.html", zarvel::report::BuildHtmlReport(one)))
        return 1;
    (void)ChromiumPaintSeconds(folder / "one.html", folder);  // the profile's first start
    const double oneSeconds = MedianPaintSeconds(folder / "one.html", folder, 5);
    const double largeSeconds = MedianPaintSeconds(folder / "large.html", folder, 5);
    std::filesystem::remove_all(folder);
    if (oneSeconds < 0 || largeSeconds < 0) {
        std::printf("chromium: a run failed\n");
        return 1;
    }
    std::printf("chromium load and screenshot, median of 5: one row %.2f s, %d rows %.2f s (ratio %.2f, %.2f s more)\n",
                oneSeconds, rows, largeSeconds, largeSeconds / oneSeconds, largeSeconds - oneSeconds);
    return 0;
}
