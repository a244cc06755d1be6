#include "platform/text.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/hex_text.h"

namespace zarvel {
namespace {

TEST(Utf8, ValidatesAndRepairs)
{
    EXPECT_TRUE(IsValidUtf8("plain"));
    EXPECT_TRUE(IsValidUtf8("\xE6\xAD\xA3\xE5\xB8\xB8"));  // 正常
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));                  // overlong "/"
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));              // surrogate
    EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80"));          // above U+10FFFF
    EXPECT_FALSE(IsValidUtf8("\xE6\xAD"));                  // cut short
    EXPECT_EQ(ToValidUtf8("a\xFF" "b\xE6\xAD"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Gb18030, ConvertsChineseWindowsText)
{
    EXPECT_EQ(Gb18030ToUtf8("\xD5\xFD\xB3\xA3"), "\xE6\xAD\xA3\xE5\xB8\xB8");  // 正常 in GBK
    EXPECT_EQ(Gb18030ToUtf8("ok\xFF"), "ok\xEF\xBF\xBD");                     // broken tail
    EXPECT_EQ(LocalTextToUtf8("\xE6\xAD\xA3"), "\xE6\xAD\xA3");               // UTF-8 kept
    EXPECT_EQ(LocalTextToUtf8("\xD5\xFD"), "\xE6\xAD\xA3");                   // GBK converted
}

TEST(AsciiCase, FoldsOnlyAsciiLetters)
{
    EXPECT_EQ(AsciiLowerCopy("HtTp://\xC3\x89"), "http://\xC3\x89");
    EXPECT_TRUE(EqualsIgnoreAsciiCase("ABC", "abc"));
    EXPECT_FALSE(EqualsIgnoreAsciiCase("ABC", "abcd"));
    EXPECT_TRUE(StartsWithIgnoreAsciiCase("HTTPS://x", "http"));
    EXPECT_TRUE(EndsWithIgnoreAsciiCase("host.COM.au", "com.AU"));
}

TEST(GroupedCount, CommaEveryThreeDigitsEitherSideOfTheBounds)
{
    const struct {
        int value;
        const char* text;
    } cases[] = {{0, "0"},           {999, "999"},         {1000, "1,000"},          {-999, "-999"},
                 {-1000, "-1,000"},  {123456, "123,456"},  {1234567, "1,234,567"},   {-12345, "-12,345"},
                 {2147483647, "2,147,483,647"},            {-2147483647 - 1, "-2,147,483,648"}};
    for (const auto& c : cases)
        EXPECT_EQ(GroupedCount(c.value), c.text) << c.value;
}

TEST(HexText, DigestsAndPercentEncodedBytes)
{
    const std::array<unsigned char, 5> bytes{0x00, 0x09, 0x0A, 0xAB, 0xFF};
    EXPECT_EQ(HexDigest(bytes), "00090aabff");
    EXPECT_EQ(HexDigest({}), "");
    const struct {
        unsigned char byte;
        const char* encoded;
    } cases[] = {{0x00, "%00"}, {0x0A, "%0A"}, {' ', "%20"}, {0x7F, "%7F"}, {0xE6, "%E6"}, {0xFF, "%FF"}};
    for (const auto& c : cases) {
        std::string out = "x";
        AppendPercentEncodedByte(out, c.byte);
        EXPECT_EQ(out, std::string("x") + c.encoded);
    }
}

}  // namespace
}  // namespace zarvel
