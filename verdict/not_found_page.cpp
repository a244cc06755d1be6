/*
 * Judges from a page's text whether it is a not-found page, and measures how much text two pages
 * share. Both jobs go through VisiblePageText, which decodes the bytes to UTF-8, strips the markup
 * and keeps the title apart from the body text. FindNotFoundSign looks for built-in phrases in the
 * title and then in the first words, while SharedPageText compares word counts. The phrase list is
 * parsed once, on first use, and is the only state kept; if it cannot be parsed, FindNotFoundSign
 * finds nothing but SharedPageText still works.
 */
#include "verdict/not_found_page.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/text.h"
#include "verdict/not_found_phrases_data.h"

namespace zarvel {

namespace {

constexpr std::string_view kFormatLine = "zarvel-not-found-phrases 1";
// The "first words" of a page: this many bytes of its visible text.
constexpr size_t kFirstTextBytes = 400;
// What the Detail and the evidence show of a title or a text.
constexpr size_t kShownBytes = 100;

bool IsAsciiWordChar(char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string_view TrimBlanks(std::string_view text) noexcept
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The phrases of the built-in list (ASCII letters in lower case); empty when the list is
// broken, which turns the check off.
const std::vector<std::string>& Phrases()
{
    // Initialised once, even with several threads, and not changed afterwards, so the pointers
    // into it that FindPhrase returns stay valid.
    static const std::vector<std::string> phrases = [] {
        std::vector<std::string> list;
        bool formatSeen = false;
        std::string_view text = kBuiltInNotFoundPhrases;
        while (!text.empty()) {
            const size_t end = text.find('\n');
            const std::string_view line = TrimBlanks(text.substr(0, end));
            text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
            if (line.empty() || line.front() == '#')
                continue;
            if (!formatSeen) {
                if (line != kFormatLine)
                    return std::vector<std::string>{};
                formatSeen = true;
                continue;
            }
            // The first field is only skipped: a line "x page not found" yields "page not found".
            // A line without a blank, or with a phrase that is not UTF-8, voids the whole list and
            // not just itself.
            const size_t space = line.find(' ');
            if (space == std::string_view::npos)
                return std::vector<std::string>{};
            const std::string_view phrase = TrimBlanks(line.substr(space + 1));
            if (phrase.empty() || !IsValidUtf8(phrase))
                return std::vector<std::string>{};
            list.push_back(AsciiLowerCopy(phrase));
        }
        return list;
    }();
    return phrases;
}

// The longest phrase found in `text` (already ASCII-lowered), as a whole word where it begins
// or ends with a letter or digit.
const std::string* FindPhrase(std::string_view text)
{
    const std::string* longest = nullptr;
    for (const std::string& phrase : Phrases()) {
        // Only a strictly longer phrase can replace the current one, so the others need no search,
        // and at equal length the earlier one in the list wins.
        if (longest != nullptr && phrase.size() <= longest->size())
            continue;
        // A hit inside a longer word does not settle it, so the search goes on one byte further:
        // in "4040 404" the phrase "404" fails at 0, where another digit follows, and passes at 5.
        for (size_t at = text.find(phrase); at != std::string_view::npos; at = text.find(phrase, at + 1)) {
            const size_t after = at + phrase.size();
            // Bytes of non-ASCII letters are no word characters here, so a Chinese phrase matches
            // in the middle of running text.
            const bool startOk = !IsAsciiWordChar(phrase.front()) || at == 0 || !IsAsciiWordChar(text[at - 1]);
            const bool endOk = !IsAsciiWordChar(phrase.back()) || after == text.size() || !IsAsciiWordChar(text[after]);
            if (startOk && endOk) {
                longest = &phrase;
                break;
            }
        }
    }
    return longest;
}

// The value of a "charset=" parameter in the text, or empty.
std::string CharsetIn(std::string_view text)
{
    const std::string lower = AsciiLowerCopy(text);
    const size_t at = lower.find("charset=");
    if (at == std::string::npos)
        return {};
    // 8 is the length of "charset=". A head with charset="GBK" gives "gbk"; the result is empty
    // when no usable character follows.
    size_t start = at + 8;
    while (start < lower.size() && (lower[start] == '"' || lower[start] == '\'' || lower[start] == ' '))
        ++start;
    size_t end = start;
    while (end < lower.size() && (IsAsciiWordChar(lower[end]) || lower[end] == '-' || lower[end] == '_' ||
                                  lower[end] == '.' || lower[end] == ':'))
        ++end;
    return lower.substr(start, end - start);
}

// The body without a UTF-8 sequence that the read limit cut in two.
std::string_view WithoutCutSequence(std::string_view body) noexcept
{
    // Steps back over at most four bytes to the last lead byte and compares the length it
    // announces with what is left. A body ending in E4 B8 lacks the third byte, so both go; one
    // ending in E4 B8 AD stays whole.
    size_t lead = body.size();
    for (size_t back = 0; back < 4 && lead > 0; ++back) {
        --lead;
        const auto byte = static_cast<unsigned char>(body[lead]);
        if ((byte & 0xC0) != 0x80) {
            const size_t length = byte < 0x80 ? 1 : (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3 : 4;
            return lead + length > body.size() ? body.substr(0, lead) : body;
        }
    }
    return body;
}

// The page as valid UTF-8: by the charset its answer or its head names, else UTF-8 when it is
// that, else GB18030 (the usual other encoding of the pages in this program's languages).
std::string DecodePage(const PageStart& page)
{
    const std::string_view body = page.body.substr(0, std::min(page.body.size(), kNotFoundPageBytes));
    std::string charset = CharsetIn(page.contentType);
    if (charset.empty())
        charset = CharsetIn(body.substr(0, std::min<size_t>(body.size(), 2048)));
    // A page that claims UTF-8 is not taken at its word but checked below like one without a
    // charset. A charset that CharsetToUtf8 cannot convert falls through to the same check.
    if (!charset.empty() && charset != "utf-8" && charset != "utf8") {
        if (std::optional<std::string> text = CharsetToUtf8(body, charset))
            return std::move(*text);
    }
    const std::string_view whole = WithoutCutSequence(body);
    if (IsValidUtf8(whole))
        return std::string(whole);
    return Gb18030ToUtf8(whole);
}

bool LooksLikeHtml(const PageStart& page, std::string_view text)
{
    // A stated content type decides alone, so a text/plain answer is not parsed as markup even if
    // it begins with '<'. The text itself is looked at only when the type is empty.
    const std::string type = AsciiLowerCopy(page.contentType);
    if (type.find("html") != std::string::npos || type.find("xml") != std::string::npos)
        return true;
    if (!type.empty())
        return false;
    const size_t start = text.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    return start != std::string_view::npos && text[start] == '<';
}

// Appends one code point as UTF-8 (bad ones as U+FFFD).
void AppendCodePoint(std::string& out, unsigned long cp)
{
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Appends text with its character references decoded (numeric ones and the common names)
// and every run of blanks made one space.
void AppendText(std::string& out, std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '&') {
            const size_t semi = text.find(';', i);
            // The longest name looked at has nine characters, enough for #x10FFFF. An ampersand
            // with its semicolon further away, or with an unknown name, stays in the text as it
            // is.
            if (semi != std::string_view::npos && semi - i <= 10) {
                const std::string_view name = text.substr(i + 1, semi - i - 1);
                std::string decoded;
                if (name.size() > 1 && name.front() == '#') {
                    const bool hex = name[1] == 'x' || name[1] == 'X';
                    unsigned long cp = 0;
                    bool ok = name.size() > (hex ? 2u : 1u);
                    for (size_t k = hex ? 2 : 1; ok && k < name.size(); ++k) {
                        const char d = name[k];
                        const int value = d >= '0' && d <= '9'   ? d - '0'
                                          : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                                          : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                                        : -1;
                        // cp is tested before it grows, so it stays below 0x1100000 and cannot
                        // overflow. A value past U+10FFFF that its last digit produces becomes
                        // U+FFFD in AppendCodePoint.
                        ok = value >= 0 && cp < 0x110000;
                        cp = cp * (hex ? 16 : 10) + static_cast<unsigned long>(value < 0 ? 0 : value);
                    }
                    if (ok)
                        AppendCodePoint(decoded, cp);
                } else if (name == "amp") {
                    decoded = "&";
                } else if (name == "lt") {
                    decoded = "<";
                } else if (name == "gt") {
                    decoded = ">";
                } else if (name == "quot") {
                    decoded = "\"";
                } else if (name == "apos") {
                    decoded = "'";
                } else if (name == "nbsp") {
                    decoded = " ";
                }
                if (!decoded.empty()) {
                    for (const char d : decoded) {
                        // The cast matters where char is signed: bytes of UTF-8 sequences would be
                        // negative and count as blanks. Decoded blanks follow the same rule as
                        // literal ones, so &#10; or &nbsp; behind a space adds nothing.
                        const bool blank = static_cast<unsigned char>(d) <= 0x20 || d == 0x7F;
                        if (!blank)
                            out += d;
                        else if (!out.empty() && out.back() != ' ')
                            out += ' ';
                    }
                    // Reading goes on behind the semicolon, so a result is not decoded again:
                    // &amp;lt; comes out as &lt; and no further.
                    i = semi;
                    continue;
                }
            }
        }
        // Control bytes count as blanks: the text may end up in a cell or on a terminal.
        const bool blank = static_cast<unsigned char>(c) <= 0x20 || c == 0x7F;
        if (blank) {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else {
            out += c;
        }
    }
}

// The position behind the end of an element whose content is not text (script, style, ...),
// starting at the end of its start tag; the text's end when it never ends.
size_t SkipRawElement(std::string_view lower, size_t from, std::string_view name)
{
    // The closing tag is matched without its '>', so blanks may stand before that character.
    const std::string closing = "</" + std::string(name);
    const size_t end = lower.find(closing, from);
    if (end == std::string_view::npos)
        return lower.size();
    const size_t close = lower.find('>', end);
    return close == std::string_view::npos ? lower.size() : close + 1;
}

// Words of a text for comparing pages: runs of ASCII letters and digits (lower case), and
// every other letter on its own (Chinese has no blanks between words).
std::vector<std::string> WordsOf(std::string_view text)
{
    // "Page 404 不存在" gives page, 404, 不, 存 and 在.
    std::vector<std::string> words;
    std::string word;
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (IsAsciiWordChar(static_cast<char>(byte))) {
                word += AsciiLower(static_cast<char>(byte));
            } else if (!word.empty()) {
                words.push_back(std::move(word));
                word.clear();
            }
            ++i;
            continue;
        }
        if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
        // A byte that cannot begin a sequence counts as a letter of one byte, and the min keeps a
        // cut sequence inside the text, so the loop moves forward on malformed input too.
        size_t length = (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3 : (byte & 0xF8) == 0xF0 ? 4 : 1;
        length = std::min(length, text.size() - i);
        const std::string_view letter = text.substr(i, length);
        // Punctuation of the CJK and general blocks separates words; it is no word itself.
        const bool punctuation = letter.starts_with("\xE3\x80") || letter.starts_with("\xEF\xBC") ||
                                 letter.starts_with("\xE2\x80") || letter == "\xC2\xA0";
        // U+00A0 can get here from a reference such as &#160;, which AppendText keeps as two
        // bytes, while it turns &nbsp; into a plain space.
        if (!punctuation)
            words.emplace_back(letter);
        i += length;
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

// The part of a URL behind its host (path, query, fragment).
std::string_view AfterHost(std::string_view url)
{
    const size_t mark = url.find("://");
    // Starts behind the scheme's slashes, which would otherwise pass for the path. Without a path,
    // query or fragment the result is empty.
    const size_t from = mark == std::string_view::npos ? 0 : mark + 3;
    const size_t path = url.find_first_of("/?#", from);
    return path == std::string_view::npos ? std::string_view{} : url.substr(path);
}

}  // namespace

bool NotFoundPhrasesAvailable()
{
    return !Phrases().empty();
}

// title may be null; otherwise it is cleared and receives the first non-empty title, which is left
// out of the returned text. textLimit is tested only between chunks of HTML, so the result can be
// longer, and a page that is not HTML comes back whole.
std::string VisiblePageText(const PageStart& page, std::string* title, size_t textLimit)
{
    if (title != nullptr)
        title->clear();
    const std::string decoded = DecodePage(page);
    std::string text;
    if (!LooksLikeHtml(page, decoded)) {
        AppendText(text, decoded);
        return std::string(TrimBlanks(text));
    }
    // Tags are recognised in the lower-case copy and text is cut from decoded at the same
    // positions, so lowering must not change the length.
    const std::string lower = AsciiLowerCopy(decoded);
    size_t i = 0;
    while (i < decoded.size() && text.size() < textLimit) {
        const size_t open = decoded.find('<', i);
        const size_t chunkEnd = open == std::string::npos ? decoded.size() : open;
        if (chunkEnd > i) {
            if (!text.empty() && text.back() != ' ')
                text += ' ';
            AppendText(text, std::string_view(decoded).substr(i, chunkEnd - i));
        }
        if (open == std::string::npos)
            break;
        // Has to come before the search for '>', because a comment may hold tags of its own. An
        // unclosed comment swallows the rest of the page.
        if (lower.compare(open, 4, "<!--") == 0) {
            const size_t end = lower.find("-->", open + 4);
            i = end == std::string::npos ? decoded.size() : end + 3;
            continue;
        }
        const size_t close = decoded.find('>', open);
        if (close == std::string::npos)
            break;
        // An end tag yields an empty name, since '/' stops the scan at once, and so merely
        // separates words.
        size_t nameEnd = open + 1;
        while (nameEnd < close && (IsAsciiWordChar(lower[nameEnd]) || lower[nameEnd] == '-'))
            ++nameEnd;
        const std::string_view name = std::string_view(lower).substr(open + 1, nameEnd - open - 1);
        i = close + 1;
        // Skipping svg also keeps the title element that an SVG may have from being taken for the
        // page's title.
        if (name == "script" || name == "style" || name == "noscript" || name == "template" || name == "svg") {
            i = SkipRawElement(lower, i, name);
        } else if (name == "title") {
            const size_t end = lower.find("</title", i);
            const size_t stop = end == std::string::npos ? decoded.size() : end;
            if (title != nullptr && title->empty()) {
                std::string found;
                AppendText(found, std::string_view(decoded).substr(i, stop - i));
                *title = std::string(TrimBlanks(found));
            }
            i = SkipRawElement(lower, i, name);
        } else if (!text.empty() && text.back() != ' ') {
            text += ' ';  // a tag separates words
        }
    }
    return std::string(TrimBlanks(text));
}

std::optional<NotFoundSign> FindNotFoundSign(const PageStart& page)
{
    if (Phrases().empty() || page.body.empty())
        return std::nullopt;
    std::string title;
    // Only the first words count; a title placed behind them is not looked for.
    const std::string text = VisiblePageText(page, &title, kFirstTextBytes);
    // The lowered copy lives only for this statement, but phrase points into the static list. The
    // evidence shows the title in its original case.
    if (const std::string* phrase = FindPhrase(AsciiLowerCopy(title))) {
        return NotFoundSign{"title", *phrase, std::string(Utf8Front(title, kShownBytes))};
    }
    // VisiblePageText can overshoot its limit by the rest of a chunk, hence the second cut;
    // without it a phrase far down a long paragraph would count.
    const std::string_view first = Utf8Front(text, kFirstTextBytes);
    if (const std::string* phrase = FindPhrase(AsciiLowerCopy(first))) {
        return NotFoundSign{"text", *phrase, std::string(Utf8Front(first, kShownBytes))};
    }
    return std::nullopt;
}

// Counts words with their repeats and divides the shared ones by the larger total, so word order
// plays no part and extra text on one side lowers the result. "x x y" against "x y y" shares one x
// and one y out of three words, about 0.67.
double SharedPageText(const PageStart& a, const PageStart& b, std::string_view ignoredUrlA,
                      std::string_view ignoredUrlB)
{
    // A not-found page may repeat the address that was asked for, which would make two copies of
    // the same page look different. The words of both URLs are therefore dropped from both pages.
    std::unordered_set<std::string> ignored;
    for (std::string& word : WordsOf(AfterHost(ignoredUrlA)))
        ignored.insert(std::move(word));
    for (std::string& word : WordsOf(AfterHost(ignoredUrlB)))
        ignored.insert(std::move(word));

    const auto count = [&](const PageStart& page, std::unordered_map<std::string, int>& counts) {
        std::string title;
        std::string text = VisiblePageText(page, &title);
        // The title comes back apart from the text and is added here so that it counts too.
        text += ' ';
        text += title;
        int total = 0;
        for (std::string& word : WordsOf(text)) {
            if (ignored.contains(word))
                continue;
            ++counts[std::move(word)];
            ++total;
        }
        return total;
    };
    std::unordered_map<std::string, int> wordsA;
    std::unordered_map<std::string, int> wordsB;
    const int totalA = count(a, wordsA);
    const int totalB = count(b, wordsB);
    // Avoids dividing 0 by 0: two pages without any counted words pass as equal. If only one has
    // none, the result is 0.
    if (totalA == 0 && totalB == 0)
        return 1.0;
    int shared = 0;
    for (const auto& [word, n] : wordsA) {
        const auto other = wordsB.find(word);
        if (other != wordsB.end())
            shared += std::min(n, other->second);
    }
    return static_cast<double>(shared) / static_cast<double>(std::max(totalA, totalB));
}

}  // namespace zarvel
