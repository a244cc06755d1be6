// The reports of a large site: a table the shape of a real docs site's crawl (links found on
// many pages each, one missing file linked through many fragments, two missing anchors) made in
// memory, then its HTML and Markdown reports. Prints bytes per row and the time to make them,
// and, where chromium is installed, the time headless chromium takes from navigation to the load
// event of the HTML report (parsed, laid out, its script run), beside a one-row report's and
// beside the same report with its table of every row made at load.
//
//   build/bench/html_report_bench [rows] [places]     (default 25000 176000)

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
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
constexpr std::string_view kNonce = "benchnonce";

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

// Runs headless chromium on `page` (with --dump-dom, which waits for the load event) and
// returns its output, or nothing when the run fails. A run is bounded by timeout(1).
std::optional<std::string> ChromiumDom(const std::filesystem::path& page, const std::filesystem::path& folder)
{
    const std::string profile = "--user-data-dir=" + (folder / "profile").string();
    const std::string url = "file://" + page.string();
    const std::filesystem::path dom = folder / "dom.html";
    std::fflush(stdout);  // else the child's stdout switch writes this process's pending lines again
    const pid_t child = fork();
    if (child == 0) {
        if (std::freopen("/dev/null", "w", stderr) == nullptr || std::freopen(dom.c_str(), "w", stdout) == nullptr)
            _exit(127);
        execl("/usr/bin/timeout", "timeout", "60", "/usr/bin/chromium", "--headless=new", "--no-sandbox",
              "--no-first-run", "--disable-background-networking", "--disable-component-update",
              "--window-size=1280,860", profile.c_str(), "--dump-dom", url.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (child < 0)
        return std::nullopt;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    std::ifstream in(dom, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The report with a probe of the page's own: at its load event (after parsing, the first
// layout and the report's script) it writes the milliseconds since the navigation began into
// the title. The probe runs under the report's policy through its nonce.
std::string WithLoadProbe(std::string html)
{
    const std::string probe = "<script nonce=\"" + std::string(kNonce) +
                              "\">addEventListener('load', function () {"
                              " document.title = 'load ' + performance.now().toFixed(0); });</script>\n";
    html.insert(html.rfind("</body>"), probe);
    return html;
}

// The page's load time in milliseconds, the median of `runs`, or a negative number.
double MedianLoadMilliseconds(const std::string& html, const std::filesystem::path& folder, int runs)
{
    const std::filesystem::path page = folder / "report.html";
    if (!WriteText(page, WithLoadProbe(html)))
        return -1;
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const std::optional<std::string> dom = ChromiumDom(page, folder);
        const size_t title = dom ? dom->find("<title>load ") : std::string::npos;
        if (title == std::string::npos)
            return -1;
        times.push_back(std::atof(dom->c_str() + title + std::strlen("<title>load ")));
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
    const std::string large = zarvel::report::BuildHtmlReport(table, kNonce);
    // The same report with every row made at load, as a table open from the start would be.
    std::string opened = large;
    const std::string closed = "<details id=\"all-links\">";
    opened.replace(opened.find(closed), closed.size(), "<details id=\"all-links\" open>");
    constexpr int kRuns = 5;
    (void)ChromiumDom(folder / "none.html", folder);  // the profile's first start
    const double oneMilliseconds = MedianLoadMilliseconds(zarvel::report::BuildHtmlReport(one, kNonce), folder, kRuns);
    const double largeMilliseconds = MedianLoadMilliseconds(large, folder, kRuns);
    const double openedMilliseconds = MedianLoadMilliseconds(opened, folder, kRuns);
    std::filesystem::remove_all(folder);
    if (oneMilliseconds < 0 || largeMilliseconds < 0 || openedMilliseconds < 0) {
        std::printf("chromium: a run failed\n");
        return 1;
    }
    std::printf("chromium, navigation to load event, median of %d: one row %.0f ms; %d rows %.0f ms (ratio %.1f); "
                "%d rows with the table made at load %.0f ms (ratio %.1f)\n",
                kRuns, oneMilliseconds, rows, largeMilliseconds, largeMilliseconds / oneMilliseconds, rows,
                openedMilliseconds, openedMilliseconds / oneMilliseconds);
    return 0;
}
