/*
 * Finds the character set an HTML document declares and converts the document to UTF-8 by it.
 * DecodeDeclaredCharset asks DeclaredCharset for a lower-case label, maps it through kAliases to a
 * converter name and replaces the document only when the conversion yields a result. The label
 * comes from the first source that gives one: byte-order mark, Content-Type, then meta tags.
 * LabelAfterCharset reads the last two.
 */
#include "platform/document_charset.h"

#include <algorithm>
#include <array>

#include "platform/text.h"

namespace zarvel {

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kMaxLabelBytes = 40;

// Labels that browsers read as another, wider character set; iconv's own names for the rest.
struct CharsetAlias {
    std::string_view label;
    std::string_view charset;
};
// Labels are compared exactly, so entries have to be in lower case, as DeclaredCharset returns
// them. A label without an entry goes to the converter unchanged.
constexpr std::array<CharsetAlias, 22> kAliases{{
    {"utf-8", "UTF-8"},         {"utf8", "UTF-8"},
    {"us-ascii", "WINDOWS-1252"}, {"ascii", "WINDOWS-1252"},    {"iso-8859-1", "WINDOWS-1252"},
    {"iso8859-1", "WINDOWS-1252"}, {"latin1", "WINDOWS-1252"},  {"l1", "WINDOWS-1252"},
    {"cp1252", "WINDOWS-1252"},  {"x-cp1252", "WINDOWS-1252"},
    {"gb2312", "GB18030"},       {"gbk", "GB18030"},           {"x-gbk", "GB18030"},
    {"chinese", "GB18030"},      {"csgb2312", "GB18030"},
    {"shift_jis", "CP932"},      {"shift-jis", "CP932"},       {"sjis", "CP932"},
    {"x-sjis", "CP932"},         {"ms_kanji", "CP932"},        {"windows-31j", "CP932"},
    {"euc-kr", "CP949"},
}};

bool IsLabelByte(char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == ':';
}

size_t FindIgnoringAsciiCase(std::string_view text, std::string_view word, size_t from = 0)
{
    // The bound is written as a sum because text.size() - word.size() would wrap around for a text
    // shorter than the word.
    for (size_t at = from; at + word.size() <= text.size(); ++at)
        if (EqualsIgnoreAsciiCase(text.substr(at, word.size()), word))
            return at;
    return std::string_view::npos;
}

// The label behind the first "charset" "=" of the text (blanks and one quote allowed around
// it), lower-cased; empty when there is none or it holds other bytes than a label may.
std::string LabelAfterCharset(std::string_view text)
{
    for (size_t at = FindIgnoringAsciiCase(text, "charset"); at != std::string_view::npos;
         at = FindIgnoringAsciiCase(text, "charset", at + 1)) {
        size_t i = at + 7;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        // Without a "=" this "charset" is just a word in the text, so the search goes on one byte
        // further.
        if (i >= text.size() || text[i] != '=')
            continue;
        ++i;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '"' || text[i] == '\''))
            ++i;
        size_t end = i;
        while (end < text.size() && IsLabelByte(text[end]))
            ++end;
        // An empty or overlong label ends the search instead of trying the next "charset"; after a
        // header like that, the meta tags decide.
        if (end == i || end - i > kMaxLabelBytes)
            return {};
        return AsciiLowerCopy(text.substr(i, end - i));
    }
    return {};
}

std::string CharsetOfMetaTags(std::string_view document)
{
    const std::string_view head = document.substr(0, std::min(document.size(), kCharsetScanBytes));
    for (size_t tag = FindIgnoringAsciiCase(head, "<meta"); tag != std::string_view::npos;
         tag = FindIgnoringAsciiCase(head, "<meta", tag + 1)) {
        const size_t end = head.find('>', tag);
        // A tag cut off by the scan limit has no ">"; npos as the length then takes the rest of
        // the head.
        std::string label = LabelAfterCharset(head.substr(tag, end == std::string_view::npos ? end : end - tag));
        if (label.empty())
            continue;
        // A document in which this tag could be read is no UTF-16 text, whatever it claims.
        if (label.starts_with("utf-16"))
            return "utf-8";
        return label;
    }
    return {};
}

}  // namespace

std::string DeclaredCharset(std::string_view contentType, std::string_view document)
{
    if (document.starts_with(kUtf8ByteOrderMark))
        return "utf-8";
    if (std::string label = LabelAfterCharset(contentType); !label.empty())
        return label;
    return CharsetOfMetaTags(document);
}

void DecodeDeclaredCharset(std::string& document, std::string_view contentType)
{
    const std::string label = DeclaredCharset(contentType, document);
    if (label.empty())
        return;
    std::string charset = label;
    for (const CharsetAlias& alias : kAliases)
        if (alias.label == label)
            charset = alias.charset;
    // Covers "utf-8" and "utf8" alike, since the table maps both to this name.
    if (charset == "UTF-8")
        return;
    if (std::optional<std::string> decoded = CharsetToUtf8(document, charset))
        document = std::move(*decoded);
}

}  // namespace zarvel
