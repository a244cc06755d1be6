// Control bytes in server text: percent-encoded in URLs, blanked elsewhere.

#include "net/server_text.h"

#include <gtest/gtest.h>

#include <string>

namespace zarvel {
namespace {

using namespace std::string_literals;

TEST(ServerText, NoControlByteGetsThrough)
{
    struct Case {
        const char* name;
        std::string text;
        std::string url;      // EscapeControlBytesInUrl
        std::string blanked;  // BlankControlBytes
    };
    const Case cases[] = {
        {"plain", "http://h/a?b=%41 c", "http://h/a?b=%41 c", "http://h/a?b=%41 c"},
        {"terminal escape", "/x\x1B[2J", "/x%1B[2J", "/x [2J"},
        {"bell and carriage return", "a\x07" "b\rc", "a%07b%0Dc", "a b c"},
        {"line feed and tab", "a\nb\tc", "a%0Ab%09c", "a b c"},
        {"zero byte", "a\0b"s, "a%00b", "a b"},
        {"lowest and highest", "\x01\x1F\x7F", "%01%1F%7F", "   "},
        {"space and printable neighbours stay", " ~!", " ~!", " ~!"},
        {"utf-8 and other high bytes stay", "/\xE4\xB8\xAD\x80\xFF", "/\xE4\xB8\xAD\x80\xFF", "/\xE4\xB8\xAD\x80\xFF"},
        {"empty", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EscapeControlBytesInUrl(c.text), c.url);
        EXPECT_EQ(BlankControlBytes(c.text), c.blanked);
    }
}

}  // namespace
}  // namespace zarvel
