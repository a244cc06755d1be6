#pragma once
// The check of one row: its Host cell (reused from an earlier row of the same host, or
// probed) and its HTTP status. Kept apart from the loop that walks the rows, so that a run
// that checks several rows at once can use it unchanged.
//
// Runs on the calling (worker) thread; it touches no table, only the probe and the hooks.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "probe/host_evidence.h"
#include "verdict/link_history.h"
#include "probe/status_evidence.h"
#include "check/made_up_path.h"
#include "platform/cancel_flag.h"
#include "verdict/verdict.h"

namespace zarvel {

class LinkProbe;

inline constexpr std::string_view kHostAlive = "正常";
inline constexpr std::string_view kHostDead = "异常";
inline constexpr std::string_view kNoAnswerCode = "-1";
inline constexpr std::string_view kNoAnswerStatus = "连接失败";

// The cells one row's check yields, besides the Host cell handed to HostKnown.
struct RowStatusCells {
    std::string code;                        // decimal code, or "-1" when no answer came
    std::string status;                      // reason phrase, or "连接失败"
    std::optional<std::string> redirection;  // not written when no answer came
    StatusEvidence evidence;                 // what the answer showed (not a cell)
    int statusCode = -1;                     // the code as a number
    HostEvidence hostEvidence;               // what the host probe found, or the reused row's findings
    Verdict verdict;                         // decided from this check alone (no history yet)
    CheckTime checkedAt = 0;                 // when the check ended
    // A 200 page that says it is not there, and its host's answer to a made-up path.
    std::optional<NotFoundPageFinding> notFoundPage;
};

// A row's Host cell with the host probe's findings behind it: what a later row of the same
// host reuses instead of probing again, so that both are judged by the same evidence.
struct KnownHost {
    std::string cell;       // "正常" or "异常"; empty: not known, probe the host
    HostEvidence evidence;  // not probed when the cell came without findings (a loaded session)
};

struct RowCheckHooks {
    // Called once the Host cell is known (before the status probe). False ends the row at
    // once, without a status probe.
    std::function<bool(const KnownHost& host)> hostKnown;
    // Called after the status probe. True drops its result: the row keeps its other cells.
    std::function<bool()> stopAfterStatus;
    // A run's Stop: when raised, the probe in progress ends at once and the row ends early.
    const CancelFlag* stop = nullptr;
    // Dead pages that still answer 200: the page of a 200 answer is read, and when it says it
    // is not there its host is asked about a made-up path through these (shared by the run).
    // Null: pages are not read.
    MadeUpPathAnswers* madeUpPaths = nullptr;
};

// `reusable` is the Host cell of the earlier row with the same host and its findings, or an
// empty cell when there is none (or it has no result yet): then the host is probed. Returns
// the status cells, or nothing when the row ended early (hook, stop, or a cancelled probe,
// whose result would be meaningless and is not written).
class ParkingList;

// Sets cells.verdict from the cells' code, redirect and evidence (parking: null when the list
// is unavailable). CheckOneRow does it; the writer does it for cells that come without one.
void DecideRowVerdict(std::string_view url, RowStatusCells& cells, const ParkingList* parking);

[[nodiscard]] std::optional<RowStatusCells> CheckOneRow(std::string_view url, const KnownHost& reusable,
                                                        LinkProbe& probe, const RowCheckHooks& hooks);

}  // namespace zarvel
