#include "sources/get_google_favorites.h"

#include <array>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "platform/code_page.h"
#include "platform/text.h"
#include "sources/bookmark_line_reader.h"
#include "sources/bookmark_text_rules.h"
#include "sources/browser_locations.h"

namespace zarvel {

namespace {

constexpr std::string_view kNamePrefix = "\"name\": ";
constexpr std::string_view kTypePrefix = "\"type\":";
constexpr std::string_view kUrlPrefix = "\"url\": ";
constexpr std::string_view kUrlMember = "\"url\"";
constexpr std::string_view kUrlEdgeCharacters = "\r\n \t\b\"";
constexpr std::string_view kUrlTrailingCharacters = "\r\n \t\b\",";

// Reads the escape whose "\u" starts at `at`: the (at most four) characters after "\u" are
// taken and read as a hexadecimal number the way strtol reads it. Sets `next` behind them.
char16_t ReadUnicodeEscape(const std::string& text, size_t at, size_t& next)
{
    const size_t start = at + 2;
    const std::string digits = text.substr(start, 4);
    next = start + digits.size();
    return static_cast<char16_t>(std::strtol(digits.c_str(), nullptr, 16) & 0xFFFF);
}

// Only "two or more" matters; stopping there keeps a file of endless lines from overflowing.
int CountOneMore(int found)
{
    return found < 2 ? found + 1 : found;
}

bool IsUnicodeEscapeAt(const std::string& text, size_t at)
{
    return at + 1 < text.size() && text[at] == '\\' && (text[at + 1] == 'u' || text[at + 1] == 'U');
}

}  // namespace

void CGetGoogleFavorites::TrimBlanks(std::string& text)
{
    TrimLeftChars(text, kBookmarkBlanks);
    TrimRightChars(text, kBookmarkBlanks);
}

void CGetGoogleFavorites::DecodeJsonText(std::string& text)
{
    TrimLeftChars(text, "\",");
    TrimRightChars(text, "\",");
    std::string result;
    result.reserve(text.size());
    std::string converted;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            ++i;
            continue;
        }
        if (!IsUnicodeEscapeAt(text, i)) {
            result += c;
            ++i;
            continue;
        }
        size_t next = 0;
        std::array<char16_t, 2> units = {ReadUnicodeEscape(text, i, next), 0};
        size_t unitCount = 1;
        i = next;
        // Characters outside the Basic Multilingual Plane come as two escapes, a high and a
        // low surrogate; they are joined so that the character survives.
        if (units[0] >= 0xD800 && units[0] <= 0xDBFF && IsUnicodeEscapeAt(text, i)) {
            size_t afterLow = 0;
            const char16_t low = ReadUnicodeEscape(text, i, afterLow);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                units[1] = low;
                unitCount = 2;
                i = afterLow;
            }
        }
        if (units[0] == 0)
            continue;
        WideToAnsi(std::u16string_view(units.data(), unitCount), converted);
        result += converted;
    }
    text = std::move(result);
}

bool CGetGoogleFavorites::GetBookmarkCopy(PrivateFileCopy& copy) const
{
    copy = PrivateFileCopy();
    for (const std::filesystem::path& file : ChromeBookmarkFiles()) {
        std::error_code error;
        if (std::filesystem::is_regular_file(file, error)) {
            copy = PrivateFileCopy::Make(file);
            return true;
        }
    }
    return false;
}

bool CGetGoogleFavorites::GetFavorites(AddLinkTarget* target)
{
    PrivateFileCopy copy;
    if (!GetBookmarkCopy(copy))
        return false;
    if (copy.empty())
        return true;
    BookmarkLineReader reader(copy.path());
    if (!reader.is_open())
        return true;

    // The counter is not reset after a send: every line after a bookmark's "url" line sends the
    // entry again, and the next "name" line pairs the next title with that URL until the next
    // "url" line. The receiver drops those repeats as URLs it already has; as long as a
    // bookmark's "name" line comes before its "url" line, each URL arrives first with its own title.
    int found = 0;
    BookmarkEntry entry;
    std::string line;
    while (reader.ReadLine(line)) {
        TrimBlanks(line);
        if (StartsWithIgnoreAsciiCase(line, kNamePrefix)) {
            entry.title = line.substr(kNamePrefix.size());
            DecodeJsonText(entry.title);
            Utf8ToAnsi(entry.title);
            found = CountOneMore(found);
        } else if (StartsWithIgnoreAsciiCase(line, kTypePrefix) && line.find(kUrlMember) == std::string::npos) {
            // The type line of a folder.
            found = 0;
            entry.Clear();
        } else if (StartsWithIgnoreAsciiCase(line, kUrlPrefix)) {
            entry.url = line.substr(kUrlPrefix.size());
            TrimLeftChars(entry.url, kUrlEdgeCharacters);
            TrimRightChars(entry.url, kUrlTrailingCharacters);
            Utf8ToAnsi(entry.url);
            found = CountOneMore(found);
        }
        if (found >= 2) {
            entry.source = "Chrome";
            if (target != nullptr)
                target->OnAddLink(&entry);
        }
    }
    return true;
}

}  // namespace zarvel
