// The text conversions every reader leans on: the UTF-8 check against a plain reference,
// the repair to UTF-8, cutting at a sequence boundary, GB18030 and UTF-16 conversion, and
// the text-file link splitter, whose result must not depend on how the bytes are chunked.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/code_page.h"
#include "platform/document_charset.h"
#include "platform/text.h"
#include "sources/text_file_links.h"

using namespace zarvel;

namespace {

// Decodes one code point the long way; 0 when the bytes at the front are not a valid sequence.
size_t ReferenceSequenceLength(std::string_view bytes)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // Needs at least one byte, since the lead is read unchecked; ReferenceIsValidUtf8 calls this
    // only while bytes remain.
    const unsigned char lead = byte(0);
    size_t length = 0;
    std::uint32_t point = 0;
    if (lead < 0x80)
        return 1;
    // The lead's high bits give the sequence length and its low bits start the code point. A stray
    // continuation byte such as 0x80 matches no pattern and gives 0.
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        point = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        point = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        point = lead & 0x07u;
    } else {
        return 0;
    }
    if (bytes.size() < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        point = (point << 6) | (byte(i) & 0x3Fu);
    }
    // Indexed by length, this rejects overlong forms: C0 80 decodes to 0, below the 0x80 that two
    // bytes must reach. Surrogates fail as well, such as ED A0 80, which gives 0xD800.
    const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < smallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return 0;
    return length;
}

bool ReferenceIsValidUtf8(std::string_view bytes)
{
    while (!bytes.empty()) {
        const size_t length = ReferenceSequenceLength(bytes);
        if (length == 0)
            return false;
        bytes.remove_prefix(length);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const bool valid = IsValidUtf8(bytes);
    fuzz::Require(valid == ReferenceIsValidUtf8(bytes), "the UTF-8 check agrees with the reference");

    const std::string repaired = ToValidUtf8(bytes);
    fuzz::Require(IsValidUtf8(repaired), "a repaired text is UTF-8");
    fuzz::Require(!valid || repaired == bytes, "a valid text is not changed by the repair");

    // Covers an empty front, the middle, one byte short and a fixed length that may exceed the
    // text. The size test keeps size - 1 from wrapping on empty input.
    for (const size_t cut : {size_t{0}, size / 2, size_t{size > 0 ? size - 1 : 0}, size_t{5}}) {
        const std::string_view front = Utf8Front(bytes, cut);
        fuzz::Require(front.size() <= cut || front.size() == size, "a front is no longer than asked");
        fuzz::Require(!valid || IsValidUtf8(front), "a front of a valid text is valid");
    }

    const std::string chinese = Gb18030ToUtf8(bytes);
    fuzz::Require(IsValidUtf8(chinese), "GB18030 text becomes UTF-8");
    const std::string local = LocalTextToUtf8(bytes);
    fuzz::Require(IsValidUtf8(local), "local text becomes UTF-8");
    // The choice is made for the whole text: one invalid sequence sends all of it through GB18030.
    fuzz::Require(valid ? local == bytes : local == chinese, "local text is kept or read as GB18030");

    std::string ansi(bytes);
    fuzz::Require(Utf8ToAnsi(ansi) == (size > 0 ? 1 : 0), "Utf8ToAnsi says whether there was text");
    fuzz::Require(ansi == repaired, "Utf8ToAnsi repairs like ToValidUtf8");

    // Byte pairs become little-endian units, so 41 00 gives 0x0041; an odd last byte is dropped.
    // Unpaired surrogates can occur, and the result must still be valid UTF-8.
    std::u16string wide(size / 2, u'\0');
    for (size_t i = 0; i < wide.size(); ++i)
        wide[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    // The old content shows whether the output is cleared when the input is empty.
    std::string fromWide = "stale";
    fuzz::Require(WideToAnsi(wide, fromWide) == (wide.empty() ? 0 : 1), "WideToAnsi says whether there was text");
    fuzz::Require(IsValidUtf8(fromWide) && (!wide.empty() || fromWide.empty()), "UTF-16 text becomes UTF-8");

    const std::vector<std::string> links = SplitTextFileLinks(bytes);
    std::vector<std::string> chunked;
    TextFileLinkSplitter splitter([&](const std::string& link) { chunked.push_back(link); });
    // The first byte picks chunks of 1 to 7 bytes: 9 gives 9 % 7 + 1 = 3. Small chunks split
    // links, line ends and multi-byte characters across calls.
    const size_t step = size > 0 ? data[0] % 7 + 1 : 1;
    for (size_t at = 0; at < size; at += step)
        splitter.Feed(bytes.substr(at, step));
    // The lists are compared only after Finish, which tells the splitter that no more bytes
    // follow.
    splitter.Finish();
    fuzz::Require(links == chunked, "the chunks do not change the links of a text file");
    for (const std::string& link : links)
        fuzz::Require(IsValidUtf8(link) && !link.empty(), "a link of a text file is UTF-8 and not empty");

    // A page decoded by the charset it declares; the first line stands in for a Content-Type.
    const size_t lineEnd = bytes.find('\n');
    const std::string_view contentType = lineEnd == std::string_view::npos ? std::string_view{} : bytes.substr(0, lineEnd);
    std::string page(bytes);
    // The charset is read before decoding, because DecodeDeclaredCharset may rewrite page in
    // place.
    const std::string declared = DeclaredCharset(contentType, page);
    DecodeDeclaredCharset(page, contentType);
    fuzz::Require(!declared.empty() || page == bytes, "a page that declares no charset is left as it is");
    return 0;
}
