// The results table at 100,000 links: adding them through the duplicate check (the import
// hand-off), looking them up again, deleting rows, saving and loading the session, and the
// CSV export. Prints per-link costs and the peak memory of the process, and last how long exit
// takes in the middle of a network probe.
//
//   build/bench/table_bench [links]        (default 100000)

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/logic/headless_view.h"
#include "app/logic/zarvel_dlg.h"
#include "probe/check_url_probe.h"
#include "probe/link_probe.h"
#include "store/csv_export.h"
#include "store/session_file.h"
#include "support/http_test_server.h"

namespace {

using Clock = std::chrono::steady_clock;

// Wall time and the CPU time of this (single) thread: the machine the figures come from is
// shared, so the CPU time is the steadier measure; the wall time adds waits for the disk.
struct Stopwatch {
    Clock::time_point wall = Clock::now();
    double cpu = ThreadCpuSeconds();

    static double ThreadCpuSeconds()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    }
    double CpuSeconds() const { return ThreadCpuSeconds() - cpu; }
    double WallSeconds() const { return std::chrono::duration<double>(Clock::now() - wall).count(); }
};
using zarvel::BookmarkEntry;
using zarvel::ResultsTable;

class NoProbe final : public zarvel::LinkProbe {
public:
    std::optional<zarvel::HostEvidence> ProbeHost(std::string_view, const zarvel::CancelFlag&) override
    {
        zarvel::HostEvidence evidence;
        evidence.alive = true;
        return evidence;
    }
    std::optional<zarvel::StatusAnswer> ProbeStatus(std::string_view, const zarvel::CancelFlag&) override
    {
        zarvel::StatusAnswer answer;
        answer.code = 200;
        return answer;
    }
    std::string GetReasonPhrase(int) override { return "OK"; }
    void Cancel() override {}
    bool IsCancelled() const override { return false; }
};

std::string LinkUrl(int i)
{
    // About 40 links per host, as a bookmark folder or a crawled site gives.
    return "http://host" + std::to_string(i / 40) + ".example.com/section/page-" + std::to_string(i) + ".html?ref=" +
        std::to_string(i % 97);
}

long PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Adds links [first, last) through the import hand-off; returns CPU seconds.
double AddLinks(zarvel::CZarvelDlg& dlg, int first, int last, bool upperCase = false)
{
    BookmarkEntry entry;
    const Stopwatch watch;
    for (int i = first; i < last; ++i) {
        entry.Clear();
        entry.url = LinkUrl(i);
        if (upperCase)
            for (char& c : entry.url)
                if (c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 'a' + 'A');
        entry.title = "Page title " + std::to_string(i);
        entry.source = "Chrome";
        dlg.OnAddLink(&entry);
    }
    return watch.CpuSeconds();
}

void Report(const char* step, const Stopwatch& watch, const std::string& note = "")
{
    std::printf("%-34s cpu %.3f s   wall %.3f s  %s\n", step, watch.CpuSeconds(), watch.WallSeconds(), note.c_str());
}

// Exit pressed while the network status probe waits for a server that never answers: the
// time from OnExit until the view is told to close (worker ended, session saved).
void MeasureExitMidProbe(const std::filesystem::path& folder)
{
    constexpr int kRuns = 20;
    std::vector<double> milliseconds;
    for (int run = 0; run < kRuns; ++run) {
        zarvel::HeadlessView view;
        zarvel::CZarvelDlg dlg(view, std::make_unique<zarvel::CCheckUrlProbe>(), folder / "exit.ini");
        zarvel::testing::HttpTestServer server;
        std::atomic<bool> requested{false};
        server.SetHandler([&](zarvel::testing::HttpTestConnection& connection) {
            requested = true;
            view.Wake();
            connection.WaitForClientToClose();
        });
        BookmarkEntry entry;
        entry.url = server.Url("/silent");
        dlg.OnAddLink(&entry);
        dlg.StartCheckAfterImport();
        view.RunUntil([&] { return requested.load(); });
        const Stopwatch watch;
        dlg.OnExit();
        view.RunUntil([&] { return view.IsClosed(); });
        milliseconds.push_back(watch.WallSeconds() * 1e3);
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    std::printf("%-34s median %.1f ms   max %.1f ms  (%d runs)\n", "exit during a status probe",
                milliseconds[milliseconds.size() / 2], milliseconds.back(), kRuns);
}

}  // namespace

int main(int argc, char** argv)
{
    const int links = argc > 1 ? std::atoi(argv[1]) : 100000;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zarvel-table-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto session = folder / "QANT.ini";
    const auto csv = folder / "Zarvel.csv";
    constexpr int kBatch = 1000;

    std::printf("links: %d\n", links);
    {
        zarvel::HeadlessView view;
        zarvel::CZarvelDlg dlg(view, std::make_unique<NoProbe>(), std::nullopt);

        // The cost of a batch of links at two table sizes: it must not grow with the table.
        const int small = std::min(10000, links - kBatch);
        const Stopwatch all;
        AddLinks(dlg, 0, small);
        const double atSmall = AddLinks(dlg, small, small + kBatch);
        AddLinks(dlg, small + kBatch, links - kBatch);
        const double atLarge = AddLinks(dlg, links - kBatch, links);
        Report("add all links", all, std::to_string(all.CpuSeconds() / links * 1e6) + " us per link");
        std::printf("  per link with %6d rows: %.3f us cpu\n", small, atSmall / kBatch * 1e6);
        std::printf("  per link with %6d rows: %.3f us cpu   (ratio %.2f)\n", links - kBatch, atLarge / kBatch * 1e6,
                    atLarge / atSmall);

        const Stopwatch duplicates;
        AddLinks(dlg, 0, links, true);
        Report("re-add all in capitals", duplicates,
               "all duplicates, rows still " + std::to_string(dlg.Table().RowCount()));

        const Stopwatch save;
        if (!zarvel::SaveSession(dlg.Table(), session))
            std::printf("save FAILED\n");
        Report("save session", save,
               std::to_string(std::filesystem::file_size(session) / 1000000) + " MB file, fsync included");

        // Deleting: single rows from the front (the dearest place) and half the table at once.
        ResultsTable& table = dlg.Table();
        const Stopwatch front;
        for (int i = 0; i < 100; ++i)
            table.DeleteRow(0);
        std::printf("%-34s cpu %.3f ms each\n", "delete one row at the front", front.CpuSeconds() / 100 * 1e3);
        for (int r = 0; r < table.RowCount(); r += 2)
            table.SetSelected(r, true);
        const Stopwatch half;
        table.DeleteSelectedRows();
        Report("delete every other row", half, std::to_string(table.RowCount()) + " rows left");
        std::printf("peak memory after adding: %ld MB\n", PeakMegabytes());
    }
    {
        ResultsTable table;
        const Stopwatch load;
        if (!zarvel::LoadSession(table, session))
            std::printf("load FAILED\n");
        Report("load session", load, std::to_string(table.RowCount()) + " rows");

        const Stopwatch exportCsv;
        const std::string text = zarvel::BuildCsvText(table);
        if (!zarvel::WriteCsvFile(csv, text))
            std::printf("export FAILED\n");
        Report("export CSV", exportCsv, std::to_string(text.size() / 1000000) + " MB file");
    }
    std::printf("peak memory (whole run): %ld MB\n", PeakMegabytes());
    MeasureExitMidProbe(folder);
    std::filesystem::remove_all(folder);
    return 0;
}
