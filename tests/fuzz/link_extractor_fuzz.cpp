// Link extraction from an HTML page, and the conversion of what it finds into table text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/text.h"
#include "sources/link_extractor.h"

using namespace zarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view document(reinterpret_cast<const char*>(data), size);
    const LinkScan scan = ForEachLinkValue(document, [&](std::string_view value) {
        // The visitor must get a view into the document itself, not into a copy. A value may end
        // exactly at the document's end, hence <= there.
        fuzz::Require(value.data() >= document.data() && value.data() + value.size() <= document.data() + size,
                      "a value lies inside the document");
        fuzz::Require(value.find('"') == std::string_view::npos, "a value ends at the next double quote");
        const std::string text = LinkTextToUtf8(value);
        fuzz::Require(IsValidUtf8(text), "the table text of a link is UTF-8");
        fuzz::Require(text.find('\0') == std::string::npos, "the table text of a link has no zero byte");
        // True asks for the next value, which is why the scan may not report Stopped.
        return true;
    });
    fuzz::Require(scan != LinkScan::Stopped, "a visitor that never stops is never stopped");

    // Without a zero byte, find gives npos and the whole document is compared. For "ab", a zero
    // and then 0xFF, only "ab" counts, so IsUtf8 must say true.
    const std::string_view upToZero = document.substr(0, document.find('\0'));
    fuzz::Require(IsUtf8(document) == IsValidUtf8(upToZero), "IsUtf8 reads up to the first zero byte");
    return 0;
}
