// The raw header block of an answer, fed the way the HTTP exchange feeds it: line by line
// with the line end cut off, a blank line ending a block (interim answers come first), and
// the reading of status code, status text and fields after each block.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "http/header_block.h"

using namespace zarvel;

namespace {

void ReadBlock(const HeaderBlock& block)
{
    const auto code = block.StatusCode();
    fuzz::Require(!code || *code >= 0, "a status code is not negative");
    const auto text = block.StatusText();
    fuzz::Require(!code || text, "a status line with a code has a status text");
    for (const std::string_view name : {"Location", "Content-Type", "content-encoding", ""}) {
        if (const auto value = block.Field(name)) {
            fuzz::Require(value->find("\r\n") == std::string_view::npos, "a field value is one line");
            fuzz::Require(value->empty() || (value->front() != ' ' && value->back() != ' '),
                          "a field value loses its blanks");
        }
    }
    const std::string_view raw = block.Raw();
    fuzz::Require(raw.empty() || raw.ends_with("\r\n"), "every line of the block ends in CR LF");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    HeaderBlock block;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1);
        rest.remove_prefix(line.size());
        if (line.ends_with('\n'))
            line.remove_suffix(1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.empty()) {
            ReadBlock(block);
            block.Clear();
        } else {
            block.AddLine(line);
        }
    }
    ReadBlock(block);
    return 0;
}
