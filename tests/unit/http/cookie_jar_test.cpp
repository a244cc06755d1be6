// Cookies from a Netscape cookie file, and which of them a request carries.

#include <gtest/gtest.h>

#include <string>

#include "http/cookie_jar.h"

namespace zarvel {
namespace {

// A fixed clock keeps the expiry cases exact: they lie one second to either side of it.
constexpr std::int64_t kNow = 1'800'000'000;

TEST(NetscapeCookies, ReadsWhatCurlAndBrowserExportsWrite)
{
    // Line endings are mixed on purpose, and the flags come in both cases. The last line has six
    // fields instead of seven, which reads as an empty value.
    const std::string file =
        "# Netscape HTTP Cookie File\r\n"
        "# https://curl.se/docs/http-cookies.html\r\n"
        "\r\n"
        ".example.com\tTRUE\t/\tFALSE\t0\tsession\tabc\r\n"
        "#HttpOnly_www.example.com\tFALSE\t/app\tTRUE\t1900000000\ttoken\tx y=z\n"
        "example.org\tfalse\t/\tfalse\t1700000000\told\tgone\n"
        "example.net\tFALSE\t/\tFALSE\t0\tempty\n";  // a writer that left the empty value's tab out
    std::string error;
    const auto cookies = ReadNetscapeCookies(file, error);
    ASSERT_TRUE(cookies) << error;
    // Four cookies from seven lines: the two comments and the blank line are skipped, but the
    // #HttpOnly_ line counts although it starts with a hash.
    ASSERT_EQ(cookies->size(), 4u);
    // The leading dot is dropped from the stored domain; the TRUE flag alone carries the subdomain
    // rule.
    EXPECT_EQ((*cookies)[0].domain, "example.com");
    EXPECT_TRUE((*cookies)[0].includeSubdomains);
    EXPECT_EQ((*cookies)[1].domain, "www.example.com");
    EXPECT_TRUE((*cookies)[1].secureOnly);
    EXPECT_EQ((*cookies)[1].path, "/app");
    EXPECT_EQ((*cookies)[1].value, "x y=z");
    // 1700000000 lies before kNow, yet the cookie is still read. Expiry is judged later, by
    // CookieHeaderValue.
    EXPECT_EQ((*cookies)[2].expires, 1'700'000'000);
    EXPECT_EQ((*cookies)[3].value, "");
}

TEST(NetscapeCookies, RefusesALineThatIsNoCookieAndNamesIt)
{
    // Each line has a single defect. The first has five fields, one fewer than the six accepted
    // above.
    const char* const bad[] = {
        "example.com\tTRUE\t/\tFALSE\t0\n",                          // too few fields
        "example.com\tYES\t/\tFALSE\t0\tn\tsecret-value\n",          // flag
        "example.com\tTRUE\t/\tFALSE\tsoon\tn\tsecret-value\n",      // expiry
        "example.com\tTRUE\t/\tFALSE\t0\t\tsecret-value\n",          // no name
        "example.com\tTRUE\t/\tFALSE\t0\tn\tsecret;value\n",         // would split the header
        "example.com\tTRUE\t/\tFALSE\t0\tn\tsecret\x01value\n",      // control byte
        "example.com\tTRUE\tnoslash\tFALSE\t0\tn\tsecret-value\n",   // path
    };
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        std::string error;
        EXPECT_FALSE(ReadNetscapeCookies(std::string("# comment\n") + line, error));
        EXPECT_TRUE(error.starts_with("line 2: ")) << error;
        // Cookie values can be credentials, so the error must not quote them.
        EXPECT_EQ(error.find("secret"), std::string::npos) << error;
    }
}

TEST(NetscapeCookies, ARequestCarriesTheCookiesOfItsHostPathAndScheme)
{
    // An expiry of 0 marks a session cookie, which has no end date and is sent whatever the clock
    // says.
    const std::vector<NetscapeCookie> cookies = {
        {"example.com", true, "/", false, 0, "all", "1"},
        {"example.com", false, "/", false, 0, "exact", "2"},
        {"example.com", false, "/docs", false, 0, "docs", "3"},
        {"example.com", false, "/", true, 0, "secure", "4"},
        {"example.com", false, "/", false, kNow - 1, "expired", "5"},
        {"example.com", false, "/", false, kNow + 1, "fresh", "6"},
    };
    struct Case {
        const char* scheme;
        const char* host;
        const char* path;
        std::string cookie;
    };
    // Longer paths come first, so docs=3 leads for /docs, and cookies of equal path keep their
    // list order. A path matches only at a slash boundary: /docs covers /docs/a but not
    // /docsearch. In the same way, notexample.com is no subdomain of example.com.
    const Case cases[] = {
        {"http", "example.com", "/", "all=1; exact=2; fresh=6"},
        {"https", "EXAMPLE.com", "/", "all=1; exact=2; secure=4; fresh=6"},
        {"http", "www.example.com", "/", "all=1"},
        {"http", "notexample.com", "/", ""},
        {"http", "example.com", "/docs", "docs=3; all=1; exact=2; fresh=6"},
        {"http", "example.com", "/docs/a", "docs=3; all=1; exact=2; fresh=6"},
        {"http", "example.com", "/docsearch", "all=1; exact=2; fresh=6"},
        {"http", "example.org", "/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scheme) + "://" + c.host + c.path);
        EXPECT_EQ(CookieHeaderValue(cookies, c.scheme, c.host, c.path, kNow), c.cookie);
    }
}

}  // namespace
}  // namespace zarvel
