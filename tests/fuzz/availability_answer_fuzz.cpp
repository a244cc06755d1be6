// The archive's availability answer: whatever the service sends, a copy is read only as a
// plain web address with a timestamp of digits, and its timestamp always shows.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "archive/availability_answer.h"
#include "fuzz_support.h"

using namespace zarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const AvailabilityAnswer answer = ReadAvailabilityAnswer(body);
    fuzz::Require((answer.reading == AvailabilityReading::Copy) == answer.copy.has_value(),
                  "a copy comes exactly with the reading Copy");
    if (answer.copy) {
        const std::string_view url = answer.copy->url;
        fuzz::Require(url.starts_with("http://") || url.starts_with("https://"), "a copy is a web address");
        fuzz::Require(url.find_first_of("\r\n\t ") == std::string_view::npos, "a copy's address has no blanks");
        const std::string_view stamp = answer.copy->timestamp;
        fuzz::Require(!stamp.empty() && stamp.find_first_not_of("0123456789") == std::string_view::npos,
                      "a copy's timestamp is digits");
        (void)ShowArchiveTimestamp(stamp);
    }
    return 0;
}
