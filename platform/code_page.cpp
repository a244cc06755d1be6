/*
 * Both conversions leave UTF-8 in the caller's string. Utf8ToAnsi rewrites its text only when
 * validation fails, while WideToAnsi walks the UTF-16 units, joins surrogate pairs and hands each
 * code point to AppendCodePointAsUtf8, which picks the byte length and replaces what cannot be
 * encoded.
 */
#include "platform/code_page.h"

#include "platform/text.h"

namespace zarvel {

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Appends the UTF-8 form of one code point; a surrogate or a value above U+10FFFF gives U+FFFD.
void AppendCodePointAsUtf8(char32_t codePoint, std::string& out)
{
    if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF)
        codePoint = kReplacementCharacter;
    const auto byte = [](char32_t value) { return static_cast<char>(static_cast<unsigned char>(value)); };
    if (codePoint < 0x80) {
        out += byte(codePoint);
    } else if (codePoint < 0x800) {
        out += byte(0xC0 | (codePoint >> 6));
        out += byte(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += byte(0xE0 | (codePoint >> 12));
        out += byte(0x80 | ((codePoint >> 6) & 0x3F));
        out += byte(0x80 | (codePoint & 0x3F));
    } else {
        out += byte(0xF0 | (codePoint >> 18));
        out += byte(0x80 | ((codePoint >> 12) & 0x3F));
        out += byte(0x80 | ((codePoint >> 6) & 0x3F));
        out += byte(0x80 | (codePoint & 0x3F));
    }
}

}  // namespace

int Utf8ToAnsi(std::string& text)
{
    if (text.empty())
        return 0;
    if (!IsValidUtf8(text))
        text = ToValidUtf8(text);
    return 1;
}

int WideToAnsi(std::u16string_view wide, std::string& out)
{
    out.clear();
    if (wide.empty())
        return 0;
    // Three bytes per unit is the upper bound: a single unit takes at most three, and a surrogate
    // pair takes four for its two units.
    out.reserve(wide.size() * 3);
    for (size_t i = 0; i < wide.size(); ++i) {
        const char16_t unit = wide[i];
        if (IsHighSurrogate(unit) && i + 1 < wide.size() && IsLowSurrogate(wide[i + 1])) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as F0 9F 98 80.
            const char32_t codePoint =
                0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(wide[i + 1]) - 0xDC00);
            AppendCodePointAsUtf8(codePoint, out);
            // The low surrogate was used up together with the high one; without this step it would
            // come out again as U+FFFD.
            ++i;
        } else {
            // An unpaired surrogate turns into U+FFFD here.
            AppendCodePointAsUtf8(unit, out);
        }
    }
    return 1;
}

}  // namespace zarvel
