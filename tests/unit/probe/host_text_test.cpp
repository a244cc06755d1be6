/*
 * Checks in memory how URL and host strings are cut down, running the in-place helpers on copies
 * of the table entries and naming the failing row through SCOPED_TRACE.
 */
#include "probe/host_text.h"

#include <gtest/gtest.h>

namespace zarvel {
namespace {

struct TextCase {
    const char* name;
    std::string input;
    std::string expected;
};

TEST(HostTextTest, StripPathAndQueryCutsBehindTheSchemeOnly)
{
    const TextCase cases[] = {
        {"path_and_query", "http://host/a/b?x=1", "http://host"},
        {"query_before_any_slash", "http://host?x=/y", "http://host"},
        {"query_holding_a_url", "http://h/p?u=http://x/", "http://h"},
        {"port_stays", "http://host:81/p", "http://host:81"},
        {"no_scheme", "host/a?b", "host"},
        {"no_scheme_query_first", "a?b/c", "a"},
        {"only_a_path", "/path", ""},
        {"nothing_to_cut", "https://host", "https://host"},
        {"empty", "", ""},
    };
    for (const TextCase& test : cases) {
        SCOPED_TRACE(test.name);
        std::string url = test.input;
        StripPathAndQuery(url);
        EXPECT_EQ(url, test.expected);
    }
}

TEST(HostTextTest, TrimRemovesSetCharactersFromOneEnd)
{
    struct TrimCase {
        const char* name;
        std::string input;
        std::string left;
        std::string right;
    };
    const TrimCase cases[] = {
        {"both_ends", " \t a b \t ", "a b \t ", " \t a b"},
        {"nothing_to_trim", "ab", "ab", "ab"},
        {"only_set_characters", " \r\n\t\b ", "", ""},
        {"empty", "", "", ""},
    };
    // In a string literal \b is the backspace character.
    const std::string_view set = "\r\n \t\b";
    for (const TrimCase& test : cases) {
        SCOPED_TRACE(test.name);
        std::string left = test.input;
        TrimLeftChars(left, set);
        EXPECT_EQ(left, test.left);
        // Starts again from the untouched input, because a string already trimmed on the left
        // would hide a right trim that also cuts the front.
        std::string right = test.input;
        TrimRightChars(right, set);
        EXPECT_EQ(right, test.right);
    }
}

TEST(HostTextTest, ResolverNameDropsTheBracketsOfAnIpv6Address)
{
    // A URL needs the brackets to tell the colons of the address from the one before a port; a
    // name lookup takes the bare address.
    EXPECT_EQ(ResolverNameOfHost("[::1]"), "::1");
    EXPECT_EQ(ResolverNameOfHost("example.com"), "example.com");
}

}  // namespace
}  // namespace zarvel
