#pragma once
// The question to an archive's availability service and the reading of its answer.
//
//   GET <endpoint>?url=<link, percent-encoded>&timestamp=<YYYYMMDDhhmmss>
//   {"url": "...", "archived_snapshots": {"closest": {"available": true, "status": "200",
//     "url": "http://web.archive.org/web/20130919044612/http://example.com/",
//     "timestamp": "20130919044612"}}}
//
// The answer comes from outside: anything that is not such an object, or whose copy is not a
// plain web address with a timestamp of digits, is a bad answer, never a copy.

#include <optional>
#include <string>
#include <string_view>

#include "table/row_record.h"

namespace zarvel {

inline constexpr std::string_view kDefaultArchiveEndpoint = "https://archive.org/wayback/available";
// The environment variable that names another endpoint for zarvel-check.
inline constexpr const char* kArchiveEndpointVariable = "ZARVEL_ARCHIVE_ENDPOINT";

// The question's URL. `timestamp` (digits of YYYYMMDDhhmmss, or a front of them) is left out
// when empty or not such digits.
[[nodiscard]] std::string AvailabilityQuestionUrl(std::string_view endpoint, std::string_view link,
                                                  std::string_view timestamp);

enum class AvailabilityReading {
    Copy,         // the nearest archived copy
    NoCopy,       // the archive has none
    BadAnswer,    // not an answer of the service's form
};

struct AvailabilityAnswer {
    AvailabilityReading reading = AvailabilityReading::BadAnswer;
    std::optional<ArchivedCopy> copy;  // for Copy
};

[[nodiscard]] AvailabilityAnswer ReadAvailabilityAnswer(std::string_view body);

// "20130919044612" as "2013-09-19 04:46:12" (fronts of it as far as they go); other text as is.
[[nodiscard]] std::string ShowArchiveTimestamp(std::string_view timestamp);

}  // namespace zarvel
