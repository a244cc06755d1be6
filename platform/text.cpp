/*
 * Folds, compares, trims, checks and converts byte strings. The case-insensitive functions all go
 * through AsciiLower, so the locale plays no part. IsValidUtf8 and ToValidUtf8 walk a text with
 * ValidSequenceLength, which judges the one sequence at its front. CharsetToUtf8 runs iconv and
 * hands the output to ToValidUtf8; LocalTextToUtf8 turns to GB18030 only after the UTF-8 check has
 * failed.
 */
#include "platform/text.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace zarvel {

char AsciiLower(char c) noexcept
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string AsciiLowerCopy(std::string_view text)
{
    std::string result(text);
    AsciiLowerInPlace(result);
    return result;
}

void AsciiLowerInPlace(std::string& text) noexcept
{
    for (char& c : text)
        c = AsciiLower(c);
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) noexcept
{
    // The sizes must match first: std::equal reads as many characters from `b` as `a` has.
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

bool StartsWithIgnoreAsciiCase(std::string_view text, std::string_view prefix) noexcept
{
    return text.size() >= prefix.size() && EqualsIgnoreAsciiCase(text.substr(0, prefix.size()), prefix);
}

bool EndsWithIgnoreAsciiCase(std::string_view text, std::string_view suffix) noexcept
{
    // The size test guards the subtraction below, which would wrap for a longer suffix and make
    // substr throw out of a noexcept function.
    return text.size() >= suffix.size()
        && EqualsIgnoreAsciiCase(text.substr(text.size() - suffix.size()), suffix);
}

void TrimLeftChars(std::string& text, std::string_view set)
{
    const size_t first = text.find_first_not_of(set);
    text.erase(0, first == std::string::npos ? text.size() : first);
}

void TrimRightChars(std::string& text, std::string_view set)
{
    const size_t last = text.find_last_not_of(set);
    text.erase(last == std::string::npos ? 0 : last + 1);
}

namespace {

// Length of the valid UTF-8 sequence at the front of `bytes`, or 0 when it is invalid.
size_t ValidSequenceLength(std::string_view bytes) noexcept
{
    // A plain char may be signed, so bytes from 0x80 up would otherwise compare as negative
    // numbers.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // Needs at least one byte; both callers test empty() first.
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    // These bounds apply to the second byte only, and some lead bytes narrow them: E0 80 80 fails
    // because 0x80 is below 0xA0, and ED A0 80 (U+D800) because 0xA0 is above 0x9F.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;  // no overlong forms
        if (lead == 0xED)
            high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;  // nothing above U+10FFFF
    } else {
        // Stray continuation bytes, C0 and C1 (which could only begin overlong forms) and F5 to FF
        // end here.
        return 0;
    }
    // A sequence cut off by the end of the text is invalid, and byte(1) below must not read past
    // it.
    if (bytes.size() < length)
        return 0;
    if (byte(1) < low || byte(1) > high)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return length;
}

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

}  // namespace

bool IsValidUtf8(std::string_view bytes) noexcept
{
    while (!bytes.empty()) {
        const size_t length = ValidSequenceLength(bytes);
        if (length == 0)
            return false;
        bytes.remove_prefix(length);
    }
    return true;
}

std::string ToValidUtf8(std::string_view bytes)
{
    std::string result;
    result.reserve(bytes.size());
    while (!bytes.empty()) {
        const size_t length = ValidSequenceLength(bytes);
        if (length == 0) {
            result += kReplacementCharacter;
            // Skipping a single byte lets a good character right behind a broken one survive: E4
            // B8 41 gives two replacement characters and then "A".
            bytes.remove_prefix(1);
        } else {
            result.append(bytes.substr(0, length));
            bytes.remove_prefix(length);
        }
    }
    return result;
}

std::string_view Utf8Front(std::string_view text, size_t size) noexcept
{
    if (text.size() <= size)
        return text;
    // text[end] is the first byte left out. For "a" followed by E4 B8 AD and size 3, end moves
    // from 3 to 1, where the lead byte E4 stands, and "a" is returned.
    size_t end = size;
    // Step back over continuation bytes to the start of the sequence that does not fit.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::string GroupedCount(int value)
{
    std::string digits = std::to_string(value);
    const size_t first = digits.front() == '-' ? 1 : 0;
    // Working from the right keeps the positions still to come unshifted: 1234567 becomes
    // "1234,567", then "1,234,567". Counting from `first` keeps "-100" from turning into "-,100".
    for (size_t at = digits.size(); at > first + 3; at -= 3)
        digits.insert(at - 3, 1, ',');
    return digits;
}

std::optional<std::string> CharsetToUtf8(std::string_view bytes, const std::string& charset)
{
    iconv_t converter = iconv_open("UTF-8", charset.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    // Closes the converter on every way out, including an exception from a growing string.
    struct CloseConverter {
        iconv_t converter;
        ~CloseConverter() { iconv_close(converter); }
    } const closeConverter{converter};

    std::string result;
    result.reserve(bytes.size() * 3 / 2 + 4);
    std::array<char, 4096> chunk{};
    char* in = const_cast<char*>(bytes.data());  // iconv's interface is not const-correct
    size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* out = chunk.data();
        size_t outLeft = chunk.size();
        const size_t rc = iconv(converter, &in, &inLeft, &out, &outLeft);
        // Output is kept before the result is looked at, since iconv may have converted part of
        // the input before it failed.
        result.append(chunk.data(), chunk.size() - outLeft);
        if (rc != static_cast<size_t>(-1))
            break;
        // The chunk is full; iconv has moved `in` and `inLeft` past what it converted, so the next
        // round goes on from there with an empty chunk.
        if (errno == E2BIG)
            continue;
        // An invalid or incomplete sequence: replace one byte and go on behind it.
        result += kReplacementCharacter;
        ++in;
        --inLeft;
    }
    return ToValidUtf8(result);
}

std::string Gb18030ToUtf8(std::string_view bytes)
{
    std::optional<std::string> converted = CharsetToUtf8(bytes, "GB18030");
    // Without a GB18030 converter, ASCII and valid UTF-8 still come through.
    return converted ? std::move(*converted) : ToValidUtf8(bytes);
}

std::string LocalTextToUtf8(std::string_view bytes)
{
    // The order matters: many UTF-8 texts also decode as GB18030, but into the wrong characters.
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    return Gb18030ToUtf8(bytes);
}

}  // namespace zarvel
