// Body inflation on hostile bodies: both formats, with an output limit chosen by the first
// byte so that expanding bodies meet it often.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "http/inflate_body.h"

using namespace zarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t limit = std::size_t{1} << (data[0] % 21);  // 1 byte … 1 MiB
    const char* body = reinterpret_cast<const char*>(data) + 1;
    const std::size_t length = size - 1;

    for (const InflateFormat format : {InflateFormat::Zlib, InflateFormat::GzipOrZlib}) {
        std::string output = "stale";
        const std::int64_t result = InflateBody(body, length, output, format, limit);
        if (result < 0) {
            fuzz::Require(result == -2 || result == -3 || result == -4, "a failure is a known zlib code");
            fuzz::Require(output.empty(), "a failure leaves no output");
        } else {
            fuzz::Require(static_cast<std::size_t>(result) == output.size(), "the count is the output's size");
            fuzz::Require(output.size() <= limit, "the output stays within its limit");
        }
    }
    return 0;
}
