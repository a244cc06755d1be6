#pragma once
// Reads how long a server asks us to wait: the Retry-After header of an answer, in seconds or
// as an HTTP date.

#include <chrono>
#include <optional>
#include <string_view>

namespace zarvel {

// The wait that `rawHeaders` (status line and header lines, CR LF each) asks for, counted from
// `now`; nothing when there is no readable Retry-After. A date in the past gives zero.
[[nodiscard]] std::optional<std::chrono::seconds> RetryAfterOf(std::string_view rawHeaders,
                                                               std::chrono::system_clock::time_point now);

}  // namespace zarvel
