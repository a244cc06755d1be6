// Idle exit: how long the window program takes to end when nothing runs, from the request to
// exit to the process being gone, with a session of many checked rows.
//
//   build/bench/idle_exit_bench build/app/zarvel [rows] [rounds]
//
// Defaults: 5,000 rows, 10 rounds. Each round copies the program into a private folder (so
// that its session file "QANT.ini" is the one written there, beside it), starts it on Qt's
// offscreen platform with private HOME and settings folders, waits until the window holds its
// session and has settled, then sends SIGTERM, which the program handles as the Exit button
// (the logic's OnExit: the session is saved, the window closes, the program ends), and times
// the wait for the process to end. It also reports whether the session file was written.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "store/session_file.h"
#include "store/session_lock.h"
#include "support/argument_vector.h"
#include "support/scoped_temp_dir.h"
#include "table/results_table.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

void FillCheckedTable(zarvel::ResultsTable& table, int rows)
{
    std::vector<zarvel::RowCells> cells(static_cast<size_t>(rows));
    std::vector<zarvel::RowRecord> records(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        auto& row = cells[static_cast<size_t>(i)];
        row[0] = std::to_string(i + 1);
        row[1] = "https://site" + std::to_string(i % 59) + ".example/articles/" + std::to_string(i) + ".html";
        row[2] = "正常";
        row[3] = i % 10 == 0 ? "404" : "200";
        row[4] = i % 10 == 0 ? "Not Found" : "OK";
        auto& record = records[static_cast<size_t>(i)];
        record.verdict.verdictClass = i % 10 == 0 ? zarvel::VerdictClass::Broken : zarvel::VerdictClass::Ok;
        record.verdict.detail = i % 10 == 0 ? "Not found 页面不存在" : "OK 正常";
        record.history.checks = 1;
        record.history.lastChecked = 1'780'000'000;
    }
    table.ReplaceAllRows(std::move(cells), std::move(records));
}

// User and system time of a process so far, in clock ticks (-1 when it cannot be read).
long ProcessorTicks(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    const size_t end = text.rfind(')');
    if (end == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    long ticks = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i)
        if (i >= 12)
            ticks += std::atol(field.c_str());
    return ticks;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: idle_exit_bench PATH/TO/zarvel [rows] [rounds]\n");
        return 2;
    }
    const std::filesystem::path program = std::filesystem::absolute(argv[1]);
    const int rows = argc > 2 ? std::atoi(argv[2]) : 5000;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 10;
    zarvel::testing::ScopedTempDir dir;
    const std::filesystem::path copy = dir.Path() / "zarvel";
    std::filesystem::copy_file(program, copy);
    const std::filesystem::path session = dir.Path() / "QANT.ini";
    const std::filesystem::path lock = zarvel::SessionLock::LockPathFor(session);
    std::filesystem::create_directories(dir.Path() / "home");
    std::filesystem::create_directories(dir.Path() / "config");

    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (text.rfind("HOME=", 0) != 0 && text.rfind("XDG_CONFIG_HOME=", 0) != 0 &&
            text.rfind("QT_QPA_PLATFORM=", 0) != 0)
            environment.push_back(text);
    }
    environment.push_back("HOME=" + (dir.Path() / "home").string());
    environment.push_back("XDG_CONFIG_HOME=" + (dir.Path() / "config").string());
    environment.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp = zarvel::testing::ArgumentVector(environment);

    std::printf("rows: %d, rounds: %d\n", rows, rounds);
    std::vector<double> exits;
    for (int round = 0; round < rounds; ++round) {
        zarvel::ResultsTable table;
        FillCheckedTable(table, rows);
        if (!zarvel::SaveSession(table, session)) {
            std::fprintf(stderr, "cannot write the session\n");
            return 1;
        }
        const auto written = std::filesystem::last_write_time(session);
        std::filesystem::remove(lock);
        std::vector<std::string> arguments{copy.string()};
        std::vector<char*> argvChild = zarvel::testing::ArgumentVector(arguments);
        pid_t pid = -1;
        if (::posix_spawn(&pid, argvChild[0], nullptr, nullptr, argvChild.data(), envp.data()) != 0) {
            std::fprintf(stderr, "cannot start %s\n", copy.c_str());
            return 1;
        }
        // The window holds the session's lock once it starts loading it; it is up and idle
        // once the process has used no processor time for half a second.
        const auto startBound = Clock::now() + 60s;
        while (!std::filesystem::exists(lock) && Clock::now() < startBound)
            std::this_thread::sleep_for(10ms);
        long lastTicks = -1;
        for (int quiet = 0; quiet < 10 && Clock::now() < startBound;) {
            std::this_thread::sleep_for(50ms);
            const long ticks = ProcessorTicks(pid);
            quiet = ticks == lastTicks ? quiet + 1 : 0;
            lastTicks = ticks;
        }

        const auto asked = Clock::now();
        ::kill(pid, SIGTERM);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
        exits.push_back(ms);
        const bool saved = std::filesystem::last_write_time(session) != written;
        std::printf("round %2d: exit %7.1f ms, status %d, session %s\n", round + 1, ms,
                    WIFEXITED(status) ? WEXITSTATUS(status) : -1, saved ? "saved" : "not written");
    }
    std::sort(exits.begin(), exits.end());
    double sum = 0;
    for (const double ms : exits)
        sum += ms;
    std::printf("idle exit: mean %.1f ms, median %.1f ms, worst %.1f ms\n", sum / static_cast<double>(exits.size()),
                exits[exits.size() / 2], exits.back());
    return 0;
}
