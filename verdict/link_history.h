#pragma once
// A link's history between runs: when it was first checked, when it last answered well, since
// when it has been failing, how often it was checked and its last few verdicts. It turns a
// single failure into "failed once, OK before" and a lasting one into "broken since".
//
// Times are whole seconds since 1970 (UTC). A clock that jumps backwards never makes a stored
// time lie in the future: such times are pulled back to the check's time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "verdict/verdict.h"

namespace zarvel {

using CheckTime = std::int64_t;  // seconds since 1970-01-01 00:00:00 UTC

inline constexpr size_t kRecentVerdictCount = 5;
// Failures of a kind that often passes (time-outs, 503) count as broken from this streak on.
inline constexpr int kTransientStreakLimit = 3;

struct LinkHistory {
    std::optional<CheckTime> firstChecked;
    std::optional<CheckTime> lastChecked;
    std::optional<CheckTime> lastOk;
    std::optional<CheckTime> failingSince;  // set only while the link keeps failing
    int checks = 0;
    int failStreak = 0;                     // failures since the last success
    std::vector<VerdictClass> recent;       // oldest first, at most kRecentVerdictCount

    [[nodiscard]] bool Empty() const noexcept { return checks == 0 && !firstChecked && recent.empty(); }
    friend bool operator==(const LinkHistory&, const LinkHistory&) = default;
};

// Counts one check at `now` into the history and turns the check's verdict into the one the
// user sees: its class and Detail text account for the failures before it.
void ApplyHistory(Verdict& verdict, LinkHistory& history, CheckTime now);

// The current time as a CheckTime.
[[nodiscard]] CheckTime CheckTimeNow() noexcept;

// "2026-03-02T10:15:00Z" and back. Parsing takes only that form, for years 2000 to 9999;
// anything else is nothing.
[[nodiscard]] std::string FormatCheckTime(CheckTime time);
[[nodiscard]] std::optional<CheckTime> ParseCheckTime(std::string_view text);
// "2026-03-02".
[[nodiscard]] std::string FormatCheckDate(CheckTime time);

// "ok broken ok" and back; unknown names are dropped, only the last kRecentVerdictCount kept.
[[nodiscard]] std::string FormatRecentVerdicts(const std::vector<VerdictClass>& recent);
[[nodiscard]] std::vector<VerdictClass> ParseRecentVerdicts(std::string_view text);

// Makes a history read from a file consistent, dropping what cannot be true: counts out of
// range, a streak longer than the checks, a failing time without a streak.
void SanitiseHistory(LinkHistory& history);

}  // namespace zarvel
