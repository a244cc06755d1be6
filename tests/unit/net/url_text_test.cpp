#include "net/url_text.h"

#include <gtest/gtest.h>

#include <string>

namespace zarvel {
namespace {

struct CrackCase {
    const char* url;
    const char* scheme;
    const char* user;
    const char* password;
    const char* host;
    int port;
    const char* path;
};

TEST(CrackUrl, SplitsUrlsIntoParts)
{
    const CrackCase cases[] = {
        {"http://U:P@host:81/p/q?x=1", "http", "U", "P", "host", 81, "/p/q?x=1"},
        {"host", "http", "", "", "host", 80, "/"},
        {"https://host", "https", "", "", "host", 443, "/"},
        {"HTTPS://host/", "HTTPS", "", "", "host", 443, "/"},
        {"ftp://host/f", "ftp", "", "", "host", 21, "/f"},
        {"FTP://host/f", "FTP", "", "", "host", 21, "/f"},
        {"host:81/x", "http", "", "", "host", 81, "/x"},
        {"http://host:/x", "http", "", "", "host", 0, "/x"},
        {"http://user@host/", "http", "", "", "host", 80, "/"},
        {"", "http", "", "", "", 80, "/"},
        {"httpx://host/a", "httpx", "", "", "host", 80, "/a"},
        {"http://host: 8080x/", "http", "", "", "host", 8080, "/"},
        {"http://host:99999999999/", "http", "", "", "host", 2147483647, "/"},
        // The authority ends at "?" or "#": what follows is never user, password or port.
        {"http://host?x=1", "http", "", "", "host", 80, "/?x=1"},
        {"http://host#top", "http", "", "", "host", 80, "/#top"},
        {"http://host/a@b:c", "http", "", "", "host", 80, "/a@b:c"},
        {"http://host?mail=a@b.com", "http", "", "", "host", 80, "/?mail=a@b.com"},
        // A bracketed IPv6 address keeps its colons.
        {"http://[::1]:8080/x", "http", "", "", "[::1]", 8080, "/x"},
        {"http://[::1]/x", "http", "", "", "[::1]", 80, "/x"},
        // A lone "http:/" is cut short without reading past the end.
        {"http:/", "http", "", "", "", 80, "/"},
    };
    for (const CrackCase& c : cases) {
        SCOPED_TRACE(c.url);
        const UrlParts parts = CrackUrl(c.url);
        EXPECT_EQ(parts.scheme, c.scheme);
        EXPECT_EQ(parts.user, c.user);
        EXPECT_EQ(parts.password, c.password);
        EXPECT_EQ(parts.host, c.host);
        EXPECT_EQ(parts.port, c.port);
        EXPECT_EQ(parts.path, c.path);
    }
}

struct AbsoluteCase {
    const char* base;
    const char* link;
    KeepMailto keepMailto;
    const char* expected;
};

TEST(MakeAbsoluteUrl, ResolvesLinksAgainstTheBase)
{
    const char* page = "http://host/a/b/c.html?x=1";
    const AbsoluteCase cases[] = {
        {page, "/p.html", KeepMailto::No, "http://host/p.html"},
        {page, "//cdn/x.js", KeepMailto::No, "http://host//cdn/x.js"},
        {page, "d.html", KeepMailto::No, "http://host/a/b/d.html"},
        {page, "../d.html", KeepMailto::No, "http://host/a/d.html"},
        {page, "../../d.html", KeepMailto::No, "http://host/d.html"},
        {page, "http://other/x", KeepMailto::No, "http://other/x"},
        {page, "/r?u=http://other/", KeepMailto::No, "http://host/r?u=http://other/"},
        {page, "", KeepMailto::No, "http://host/a/b/"},
        {page, "MAILTO:a", KeepMailto::Yes, "MAILTO:a"},
        {page, "MAILTO:a", KeepMailto::No, "http://host/a/b/MAILTO:a"},
        {page, "?y=2", KeepMailto::No, "http://host/a/b/?y=2"},
        {"http://host", "x", KeepMailto::No, "http://host/x"},
        {"http://host/", "x", KeepMailto::No, "http://host/x"},
        {"http://host?q=/a/b", "x", KeepMailto::No, "http://host/x"},
        {"http://host?q=/a/b", "/x", KeepMailto::No, "http://host/x"},
        // "./" resolves against the directory, like a plain relative link.
        {"http://host/a/b.html", "./x", KeepMailto::No, "http://host/a/x"},
        {"http://host/a/b.html", "././x", KeepMailto::No, "http://host/a/x"},
        {"http://host/a/b.html", "./../x", KeepMailto::No, "http://host/x"},
        // Surplus "../" are dropped once the directory is down to the origin.
        {"http://host/p.html", "../../x", KeepMailto::No, "http://host/x"},
        {page, "../../../../d.html", KeepMailto::No, "http://host/d.html"},
        // A base without a scheme has its origin at the first "/".
        {"host/a/b.html", "c.html", KeepMailto::No, "host/a/c.html"},
        {"host/a/b.html", "../../c.html", KeepMailto::No, "host/c.html"},
    };
    for (const AbsoluteCase& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.link);
        const std::string base = c.base;
        std::string link = c.link;
        MakeAbsoluteUrl(&base, link, c.keepMailto);
        EXPECT_EQ(link, c.expected);
    }
}

TEST(MakeAbsoluteUrl, WithoutBaseLeavesTheLinkAlone)
{
    std::string link = "../x";
    MakeAbsoluteUrl(nullptr, link, KeepMailto::No);
    EXPECT_EQ(link, "../x");
}

TEST(ExtractHostKey, KeepsPortAndUserInformation)
{
    const std::pair<const char*, const char*> cases[] = {
        {"http://Srv.Host:81/a?b", "Srv.Host:81"},
        {"ftp://host", "host"},
        {"host/x?y", "host"},
        {"host?y/z", "host"},
        {"http://u:p@host/", "u:p@host"},
        {"/r?u=http://other/", ""},
        {"", ""},
        {"://host/x", "host"},
    };
    for (const auto& [url, key] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(ExtractHostKey(url), key);
    }
}

TEST(SameHost, ComparesKeysIgnoringAsciiCase)
{
    EXPECT_TRUE(IsSameHost("http://Srv.Host:81/a?b", "srv.host:81/c"));
    EXPECT_FALSE(IsSameHost("http://Srv.Host:81/a?b", "http://srv.host/"));
    EXPECT_TRUE(IsSameHost("http://HOST/a", "https://host/b"));
    // Bytes of non-ASCII letters compare exactly.
    EXPECT_FALSE(IsSameHost("http://\xC3\x89t\xC3\xA9.cn/", "http://\xC3\xA9t\xC3\xA9.cn/"));
    // An empty key has no partner, not even another empty key.
    EXPECT_FALSE(IsSameHost("", ""));
    EXPECT_FALSE(IsSameHost("/path", "/other"));
}

}  // namespace
}  // namespace zarvel
