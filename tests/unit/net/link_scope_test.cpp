#include "net/link_scope.h"

#include <gtest/gtest.h>

namespace zarvel {
namespace {

struct ScopeCase {
    const char* url;
    bool inside;
};

TEST(LinkScopeTest, StartUrlScopesItsSchemeHostPortAndFolder)
{
    const LinkScope scope = LinkScope::FromStartUrl("https://Example.COM/docs/guide.html?x=1#top");
    const ScopeCase cases[] = {
        {"https://example.com/docs/", true},
        {"https://example.com/docs/deeper/page.html", true},
        {"HTTPS://EXAMPLE.com:443/docs/a?b#c", true},
        {"https://user:pw@example.com/docs/a", true},
        {"https://example.com/docs", false},           // the folder's own name without "/" is above it
        {"https://example.com/docs/../admin/", false}, // dot segments cannot climb out
        {"https://example.com/other/", false},
        {"http://example.com/docs/a", false},          // another scheme is another site
        {"https://example.com:8443/docs/a", false},
        {"https://sub.example.com/docs/a", false},
        {"mailto:someone@example.com", false},
        {"/docs/relative", false},
        {"", false},
    };
    for (const ScopeCase& c : cases)
        EXPECT_EQ(scope.Contains(c.url), c.inside) << c.url;
    EXPECT_EQ(scope.Describe(), std::vector<std::string>{"https://example.com:443/docs/"});
}

TEST(LinkScopeTest, PrefixesReplaceTheStartFolderAndBadOnesAreNamed)
{
    std::string error;
    const auto scope = LinkScope::FromPrefixes({"http://127.0.0.1:8080/blog", "https://bücher.example/"}, error);
    ASSERT_TRUE(scope) << error;
    EXPECT_TRUE(scope->Contains("http://127.0.0.1:8080/blog-archive/1"));
    EXPECT_TRUE(scope->Contains("https://xn--bcher-kva.example/any"));
    EXPECT_FALSE(scope->Contains("http://127.0.0.1:8080/"));

    EXPECT_FALSE(LinkScope::FromPrefixes({"https://ok.example/", "ftp://files.example/"}, error));
    EXPECT_NE(error.find("ftp://files.example/"), std::string::npos);
    EXPECT_TRUE(LinkScope::FromStartUrl("not a url").IsEmpty());
}

}  // namespace
}  // namespace zarvel
