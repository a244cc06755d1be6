/*
 * Keeps a link's check record up to date, adjusts failing verdicts in its light, and converts the
 * record's times and verdict list to text and back. ApplyHistory does the main work: it pulls
 * stored times back to now, counts the check, then lets the outcome clear, keep or extend the
 * failing streak. A record read from text should pass through SanitiseHistory first, because
 * ApplyHistory relies on sane counts. The two calendar conversions are inverses of each other,
 * which ParseCheckTime uses to reject days that do not exist.
 */
#include "verdict/link_history.h"

#include <algorithm>
#include <chrono>
#include <climits>

namespace zarvel {

namespace {

constexpr std::string_view kTextFailedOnce = " · failed once, OK before 偶发失败，此前正常";
constexpr std::string_view kTextBrokenSince = " · broken since ";
constexpr std::string_view kTextBrokenSinceChinese = "起失效";
constexpr std::string_view kTextFailingSince = " · failing since ";
constexpr std::string_view kTextFailingSinceChinese = "起连续失败";
// Ceiling for checks. One more than this still fits in a 32-bit int, so ApplyHistory can add first
// and cap afterwards.
constexpr int kMostChecks = 1'000'000'000;

// Days since 1970-01-01 of a civil date, and back (Howard Hinnant's algorithms).
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) noexcept
{
    // Counts the year from March, so January and February belong to the year before and the leap
    // day comes last. For 2000-03-01 era is 5 and both dayOfYear and dayOfEra are 0, which gives 5
    // * 146097 - 719468 = 11017.
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

struct CivilTime {
    std::int64_t year;
    unsigned month, day, hour, minute, second;
};

CivilTime CivilFromTime(CheckTime time) noexcept
{
    std::int64_t days = time / 86400;
    std::int64_t seconds = time % 86400;
    // Division rounds towards zero, so a time before 1970 can leave a negative remainder. For -1
    // that is day 0 and second -1, which becomes day -1 and second 86399: 23:59:59 on 1969-12-31.
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    // mp counts months from March, so 0 is March and 10 is January. January and February fall in
    // the next calendar year, hence the (month <= 2) added below.
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2);
    return {year, month, day, static_cast<unsigned>(seconds / 3600), static_cast<unsigned>(seconds % 3600 / 60),
            static_cast<unsigned>(seconds % 60)};
}

std::string TwoDigits(unsigned value)
{
    return std::string{static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

std::optional<unsigned> Digits(std::string_view text, size_t at, size_t count)
{
    unsigned value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return value;
}

void ClampToNow(std::optional<CheckTime>& time, CheckTime now)
{
    if (time && *time > now)
        time = now;
}

}  // namespace

CheckTime CheckTimeNow() noexcept
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string FormatCheckDate(CheckTime time)
{
    const CivilTime civil = CivilFromTime(time);
    return std::to_string(civil.year) + "-" + TwoDigits(civil.month) + "-" + TwoDigits(civil.day);
}

std::string FormatCheckTime(CheckTime time)
{
    const CivilTime civil = CivilFromTime(time);
    return FormatCheckDate(time) + "T" + TwoDigits(civil.hour) + ":" + TwoDigits(civil.minute) + ":" +
           TwoDigits(civil.second) + "Z";
}

std::optional<CheckTime> ParseCheckTime(std::string_view text)
{
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
    const auto year = Digits(text, 0, 4);
    const auto month = Digits(text, 5, 2);
    const auto day = Digits(text, 8, 2);
    const auto hour = Digits(text, 11, 2);
    const auto minute = Digits(text, 14, 2);
    const auto second = Digits(text, 17, 2);
    // The day has no upper limit here because the round trip below catches it: 2026-02-30 comes
    // back as March 2, and 2 is not 30.
    if (!year || !month || !day || !hour || !minute || !second || *year < 2000 || *month < 1 || *month > 12 ||
        *day < 1 || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    const std::int64_t days = DaysFromCivil(*year, *month, *day);
    // A day beyond its month (February 30) comes back as another date: not a real time.
    if (CivilFromTime(days * 86400).day != *day)
        return std::nullopt;
    return days * 86400 + *hour * 3600 + *minute * 60 + *second;
}

std::string FormatRecentVerdicts(const std::vector<VerdictClass>& recent)
{
    std::string text;
    for (const VerdictClass verdictClass : recent) {
        if (!text.empty())
            text += ' ';
        text += VerdictClassName(verdictClass);
    }
    return text;
}

std::vector<VerdictClass> ParseRecentVerdicts(std::string_view text)
{
    std::vector<VerdictClass> recent;
    while (!text.empty()) {
        const size_t end = text.find(' ');
        const VerdictClass verdictClass = VerdictClassOfName(text.substr(0, end));
        if (verdictClass != VerdictClass::None)
            recent.push_back(verdictClass);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    if (recent.size() > kRecentVerdictCount)
        recent.erase(recent.begin(), recent.end() - static_cast<std::ptrdiff_t>(kRecentVerdictCount));
    return recent;
}

// The order matters, as later steps build on earlier ones. With checks = -5 and failStreak = 2,
// checks becomes 0, the streak then exceeds it and becomes 0 too, and that in turn clears
// failingSince.
void SanitiseHistory(LinkHistory& history)
{
    if (history.checks < 0 || history.checks > kMostChecks)
        history.checks = 0;
    if (history.failStreak < 0 || history.failStreak > history.checks)
        history.failStreak = 0;
    if (history.failStreak == 0)
        history.failingSince.reset();
    if (history.firstChecked && history.lastChecked && *history.lastChecked < *history.firstChecked)
        history.lastChecked.reset();
}

void ApplyHistory(Verdict& verdict, LinkHistory& history, CheckTime now)
{
    // A clock that went backwards: nothing stored may lie after this check.
    ClampToNow(history.firstChecked, now);
    ClampToNow(history.lastChecked, now);
    ClampToNow(history.lastOk, now);
    ClampToNow(history.failingSince, now);

    if (!history.firstChecked)
        history.firstChecked = now;
    history.lastChecked = now;
    history.checks = std::min(history.checks + 1, kMostChecks);
    // Stored with the class as it came from the check; the failure branches below overwrite this
    // last entry when they change the class, so the list matches what the user sees.
    history.recent.push_back(verdict.verdictClass);
    if (history.recent.size() > kRecentVerdictCount)
        history.recent.erase(history.recent.begin());

    switch (verdict.outcome) {
    case CheckOutcome::Success:
        history.lastOk = now;
        history.failingSince.reset();
        history.failStreak = 0;
        return;
    // The check is already counted and listed, but the streak, failingSince and lastOk stay, so
    // such a check neither ends nor lengthens a run of failures.
    case CheckOutcome::Inconclusive:
        return;  // a bot wall or the machine's own fault says nothing about the link
    case CheckOutcome::Failure:
        break;
    }
    // A loaded record may have a streak but no start time; setting it here keeps the dereference
    // below valid.
    if (!history.failingSince)
        history.failingSince = now;
    history.failStreak = std::min(history.failStreak + 1, history.checks);

    // Without an earlier success there is nothing to set the first failure against, and the
    // verdict stays as it came.
    if (history.failStreak == 1) {
        if (history.lastOk) {
            verdict.verdictClass = VerdictClass::Transient;
            verdict.detail += kTextFailedOnce;
            history.recent.back() = verdict.verdictClass;
        }
        return;
    }
    const std::string date = FormatCheckDate(*history.failingSince);
    // With the limit at 3, a link that worked before stays Transient for its first and second
    // time-out and becomes Broken at the third. A failure of another class becomes Broken at the
    // second of the streak.
    if (verdict.verdictClass == VerdictClass::Transient && history.failStreak < kTransientStreakLimit) {
        verdict.detail += std::string(kTextFailingSince) + date + " 自" + date + std::string(kTextFailingSinceChinese);
        return;
    }
    verdict.verdictClass = VerdictClass::Broken;
    verdict.detail += std::string(kTextBrokenSince) + date + " 自" + date + std::string(kTextBrokenSinceChinese);
    history.recent.back() = verdict.verdictClass;
}

}  // namespace zarvel
