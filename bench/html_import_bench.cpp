// Import of an HTML file with many links: reading the file, finding the links and handing
// each one over, for 10,000 to 100,000 links of which half repeat an earlier link in other
// letter case. Each size runs in a child process of its own, so that its peak memory is its
// own.
//
//   build/bench/html_import_bench            10k, 25k, 50k, 100k links
//   build/bench/html_import_bench 100000     one size

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/text.h"
#include "sources/import_document.h"
#include "support/scoped_temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// A page of `links` anchors and images; every second link repeats an earlier one with its
// host and path in capitals.
std::string MakePage(int links)
{
    std::string page = "<html><head><title>links</title></head><body>\n";
    page.reserve(static_cast<size_t>(links) * 90);
    for (int i = 0; i < links; ++i) {
        const int n = i / 2;
        std::string url = "http://host" + std::to_string(n % 997) + ".example.com/path/page-" + std::to_string(n) + ".html";
        if (i % 2 == 1)
            url = "http://HOST" + std::to_string(n % 997) + ".EXAMPLE.COM/PATH/PAGE-" + std::to_string(n) + ".HTML";
        if (i % 4 == 3)
            page += "<p><img src=\"" + url + "\" alt=\"picture\"></p>\n";
        else
            page += "<li><a href=\"" + url + "\" title=\"link\">link text</a></li>\n";
    }
    page += "</body></html>\n";
    return page;
}

long PeakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int RunOne(int links)
{
    const zarvel::testing::ScopedTempDir folder;
    const auto path = folder.WriteFile("page.html", MakePage(links));
    const long baseKiB = PeakResidentKiB();

    const auto start = Clock::now();
    std::string document;
    if (zarvel::ReadDocumentFile(path, document) != zarvel::DocumentLoad::Loaded)
        return 1;
    const auto loaded = Clock::now();
    // Stands in for the table's duplicate test (URL without regard to ASCII case).
    std::unordered_set<std::string> seen;
    std::vector<std::string> rows;
    size_t handed = 0;
    const zarvel::LinkScan scan = zarvel::ForEachImportLink(
        zarvel::ImportMode::File, path.string(), document, [&](std::string_view url) {
            ++handed;
            if (seen.insert(zarvel::AsciiLowerCopy(url)).second)
                rows.emplace_back(url);
            return true;
        });
    const auto end = Clock::now();
    if (scan != zarvel::LinkScan::Complete)
        return 1;

    const auto ns = [](Clock::duration d) { return std::chrono::duration<double, std::nano>(d).count(); };
    std::printf("%7d links  %8.1f KiB  handed %7zu  rows %7zu  load %6.2f ms  total %7.2f ms  "
                "%6.0f ns/link  peak +%ld KiB\n",
                links, static_cast<double>(document.size()) / 1024.0, handed, rows.size(), ns(loaded - start) / 1e6,
                ns(end - start) / 1e6, ns(end - start) / links, PeakResidentKiB() - baseKiB);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<int> sizes = {10'000, 25'000, 50'000, 100'000};
    if (argc > 1)
        sizes = {std::atoi(argv[1])};
    for (const int links : sizes) {
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0)
        {
            const int result = RunOne(links);
            std::fflush(stdout);
            std::_Exit(result);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "size %d failed\n", links);
            return 1;
        }
    }
    return 0;
}
