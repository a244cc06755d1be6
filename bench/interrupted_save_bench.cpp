// An interrupted `zarvel-check --session` over a large session: how long from the interrupt to
// the program's end, how large the session file is, and whether every row the run decided was
// saved. Also the save alone, in this process: the session text built and written whole.
//
//     interrupted_save_bench ZARVEL_CHECK [rows] [decided before the interrupt] [jobs]
//
// The session holds `rows` links to the soak farm on loopback (127.0.1.1 ... 127.0.1.20, every
// link answering 200 at once), each as a link that failed four times before (Code 404). The
// program checks the session's own links and prints JSON rows; once `decided` rows are printed
// it gets SIGINT. Afterwards a row saved with Code 200 is one this run decided, and it must be
// exactly the rows the program printed.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "soak_farm.h"
#include "store/replace_file.h"
#include "store/session_file.h"
#include "support/argument_vector.h"
#include "support/scoped_temp_dir.h"
#include "table/results_table.h"

extern char** environ;

namespace {

using namespace zarvel;
using Clock = std::chrono::steady_clock;

constexpr int kFarmHosts = 20;

double SecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// The serial of "/ok/<serial>" in a JSON row; -1 when there is none.
int SerialOfRow(std::string_view line)
{
    const size_t at = line.find("/ok/");
    if (at == std::string_view::npos)
        return -1;
    int serial = 0;
    for (size_t i = at + 4; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
        serial = serial * 10 + (line[i] - '0');
    return serial;
}

// A session of `rows` links that each failed four times, with the cells a checked row has.
std::string OldSession(const bench::SoakFarm& farm, int rows)
{
    std::string text = "[RESULT]\r\nCOUNT=" + std::to_string(rows) + "\r\n";
    text.reserve(static_cast<size_t>(rows) * 200);
    for (int i = 0; i < rows; ++i)
        text += "[" + std::to_string(i + 1) + "]\r\nURL=\"" + farm.Url(i % kFarmHosts, bench::Fault::Ok, i) +
                "\"\r\nDomain=\"正常\"\r\nCode=\"404\"\r\nStatus=\"Not Found\"\r\nRedirect=\"\"\r\n"
                "Verdict=\"broken\"\r\nChecks=\"4\"\r\n";
    return text;
}

// The save alone: the table read back from `session`, its text built and written whole.
void MeasureTheSaveAlone(const std::filesystem::path& session, const std::filesystem::path& copy)
{
    ResultsTable table;
    if (!LoadSession(table, session)) {
        std::printf("save alone: the session could not be read\n");
        return;
    }
    const Clock::time_point start = Clock::now();
    const std::string text = BuildSessionText(table);
    const Clock::time_point built = Clock::now();
    const bool saved = SaveSession(table, copy);
    const Clock::time_point written = Clock::now();
    const double rows = table.RowCount();
    std::printf("save alone, %d rows: text built %.3f s (%.2f µs a row, %.1f MB); SaveSession %.3f s "
                "(%.2f µs a row, text built again, written and flushed)%s\n",
                table.RowCount(), SecondsBetween(start, built), SecondsBetween(start, built) * 1e6 / rows,
                static_cast<double>(text.size()) / 1e6, SecondsBetween(built, written),
                SecondsBetween(built, written) * 1e6 / rows, saved ? "" : " FAILED");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s ZARVEL_CHECK [rows] [decided before the interrupt] [jobs]\n", argv[0]);
        return 2;
    }
    const std::string program = argv[1];
    const int rows = argc > 2 ? std::atoi(argv[2]) : 200'000;
    const int decidedTarget = argc > 3 ? std::atoi(argv[3]) : rows / 10;
    const std::string jobs = argc > 4 ? argv[4] : "256";

    bench::SoakFarm farm(kFarmHosts);
    testing::ScopedTempDir folder;
    const std::filesystem::path session = folder.Path() / "s.ini";
    {
        const std::string text = OldSession(farm, rows);
        if (!WriteFileReplacing(session, text))
            return 1;
    }
    const auto oldSize = std::filesystem::file_size(session);

    std::array<int, 2> output{};
    if (pipe2(output.data(), O_CLOEXEC) != 0)
        return 1;
    const std::string errorsPath = (folder.Path() / "errors.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> texts = {program,   "-j",         jobs,     "--per-host", jobs,
                                      "--session", session.string(), "--format", "json"};
    std::vector<char*> arguments = testing::ArgumentVector(texts);
    const Clock::time_point started = Clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, arguments[0], &actions, nullptr, arguments.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", program.c_str());
        return 1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);

    // The rows printed, by serial; the interrupt once `decidedTarget` of them are.
    std::vector<char> printed(static_cast<size_t>(rows), 0);
    int printedCount = 0;
    int printedBeforeInterrupt = 0;
    Clock::time_point firstRow{};
    Clock::time_point interrupted{};
    std::string pending;
    std::array<char, 65536> chunk{};
    ssize_t count = 0;
    while ((count = read(output[0], chunk.data(), chunk.size())) > 0) {
        pending.append(chunk.data(), static_cast<size_t>(count));
        size_t lineStart = 0;
        for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n', lineStart)) {
            const int serial = SerialOfRow(std::string_view(pending).substr(lineStart, end - lineStart));
            if (serial >= 0 && serial < rows && printed[static_cast<size_t>(serial)] == 0) {
                printed[static_cast<size_t>(serial)] = 1;
                ++printedCount;
            }
            lineStart = end + 1;
        }
        pending.erase(0, lineStart);
        if (printedCount > 0 && firstRow == Clock::time_point{})
            firstRow = Clock::now();
        if (interrupted == Clock::time_point{} && printedCount >= decidedTarget) {
            interrupted = Clock::now();
            printedBeforeInterrupt = printedCount;
            kill(child, SIGINT);
        }
    }
    close(output[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const Clock::time_point ended = Clock::now();
    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;

    // A row saved with Code 200 was decided by this run.
    std::vector<RowRecord> records;
    const auto saved = ParseSessionText(testing::ReadWholeFile(session), &records);
    int savedRows = saved ? static_cast<int>(saved->size()) : 0;
    int fresh = 0;
    int decidedNotSaved = 0;
    int savedNotDecided = 0;
    for (int row = 0; row < savedRows; ++row) {
        const bool isFresh = (*saved)[static_cast<size_t>(row)][ColumnIndex(ResultColumn::Code)] == "200";
        const int serial = SerialOfRow((*saved)[static_cast<size_t>(row)][ColumnIndex(ResultColumn::Url)]);
        const bool wasPrinted = serial >= 0 && serial < rows && printed[static_cast<size_t>(serial)] != 0;
        fresh += isFresh ? 1 : 0;
        decidedNotSaved += wasPrinted && !isFresh ? 1 : 0;
        savedNotDecided += isFresh && !wasPrinted ? 1 : 0;
    }
    std::error_code sizeError;
    const auto newSize = std::filesystem::file_size(session, sizeError);

    std::printf("rows %d, jobs %s, exit %d\n", rows, jobs.c_str(), exitStatus);
    std::printf("start to first row %.2f s; interrupt at %d rows printed, %.2f s after the start\n",
                SecondsBetween(started, firstRow), printedBeforeInterrupt, SecondsBetween(started, interrupted));
    std::printf("interrupt to exit %.3f s; peak RSS %.1f MiB\n", SecondsBetween(interrupted, ended),
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    std::printf("rows decided (printed) %d; session rows %d of %d; saved with this run's result %d; decided but "
                "not saved %d; saved but not printed %d\n",
                printedCount, savedRows, rows, fresh, decidedNotSaved, savedNotDecided);
    std::printf("session %.1f MB before, %.1f MB after%s\n", static_cast<double>(oldSize) / 1e6,
                static_cast<double>(newSize) / 1e6, fresh == 0 ? " (not written: the old file)" : "");
    std::printf("%s", testing::ReadWholeFile(errorsPath).c_str());

    MeasureTheSaveAlone(session, folder.Path() / "copy.ini");
    const bool allSaved = savedRows == rows && decidedNotSaved == 0 && savedNotDecided == 0 && fresh == printedCount;
    std::printf("%s\n", allSaved ? "every decided row saved" : "NOT every decided row saved");
    return allSaved ? 0 : 1;
}
