/*
 * Checks how typed text becomes a URL: the table pins the exact result for each input, including
 * text that already has a scheme or only part of one.
 */
#include "sources/url_input_rules.h"

#include <gtest/gtest.h>

namespace zarvel {
namespace {

TEST(UrlInputRules, PutsTheSchemeInFront)
{
    struct Case {
        const char* typed;
        const char* url;
    };
    const Case cases[] = {
        {"example.com", "http://example.com"},
        {"example.com/a/b", "http://example.com/a/b"},
        {"http://example.com", "http://example.com"},
        {"HTTPS://example.com", "HTTPS://example.com"},
        {"://example.com", "http://example.com"},
        {"ftp://example.com", "httpftp://example.com"},
        {"example.com/?next=http://b", "http://example.com/?next=http://b"},
        {"/a://b", "http/a://b"},
        {"httpd.example.com", "http://httpd.example.com"},
        {"httpx://host", "httpx://host"},
        {" ", "http:// "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(ApplyUrlInputRules(c.typed), c.url);
    }
}

TEST(UrlInputRules, RefusesAnEmptyText)
{
    EXPECT_EQ(ApplyUrlInputRules(""), std::nullopt);
}

}  // namespace
}  // namespace zarvel
