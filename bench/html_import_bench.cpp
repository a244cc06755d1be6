// Import of an HTML file with many links into the results table, end to end: the HTML-file
// command of the main window logic starts the import worker, which reads the file, finds the
// links and hands them to the window thread in batches; the clock stops when the worker has
// finished ("OK" in the status line, the check of the new rows about to begin). Half of the
// links repeat an earlier one in other letter case, so the table's duplicate test is part of
// the cost. Each size runs in a child process of its own, so its peak memory is its own; the
// peak is taken after the import, before the extraction alone is timed.
//
//   build/bench/html_import_bench            10k, 25k, 50k and 100k links
//   build/bench/html_import_bench 100000     one size

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/logic/headless_view.h"
#include "app/logic/zarvel_dlg.h"
#include "sources/import_document.h"
#include "support/fake_link_probe.h"
#include "support/scoped_temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// A page of `links` anchors and images; every second link repeats the one before it with
// its host and path in capitals.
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

// A window without a screen whose file chooser picks the page.
class BenchView : public zarvel::HeadlessView {
public:
    explicit BenchView(std::string path) : m_path(std::move(path)) {}
    std::optional<std::string> ChooseOpenFile(const zarvel::FileDialogRequest&) override { return m_path; }

private:
    std::string m_path;
};

long PeakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double Milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

int RunOne(int links)
{
    const zarvel::testing::ScopedTempDir folder;
    const auto path = folder.WriteFile("page.html", MakePage(links));
    const auto fileBytes = std::filesystem::file_size(path);

    BenchView view(path.string());
    zarvel::CZarvelDlg dlg(view, std::make_unique<zarvel::testing::FakeLinkProbe>(), std::nullopt);
    const auto start = Clock::now();
    dlg.OnImportHtmlFile();
    if (!view.RunUntil([&] { return !dlg.IsWorkerActive() || view.StatusText() == "OK"; }, std::chrono::minutes(5)))
        return 1;
    const auto end = Clock::now();
    const int rows = dlg.Table().RowCount();
    dlg.OnDestroy();  // ends the check of the new rows at once
    const long peakKiB = PeakResidentKiB();

    // Extraction alone: the file read and the links found, without the window.
    const auto extractStart = Clock::now();
    std::string document;
    if (zarvel::ReadDocumentFile(path, document) != zarvel::DocumentLoad::Loaded)
        return 1;
    size_t found = 0;
    (void)zarvel::ForEachImportLink(zarvel::ImportMode::File, path.string(), document, [&](std::string_view) {
        ++found;
        return true;
    });
    const auto extractEnd = Clock::now();
    document = std::string();

    std::printf("%7d links  %7.1f KiB  rows %6d  extraction %7.2f ms (%4.0f ns/link)  "
                "import %7.2f ms (%5.0f ns/link)  peak RSS %6.1f MiB\n",
                links, static_cast<double>(fileBytes) / 1024.0, rows, Milliseconds(extractEnd - extractStart),
                Milliseconds(extractEnd - extractStart) * 1e6 / static_cast<double>(found), Milliseconds(end - start),
                Milliseconds(end - start) * 1e6 / links, static_cast<double>(peakKiB) / 1024.0);
    return rows == links / 2 ? 0 : 1;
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
        if (child == 0) {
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
