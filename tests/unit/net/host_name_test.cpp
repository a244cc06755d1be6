// The host every probe takes from a link, and the ASCII form of international names.

#include "net/host_name.h"

#include <gtest/gtest.h>

#include <string>

namespace zarvel {
namespace {

TEST(HostToAscii, ConvertsInternationalNamesAndKeepsAsciiOnes)
{
    struct Case {
        const char* name;
        std::string host;
        std::optional<std::string> ascii;
    };
    const Case cases[] = {
        {"latin letters", "bücher.example", "xn--bcher-kva.example"},
        {"capitals are mapped", "Bücher.Example", "xn--bcher-kva.example"},
        {"chinese labels", "例子.测试", "xn--fsqu00a.xn--0zwm56d"},
        {"full-width letters map to ascii", "ｌｏｃａｌｈｏｓｔ", "localhost"},
        {"sharp s stays itself", "faß.de", "xn--fa-hia.de"},
        {"ascii as written", "WWW.Example.com", "WWW.Example.com"},
        {"ascii label form", "xn--bcher-kva.example", "xn--bcher-kva.example"},
        {"ipv6 address", "[2001:db8::1]", "[2001:db8::1]"},
        {"empty", "", ""},
        {"not utf-8", "b\xFC" "cher.example", std::nullopt},
        {"zero byte", std::string("b\xC3\xBC\0x.com", 8), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HostToAscii(c.host), c.ascii);
    }
}

TEST(ProbeHostName, TakesOnlyTheHost)
{
    struct Case {
        const char* name;
        std::string url;
        std::string host;
    };
    const Case cases[] = {
        {"plain", "http://Www.Example.com/a?b", "Www.Example.com"},
        {"port", "http://example.com:8080/", "example.com"},
        {"empty port", "http://example.com:/x", "example.com"},
        {"no scheme with port", "example.com:81/x", "example.com"},
        {"fragment without path", "http://example.com#top", "example.com"},
        {"query without path", "http://example.com?x=1", "example.com"},
        {"blanks around", "  http://example.com/  ", "example.com"},
        {"credentials", "http://user:secret@example.com/", "example.com"},
        {"user alone", "ftp://user@example.com/f", "example.com"},
        {"at sign in the query", "http://example.com/?mail=a@b.c", "example.com"},
        {"bracketed ipv6 with port", "http://[::1]:8080/", "[::1]"},
        {"international", "http://user:pw@Bücher.example:81/x", "xn--bcher-kva.example"},
        {"unconvertible", "http://b\xFC" "cher.example/", ""},
        {"blanks", "   ", ""},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProbeHostName(c.url), c.host);
    }
}

}  // namespace
}  // namespace zarvel
