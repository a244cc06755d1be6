// Label: threaded
// What a run adds to its requests: the private part (headers, cookies, credentials) reaches
// only URLs inside its scope, hop by hop; agent and proxy go everywhere; and without options
// every request is the same bytes as before. Loopback servers record what they receive.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "http/page_download.h"
#include "http/request_options.h"
#include "probe/check_url.h"
#include "support/http_test_server.h"

namespace zarvel {
namespace {

using testing::HttpTestConnection;
using testing::HttpTestServer;

constexpr const char* kPage = "<html><body>private page</body></html>";
// "alice:pw-secret" in Base64.
constexpr const char* kBasicAuthorization = "Basic YWxpY2U6cHctc2VjcmV0";

std::string Ok(std::string_view body)
{
    return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

std::string Redirect(const std::string& to)
{
    return "HTTP/1.0 302 Found\r\nLocation: " + to + "\r\n\r\n";
}

// Every private value holds "secret", so one search shows whether any of them went out.
std::shared_ptr<RequestOptions> PrivateOptions(const std::string& scopePrefix)
{
    auto options = std::make_shared<RequestOptions>();
    std::string error;
    options->privateScope = LinkScope::FromPrefixes({scopePrefix}, error).value();
    options->headers = {"X-Token: header-secret", "Accept: text/html", "X-Empty:"};
    options->cookies.push_back({"127.0.0.1", false, "/", false, 0, "sid", "cookie-secret"});
    options->cookies.push_back({"127.0.0.1", false, "/private/deeper", false, 0, "deep", "secret-too"});
    options->user = "alice";
    options->password = "pw-secret";
    return options;
}

std::string ProbeRequestBytes(HttpTestServer& server, const std::string& url,
                              std::shared_ptr<const RequestOptions> options)
{
    CCheckUrl check;
    check.SetRequestOptions(std::move(options));
    std::string redirect;
    (void)check.ProbeStatus(url, redirect);
    return server.Requests().back().bytes;
}

TEST(RequestOptions, ThePrivatePartGoesOnlyToUrlsInsideTheScope)
{
    HttpTestServer site;
    HttpTestServer other;
    site.SetAnswer(Ok(""));
    other.SetAnswer(Ok(""));
    const auto options = PrivateOptions(site.Url("/private/"));

    const std::string inside = ProbeRequestBytes(site, site.Url("/private/deeper/page"), options);
    const testing::HttpTestRequest request{inside};
    EXPECT_EQ(request.HeaderValues("X-Token"), std::vector<std::string>{"header-secret"});
    EXPECT_EQ(request.HeaderValues("Accept"), std::vector<std::string>{"text/html"});  // the user's replaces ours
    EXPECT_EQ(request.HeaderValues("X-Empty"), std::vector<std::string>{""});
    EXPECT_EQ(request.Header("Cookie"), "deep=secret-too; sid=cookie-secret");
    EXPECT_EQ(request.Header("Authorization"), kBasicAuthorization);
    EXPECT_EQ(request.Header("User-Agent"), "Mozilla/4.0 (compatible; )");

    // Outside the scope (another folder of the same site, another port) the request is
    // byte for byte the one sent without any options.
    for (const auto& [server, url] : {std::pair{&site, site.Url("/public/page")},
                                      std::pair{&site, site.Url("/privateer")},
                                      std::pair{&other, other.Url("/private/deeper/page")}}) {
        SCOPED_TRACE(url);
        const std::string withOptions = ProbeRequestBytes(*server, url, options);
        EXPECT_EQ(withOptions, ProbeRequestBytes(*server, url, nullptr));
        EXPECT_EQ(withOptions.find("secret"), std::string::npos);
        EXPECT_EQ(withOptions.find("Authorization"), std::string::npos);
    }
}

TEST(RequestOptions, EachRedirectHopIsJudgedOnItsOwn)
{
    HttpTestServer site;
    HttpTestServer other;
    // In scope -> out of the scope -> back into the scope, where the page is.
    other.SetAnswer(Redirect(site.Url("/private/back")));
    site.SetAnswers({{"/private/start", Redirect(other.Url("/landing"))}, {"/private/back", Ok(kPage)}});
    const auto options = PrivateOptions(site.Url("/private/"));

    std::string body;
    ASSERT_TRUE(DownloadPageWithin(site.Url("/private/start"), body, nullptr, PageDownloadLimits{}, nullptr, options));
    EXPECT_EQ(body, kPage);
    ASSERT_EQ(site.Requests().size(), 2u);
    ASSERT_EQ(other.Requests().size(), 1u);
    for (const testing::HttpTestRequest& request : site.Requests()) {
        SCOPED_TRACE(request.Target());
        EXPECT_EQ(request.Header("X-Token"), "header-secret");
        EXPECT_EQ(request.Header("Authorization"), kBasicAuthorization);
    }
    const std::string outside = other.Requests()[0].bytes;
    EXPECT_EQ(outside.find("secret"), std::string::npos) << outside;
    EXPECT_EQ(outside.find("Authorization"), std::string::npos) << outside;
    EXPECT_EQ(outside.find("Cookie"), std::string::npos) << outside;

    // The status probe does not follow the redirect at all.
    std::string redirect;
    CCheckUrl check;
    check.SetRequestOptions(options);
    EXPECT_EQ(check.ProbeStatus(site.Url("/private/start"), redirect), 302);
    EXPECT_EQ(other.Requests().size(), 1u);
}

TEST(RequestOptions, AnEmptyScopeSendsThePrivatePartToNoOne)
{
    HttpTestServer site;
    site.SetAnswer(Ok(""));
    auto options = PrivateOptions(site.Url("/"));
    options->privateScope = LinkScope();
    const std::string bytes = ProbeRequestBytes(site, site.Url("/a"), options);
    EXPECT_EQ(bytes, ProbeRequestBytes(site, site.Url("/a"), nullptr));
    EXPECT_EQ(ProbeRequestBytes(site, site.Url("/a"), std::make_shared<RequestOptions>()), bytes);
}

TEST(RequestOptions, AgentAndProxyGoWithEveryRequest)
{
    HttpTestServer site;
    HttpTestServer proxy;
    site.SetAnswer(Ok(""));
    proxy.SetAnswer(Ok(""));
    auto options = std::make_shared<RequestOptions>();
    options->userAgent = "zarvel-ci/1.0";
    const std::string direct = ProbeRequestBytes(site, site.Url("/a"), options);
    EXPECT_EQ(testing::HttpTestRequest{direct}.Header("User-Agent"), "zarvel-ci/1.0");

    // Through the proxy, to a host that does not even resolve: the proxy gets the whole URL.
    options->proxy = proxy.Url("/");
    (void)ProbeRequestBytes(proxy, "http://unreachable.invalid/x?y=1", options);
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(proxy.Requests()[0].RequestLine(), "GET http://unreachable.invalid/x?y=1 HTTP/1.0");
    EXPECT_EQ(proxy.Requests()[0].Header("User-Agent"), "zarvel-ci/1.0");

    // Without --proxy, libcurl takes the proxy from the environment, and no_proxy exempts hosts.
    ASSERT_EQ(setenv("http_proxy", proxy.Url("/").c_str(), 1), 0);
    std::string redirect;
    (void)CCheckUrl().ProbeStatus("http://also-unreachable.invalid/", redirect);
    ASSERT_EQ(setenv("no_proxy", "127.0.0.1", 1), 0);
    (void)CCheckUrl().ProbeStatus(site.Url("/direct"), redirect);
    unsetenv("http_proxy");
    unsetenv("no_proxy");
    ASSERT_EQ(proxy.Requests().size(), 2u);
    EXPECT_EQ(proxy.Requests()[1].RequestLine(), "GET http://also-unreachable.invalid/ HTTP/1.0");
    EXPECT_EQ(site.Requests().back().Target(), "/direct");
}

}  // namespace
}  // namespace zarvel
