// What an autosave costs the window thread at 100,000 rows: taking the row snapshot (the only
// part on the window thread), keeping the mirror up to date as cells change, and, for
// comparison, building and writing the file (done on the writer's thread). CPU times of
// the measuring thread, except the write, which is wall time (it waits for the disk).
//
//   build/bench/session_snapshot_bench [rows]        (default 100000)

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "table/results_table.h"
#include "store/session_file.h"
#include "store/session_snapshot.h"
#include "support/scoped_temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// The CPU time of this thread: the machine the figures come from is shared, and its wall
// times include the waits for a core.
struct CpuClock {
    using time_point = double;
    static double now()
    {
        timespec time{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_nsec) * 1e-6;
    }
};

double MillisecondsSince(double start)
{
    return CpuClock::now() - start;
}

double WallMillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    zarvel::ResultsTable table;
    for (int i = 0; i < rows; ++i) {
        zarvel::RowCells cells;
        cells[0] = std::to_string(i + 1);
        cells[1] = "https://host" + std::to_string(i % 5000) + ".example.com/some/path/page" + std::to_string(i) + ".html";
        cells[2] = "正常";
        cells[3] = "200";
        cells[4] = "OK";
        cells[6] = "A bookmark title of some length " + std::to_string(i);
        cells[7] = "Mozilla Firefox";
        table.AppendRow(std::move(cells));
    }

    double start = CpuClock::now();
    zarvel::SessionRowMirror mirror(table);
    const double mirrorMs = MillisecondsSince(start);

    std::vector<double> snapshotMs;
    std::vector<double> releaseMs;
    for (int round = 0; round < 21; ++round) {
        start = CpuClock::now();
        zarvel::SessionSnapshot snapshot = mirror.Snapshot();
        snapshotMs.push_back(MillisecondsSince(start));
        start = CpuClock::now();
        snapshot = {};
        releaseMs.push_back(MillisecondsSince(start));
    }

    const int changes = std::min(rows, 20000);
    start = CpuClock::now();
    for (int i = 0; i < changes; ++i)
        table.SetCell(i, zarvel::ResultColumn::Code, std::to_string(300 + i % 100));
    const double changeUs = MillisecondsSince(start) * 1000.0 / changes;

    const zarvel::SessionSnapshot snapshot = mirror.Snapshot();
    start = CpuClock::now();
    const std::string text = zarvel::BuildSessionText(snapshot);
    const double buildMs = MillisecondsSince(start);
    zarvel::testing::ScopedTempDir folder;
    const Clock::time_point wallStart = Clock::now();
    const bool saved = zarvel::SaveSession(snapshot, folder.Path() / "QANT.ini");
    const double saveMs = WallMillisecondsSince(wallStart);

    std::printf("rows                                   %d\n", rows);
    std::printf("mirror built from the table            %.1f ms (once, at start)\n", mirrorMs);
    std::printf("snapshot on the window thread, median  %.2f ms (max %.2f)\n", Median(snapshotMs),
                *std::max_element(snapshotMs.begin(), snapshotMs.end()));
    std::printf("snapshot let go, median                %.2f ms\n", Median(releaseMs));
    std::printf("cell change incl. mirror, mean         %.2f us\n", changeUs);
    std::printf("file text built (writer thread)        %.1f ms, %zu bytes\n", buildMs, text.size());
    std::printf("file written and flushed (writer)      %.1f ms wall%s\n", saveMs, saved ? "" : " (FAILED)");
    return saved ? 0 : 1;
}
