#include "net/url_resolver.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zarvel {
namespace {

struct ResolveCase {
    const char* reference;
    const char* expected;  // nullptr: names no http(s) URL
};

TEST(UrlReferenceTest, ResolvesAsBrowsersDo)
{
    const char* base = "https://Example.com/docs/guide/page.html?q=1#top";
    const ResolveCase cases[] = {
        {"other.html", "https://example.com/docs/guide/other.html"},
        {"../up.html", "https://example.com/docs/up.html"},
        {"../../../../root.html", "https://example.com/root.html"},
        {"./a/./b/../c", "https://example.com/docs/guide/a/c"},
        {"/abs", "https://example.com/abs"},
        {"//cdn.example.net/x.js", "https://cdn.example.net/x.js"},
        {"?page=2", "https://example.com/docs/guide/page.html?page=2"},
        {"#part", "https://example.com/docs/guide/page.html?q=1#part"},
        {"", "https://example.com/docs/guide/page.html?q=1"},
        {"  new\tpage\n.html  ", "https://example.com/docs/guide/newpage.html"},
        {"a b.html", "https://example.com/docs/guide/a%20b.html"},
        {"\xE4\xB8\xAD.html", "https://example.com/docs/guide/%E4%B8%AD.html"},
        {"\\win\\path", "https://example.com/win/path"},
        {"HTTP://OTHER.example:8080/P", "http://other.example:8080/P"},
        {"https:same-scheme.html", "https://example.com/docs/guide/same-scheme.html"},
        {"http:", nullptr},
        {"mailto:a@example.com", nullptr},
        {"javascript:void(0)", nullptr},
        {"ftp://example.com/file", nullptr},
        {"http://", nullptr},
    };
    for (const ResolveCase& c : cases) {
        const std::optional<std::string> resolved = ResolveReference(base, c.reference);
        if (c.expected == nullptr)
            EXPECT_FALSE(resolved) << c.reference << " → " << resolved.value_or("");
        else
            EXPECT_EQ(resolved.value_or("(none)"), c.expected) << c.reference;
    }
    EXPECT_FALSE(ResolveReference("file:///tmp/x.html", "a.html"));
    EXPECT_EQ(ResolveReference("http://h", "a").value_or(""), "http://h/a");
}

// The Redirection cell's rule for "//host/path": the request's scheme, the rest from the
// reference; host case and escapes stay as the server wrote them.
TEST(UrlReferenceTest, SchemeRelativeReferencesTakeTheGivenScheme)
{
    const struct {
        const char* scheme;
        const char* reference;
        const char* expected;  // nullptr: not scheme-relative
    } cases[] = {
        {"http", "//other.example/path", "http://other.example/path"},
        {"HTTPS", "//other.example/path", "https://other.example/path"},
        {"http", "//other.example", "http://other.example"},
        {"http", "//other.example:8080", "http://other.example:8080"},
        {"http", "//u@Other.Example:8080/a/./b/../c?x=/../y#f", "http://u@Other.Example:8080/a/c?x=/../y#f"},
        {"http", "//other.example?q", "http://other.example?q"},
        {"http", "/path", nullptr},
        {"http", "path//x", nullptr},
        {"http", "http://other.example/", nullptr},
        {"http", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.scheme) + " " + c.reference);
        const std::optional<std::string> resolved = ResolveSchemeRelative(c.scheme, c.reference);
        if (c.expected == nullptr)
            EXPECT_FALSE(resolved) << resolved.value_or("");
        else
            EXPECT_EQ(resolved.value_or("(none)"), c.expected);
    }
}

TEST(UrlReferenceTest, RemoveDotSegmentsAsBrowsersDo)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/", "/"},
        {"", ""},
        {"/a/b/c", "/a/b/c"},
        {"/a/b/", "/a/b/"},
        {"/a/./b", "/a/b"},
        {"/a/.", "/a/"},
        {"/a/b/..", "/a/"},
        {"/a/../b/", "/b/"},
        {"/../../a", "/a"},  // nothing above the root
        {"/a//b", "/a//b"},
        {"/a//..", "/a/"},
        {"/docs/../admin/", "/admin/"},
        {"/docs/%2e%2e/admin/", "/admin/"},
        {"/docs/%2E%2e/admin", "/admin"},
        {"/docs/.%2E/x", "/x"},
        {"/docs/%2e./x", "/x"},
        {"/docs/%2e/x", "/docs/x"},
        {"/docs/.../x", "/docs/.../x"},
        {"/docs/%2e%2e%2e/x", "/docs/%2e%2e%2e/x"},
        {"/docs/..x/", "/docs/..x/"},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(RemoveDotSegments(path), expected) << path;
}

TEST(UrlReferenceTest, OriginNamesTheSite)
{
    const std::pair<const char*, const char*> cases[] = {
        {"https://Example.COM/docs/a.html?x#y", "https://example.com"},
        {"HTTP://example.com:80/", "http://example.com"},
        {"https://example.com:443", "https://example.com"},
        {"http://example.com:443/", "http://example.com:443"},
        {"https://example.com:8443/x", "https://example.com:8443"},
        {"http://user:pw@Example.com:8080/", "http://example.com:8080"},
        {"http://a@b@example.com/", "http://example.com"},
        {"http://[::1]:8080/x", "http://[::1]:8080"},
        {"http://example.com?q=http://other/", "http://example.com"},
        {"ftp://example.com/", ""},
        {"mailto:someone@example.com", ""},
        {"/relative", ""},
        {"http://", ""},
        {"http://user@/x", ""},
        {"http://user@:8080/x", ""},
        {"http://host::80/x", "http://host"},
    };
    for (const auto& [url, origin] : cases) {
        EXPECT_EQ(OriginOf(url), origin) << url;
        EXPECT_EQ(OriginOf(OriginOf(url)), origin) << url;
    }
}

}  // namespace
}  // namespace zarvel
