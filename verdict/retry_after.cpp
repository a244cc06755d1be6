/*
 * Finds the Retry-After line in a block of raw headers and turns its value into a wait in whole
 * seconds. RetryAfterOf tries the value as a plain number first and as a date second. The first
 * line with that name decides, even when its value is unreadable.
 */
#include "verdict/retry_after.h"

#include <algorithm>
#include <ctime>
#include <string>

#include "platform/text.h"

namespace zarvel {

namespace {

constexpr std::string_view kName = "retry-after";
// Ten times this plus a digit still fits a long long, so the sum in DeltaSeconds cannot overflow.
constexpr long long kMostSeconds = 1'000'000'000;

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Takes digits only: a sign or a fraction gives nothing, and the caller then tries the value as a
// date.
std::optional<std::chrono::seconds> DeltaSeconds(std::string_view value)
{
    if (value.empty())
        return std::nullopt;
    long long seconds = 0;
    for (const char c : value) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // Callers cap long waits anyway; saturate before the number can overflow.
        seconds = std::min(seconds * 10 + (c - '0'), kMostSeconds);
    }
    return std::chrono::seconds(seconds);
}

std::optional<std::chrono::seconds> UntilDate(std::string_view value, std::chrono::system_clock::time_point now)
{
    const std::string text(value);
    // IMF-fixdate, the obsolete RFC 850 form and asctime's form, as HTTP allows.
    for (const char* format : {"%a, %d %b %Y %H:%M:%S GMT", "%A, %d-%b-%y %H:%M:%S GMT", "%a %b %d %H:%M:%S %Y"}) {
        std::tm parts{};
        const char* end = strptime(text.c_str(), format, &parts);
        // The whole value must be used up, so a date with text behind it does not match.
        if (end == nullptr || *end != '\0')
            continue;
        const std::time_t when = timegm(&parts);
        if (when == static_cast<std::time_t>(-1))
            return std::nullopt;
        const auto wait = std::chrono::system_clock::from_time_t(when) - now;
        // Rounded up so that the wait does not end before the date: 1.5 seconds left gives 2, and
        // a past date gives 0.
        return std::max(std::chrono::ceil<std::chrono::seconds>(wait), std::chrono::seconds(0));
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::chrono::seconds> RetryAfterOf(std::string_view rawHeaders, std::chrono::system_clock::time_point now)
{
    size_t start = rawHeaders.find("\r\n");  // the status line is no header
    while (start != std::string_view::npos) {
        start += 2;
        const size_t end = rawHeaders.find("\r\n", start);
        const std::string_view line = rawHeaders.substr(start, end == std::string_view::npos ? end : end - start);
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos && EqualsIgnoreAsciiCase(TrimBlanks(line.substr(0, colon)), kName)) {
            const std::string_view value = TrimBlanks(line.substr(colon + 1));
            if (auto delta = DeltaSeconds(value))
                return delta;
            return UntilDate(value, now);
        }
        // Points at the CR LF that the next round skips, or is npos and ends the loop.
        start = end;
    }
    return std::nullopt;
}

}  // namespace zarvel
