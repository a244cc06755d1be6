// The whois answer reader: the answer arrives in pieces of any size, and the pieces must not
// change what is read. The first byte chooses the piece sizes.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "probe/whois_answer_parser.h"
#include "fuzz_support.h"

using namespace zarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const size_t step = size_t{data[0]} % 17 + 1;
    const std::string_view answer(reinterpret_cast<const char*>(data) + 1, size - 1);

    for (const NserverLines mode : {NserverLines::No, NserverLines::Yes}) {
        WhoisAnswerParser whole(mode);
        whole.Feed(answer);
        WhoisAnswerParser pieces(mode);
        for (size_t at = 0; at < answer.size(); at += step)
            pieces.Feed(answer.substr(at, step));
        fuzz::Require(whole.NameServers() == pieces.NameServers(), "the pieces do not change the name servers");
        for (const auto& server : whole.NameServers()) {
            fuzz::Require(server.size() > 1, "a name server is longer than one character");
            fuzz::Require(server.find_first_of("\r\n") == std::string_view::npos, "a name server has no line end");
        }
    }
    return 0;
}
