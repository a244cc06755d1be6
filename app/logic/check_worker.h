#pragma once
// The check run: walks the task's rows on the calling (worker) thread, checks each with
// CheckOneRow, writes the results into the table and keeps the owner's run state, progress
// bar and status line up to date, all through the owner's window thread.
//
// How a run ends:
//   - the loop reached the end of its rows: resume row 0, run finished;
//   - a stop request was seen (polled before each row and after each status probe): resume
//     row = the row being checked, run not finished;
//   - a selected-only run used up its chosen rows early: resume row = the row after the last
//     one checked, run not finished.
// In all three it resets the stop event, writes "OK" into the status line, enables the
// command controls and calls WorkerFinished. When the owner is being torn down (a window call
// fails) it ends at once without any of that.
//
// While it runs, the status line names a link whose check is in progress (the one started
// last). Once no row is left to start and every link still in progress has taken longer than
// the task's slowLinkAfter, it says how many links the run waits for instead; during the
// second tries at the end of the run, how many are left. The progress bar counts two steps per
// row (host, status) and one more for each row that gets a second try.

#include <string>
#include <string_view>

#include "app/logic/check_task.h"

namespace zarvel {

// The status line while a row is checked: "Checking %s ..." with the URL, kept within
// kMostStatusTextBytes - 1 bytes by shortening the URL at a character boundary.
inline constexpr size_t kMostStatusTextBytes = 4096;
[[nodiscard]] std::string CheckingStatusText(std::string_view url);

inline constexpr std::string_view kRunEndedStatus = "OK";

// "Waiting for 10 links that have not answered 等待10个未应答的链接".
[[nodiscard]] std::string WaitingForLinksStatusText(int links);
// "Second try of 10 links 第二次尝试10个链接".
[[nodiscard]] std::string SecondTryStatusText(int links);

void CheckWorker(const CheckTask& task);

}  // namespace zarvel
