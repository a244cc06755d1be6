// The JSON reader's byte ranges and depth limit, and the string writer's two spellings.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/json_string.h"
#include "platform/json_value.h"

namespace zarvel {
namespace {

std::string_view SourceOf(std::string_view text, const JsonValue& value)
{
    return text.substr(value.sourceBegin(), value.sourceEnd() - value.sourceBegin());
}

TEST(JsonValue, EveryValueKnowsItsBytesInTheText)
{
    // Blanks around a value are not its bytes; escapes and nesting are; a byte-order mark is
    // stepped over but counted.
    const std::string text = "\xEF\xBB\xBF { \"a\" :\t[ 1.5e3 , true,null ] ,\n\"b\\u00e9\": {\"c\": \"x\\\"y\"} } ";
    const std::optional<JsonValue> document = JsonValue::Parse(text);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->sourceBegin(), 4u);
    EXPECT_EQ(SourceOf(text, *document).back(), '}');
    const JsonValue& a = document->members().at(0).second;
    EXPECT_EQ(SourceOf(text, a), "[ 1.5e3 , true,null ]");
    const struct {
        size_t index;
        std::string_view bytes;
    } elements[] = {{0, "1.5e3"}, {1, "true"}, {2, "null"}};
    for (const auto& element : elements) {
        SCOPED_TRACE(element.bytes);
        EXPECT_EQ(SourceOf(text, a.elements().at(element.index)), element.bytes);
    }
    const JsonValue* b = document->Find("b\xC3\xA9");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SourceOf(text, *b), "{\"c\": \"x\\\"y\"}");
    EXPECT_EQ(SourceOf(text, *b->Find("c")), "\"x\\\"y\"");
    EXPECT_EQ(b->StringMember("c"), "x\"y");
}

TEST(JsonValue, NestingIsBoundedByTheCallersLimit)
{
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // Depth 0 is the outermost value, so a limit of n admits n + 1 brackets.
    EXPECT_TRUE(JsonValue::Parse(nested(kJsonDepthLimit + 1)));
    EXPECT_FALSE(JsonValue::Parse(nested(kJsonDepthLimit + 2)));
    EXPECT_TRUE(JsonValue::Parse(nested(11), 10));
    EXPECT_FALSE(JsonValue::Parse(nested(12), 10));
    EXPECT_TRUE(JsonValue::Parse(nested(kJsonDepthLimit + 2), kJsonDepthLimit + 1));
}

TEST(JsonString, EachSpellingKeepsItsBytes)
{
    const struct {
        const char* name;
        std::string_view text;
        JsonSpelling spelling;
        std::string_view literal;
    } cases[] = {
        {"plain escapes", "a\"b\\c\n\t\r\x01\x7f", JsonSpelling::Plain, R"("a\"b\\c\n\t\r\u0001\u007f")"},
        {"plain backspace and form feed", "\b\f\x1f", JsonSpelling::Plain, R"("\u0008\u000c\u001f")"},
        {"plain keeps <", "<a>", JsonSpelling::Plain, R"("<a>")"},
        {"plain repairs UTF-8", "\xff", JsonSpelling::Plain, "\"\xEF\xBF\xBD\""},
        {"plain keeps UTF-8", "\xE6\xAD\xA3", JsonSpelling::Plain, "\"\xE6\xAD\xA3\""},
        {"chromium escapes", "a\"b\\c\n\t\r\b\f", JsonSpelling::Chromium, R"("a\"b\\c\n\t\r\b\f")"},
        {"chromium upper-case hex", "\x01\x1f", JsonSpelling::Chromium, R"("\u0001\u001F")"},
        {"chromium escapes <", "<a>", JsonSpelling::Chromium, R"("\u003Ca>")"},
        {"chromium keeps DEL and bytes", "\x7f\xff", JsonSpelling::Chromium, "\"\x7f\xff\""},
        {"empty", "", JsonSpelling::Plain, R"("")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JsonString(c.text, c.spelling), c.literal);
    }
}

TEST(JsonString, ReadsBackAsTheText)
{
    for (const std::string_view text : {"a\"b\\c", "tab\there\nnext\x01", "<b>\xE6\xAD\xA3</b>"})
        for (const JsonSpelling spelling : {JsonSpelling::Plain, JsonSpelling::Chromium}) {
            const std::optional<JsonValue> value = JsonValue::Parse(JsonString(text, spelling));
            ASSERT_TRUE(value);
            EXPECT_EQ(value->text(), text);
        }
}

}  // namespace
}  // namespace zarvel
