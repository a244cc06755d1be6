// Label: threaded
// The page download against an in-process HTTP server: status codes, redirects followed by
// hand, content decoding, the limits and cancelling.

#include "http/page_download.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <future>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>

#include "probe/check_url.h"
#include "http/w3client.h"
#include "support/http_test_server.h"

namespace zarvel {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using testing::HttpTestConnection;
using testing::HttpTestServer;

// A page with bytes of every kind: UTF-8, GBK and a zero byte.
const std::string kPage = "<html><a href=\"/x\">\xE4\xB8\xAD \xD6\xD0</a>\0</html>"s;

std::string Ok(std::string_view body, std::string_view extraHeaders = {})
{
    return "HTTP/1.0 200 OK\r\n" + std::string(extraHeaders) + "Content-Length: " + std::to_string(body.size()) +
        "\r\n\r\n" + std::string(body);
}

std::string Redirect(std::string_view location, int code = 302)
{
    return "HTTP/1.0 " + std::to_string(code) + " Moved\r\nLocation: " + std::string(location) +
        "\r\nContent-Length: 0\r\n\r\n";
}

// Deflate window bits: 15 zlib-wrapped, 31 gzip, -15 raw deflate.
std::string Compress(const std::string& plain, int windowBits)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string out(deflateBound(&stream, static_cast<uLong>(plain.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    stream.avail_in = static_cast<uInt>(plain.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Time limits of the HTTP client for one test; the defaults come back at its end.
class TimeLimitsForTest {
public:
    explicit TimeLimitsForTest(std::chrono::milliseconds each) { W3Client::SetTestTimeLimits(W3TimeLimits{each, each, each}); }
    ~TimeLimitsForTest() { W3Client::SetTestTimeLimits(std::nullopt); }
};

bool Download(const std::optional<std::string_view>& url, std::string& body)
{
    body = "old";
    return CCheckUrl::DownloadPage(url, body);
}

TEST(DownloadPage, ReturnsTheBodyOfA200AnswerByteForByte)
{
    HttpTestServer server;
    server.SetHandler([](HttpTestConnection& connection) { connection.SendInPieces(Ok(kPage), 3); });
    std::string body;
    EXPECT_TRUE(Download(server.Url("/page.html?q=1"), body));
    EXPECT_EQ(body, kPage);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].RequestLine(), "GET /page.html?q=1 HTTP/1.0");
    EXPECT_EQ(server.Requests()[0].Header("User-Agent"), "Mozilla/4.0 (compatible; )");

    EXPECT_TRUE(Download("  " + server.Url("/spaces") + "   ", body));
    EXPECT_EQ(body, kPage);
    EXPECT_EQ(server.Requests().back().Target(), "/spaces");
}

TEST(DownloadPage, FailsWithAnEmptyBody)
{
    HttpTestServer server;
    server.SetAnswers({
        {"/empty", Ok("")},
        {"/missing", "HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nnot here."},
        {"/error", "HTTP/1.0 500 Oops\r\n\r\n<html>error page</html>"},
        {"/no-location", "HTTP/1.0 302 Found\r\nContent-Length: 0\r\n\r\n"},
        {"/to-ftp", Redirect("ftp://127.0.0.1:" + std::to_string(server.Port()) + "/file")},
        {"/to-file", Redirect("file:///etc/passwd")},
        {"/garbage", "this is no http answer\r\n\r\n"},
    });
    for (const char* path : {"/empty", "/missing", "/error", "/no-location", "/to-ftp", "/to-file", "/garbage"}) {
        SCOPED_TRACE(path);
        std::string body;
        EXPECT_FALSE(Download(server.Url(path), body));
        EXPECT_TRUE(body.empty());
    }
    std::string body;
    const size_t requestsBefore = server.Requests().size();
    EXPECT_FALSE(Download(std::nullopt, body));
    EXPECT_FALSE(Download("    ", body));
    EXPECT_FALSE(Download("", body));
    EXPECT_TRUE(body.empty());
    EXPECT_EQ(server.Requests().size(), requestsBefore);
}

// A chain of redirects by absolute URL: /r0 -> /r1 -> ... -> /rN, which answers with the page.
void ServeRedirectChain(HttpTestServer& server, int redirects, int code = 302)
{
    const std::string base = server.Url("/r");
    server.SetHandler([redirects, base, code](HttpTestConnection& connection) {
        const int step = std::stoi(connection.Request().Target().substr(2));
        connection.Send(step < redirects ? Redirect(base + std::to_string(step + 1), code) : Ok(kPage));
    });
}

TEST(DownloadPage, FollowsRedirectChainsUpToTheLimit)
{
    // The client follows kHttpMaxRedirects redirects of its own in each exchange and hands the
    // next one back; the download then starts another exchange, at most
    // kPageMaxRedirectExchanges times.
    const int perExchange = limits::kHttpMaxRedirects + 1;
    const int longestChain = (limits::kPageMaxRedirectExchanges + 1) * perExchange - 1;
    struct Case {
        int redirects;
        bool downloads;
    };
    const Case cases[] = {{0, true}, {3, true}, {perExchange, true}, {longestChain, true}, {longestChain + 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.redirects);
        HttpTestServer server;
        ServeRedirectChain(server, c.redirects);
        std::string body;
        EXPECT_EQ(Download(server.Url("/r0"), body), c.downloads);
        EXPECT_EQ(body, c.downloads ? kPage : "");
        EXPECT_EQ(server.Requests().size(), static_cast<size_t>(std::min(c.redirects, longestChain) + 1));
    }
}

TEST(DownloadPage, EveryRedirectCodeIsFollowedByHand)
{
    // A chain one longer than the client follows on its own: the last redirect comes back to
    // the download, which must follow it whatever its code.
    const int chain = limits::kHttpMaxRedirects + 1;
    for (const int code : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(code);
        HttpTestServer server;
        ServeRedirectChain(server, chain, code);
        std::string body;
        EXPECT_TRUE(Download(server.Url("/r0"), body));
        EXPECT_EQ(body, kPage);
        EXPECT_EQ(server.Requests().size(), static_cast<size_t>(chain + 1));
    }
    HttpTestServer other;
    other.SetAnswer("HTTP/1.0 300 Multiple Choices\r\nLocation: /x\r\n\r\n");
    std::string body;
    EXPECT_FALSE(Download(other.Url("/"), body));
}

TEST(DownloadPage, FollowsARedirectToAnInternationalName)
{
    HttpTestServer server;
    // Full-width letters map to plain ones, so this name is "localhost" once converted.
    const std::string port = std::to_string(server.Port());
    server.SetAnswers({{"/start", Redirect("http://ｌｏｃａｌｈｏｓｔ:" + port + "/page")}, {"/page", Ok(kPage)}});
    std::string body;
    EXPECT_TRUE(Download(server.Url("/start"), body));
    EXPECT_EQ(body, kPage);
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[1].Header("Host"), "localhost:" + port);
    EXPECT_TRUE(Download("http://ｌｏｃａｌｈｏｓｔ:" + port + "/page", body));
}

TEST(DownloadPage, RedirectsThatNeverEndFail)
{
    HttpTestServer server;
    server.SetAnswer(Redirect(server.Url("/again")));
    std::string body;
    EXPECT_FALSE(Download(server.Url("/start"), body));
    EXPECT_EQ(server.Requests().size(),
              static_cast<size_t>((limits::kPageMaxRedirectExchanges + 1) * (limits::kHttpMaxRedirects + 1)));
}

TEST(DownloadPage, UndoesContentCoding)
{
    const std::string gzip = Compress(kPage, 31);
    const std::string zlib = Compress(kPage, 15);
    const std::string raw = Compress(kPage, -15);
    struct Case {
        const char* name;
        std::string encoding;
        std::string body;
        std::optional<std::string> page;  // nothing: the download fails
    };
    const Case cases[] = {
        {"gzip", "gzip", gzip, kPage},
        {"gzip in capitals", "GZIP", gzip, kPage},
        {"gzip in mixed case", "gZiP", gzip, kPage},
        {"gzip label on zlib data", "gzip", zlib, kPage},
        {"deflate with zlib data", "deflate", zlib, kPage},
        {"deflate with raw data", "deflate", raw, std::nullopt},
        {"gzip label on plain text", "gzip", kPage, std::nullopt},
        {"unknown coding on plain text", "br", kPage, std::nullopt},
        // The first block after the 10-byte gzip header claims the reserved block type.
        {"corrupt gzip", "gzip", gzip.substr(0, 10) + "\xFF" + gzip.substr(11), std::nullopt},
        {"gzip label on an empty body", "gzip", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpTestServer server;
        server.SetAnswer(Ok(c.body, "Content-Encoding: " + c.encoding + "\r\n"));
        std::string body;
        EXPECT_EQ(Download(server.Url("/"), body), c.page.has_value());
        EXPECT_EQ(body, c.page.value_or(""));
    }
}

TEST(DownloadPage, TruncatedGzipGivesTheDecodedBeginning)
{
    std::string page;
    for (int i = 0; page.size() < 200000; ++i)
        page += "<a href=\"http://example.com/" + std::to_string(i * 7919 % 100003) + "\">link</a>\n";
    const std::string gzip = Compress(page, 31);
    HttpTestServer server;
    // The server promises the whole body but closes the connection after half of it.
    server.SetAnswer("HTTP/1.0 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + std::to_string(gzip.size()) +
                     "\r\n\r\n" + gzip.substr(0, gzip.size() / 2));
    std::string body;
    EXPECT_TRUE(Download(server.Url("/"), body));
    EXPECT_GT(body.size(), 0u);
    EXPECT_LT(body.size(), page.size());
    EXPECT_EQ(body, page.substr(0, body.size()));
}

TEST(DownloadPage, GzipBombFails)
{
    const std::string bomb = Compress(std::string(limits::kPageMaxBytes + 1, '\0'), 31);
    HttpTestServer server;
    server.SetAnswer(Ok(bomb, "Content-Encoding: gzip\r\n"));
    std::string body;
    EXPECT_FALSE(Download(server.Url("/"), body));
    EXPECT_TRUE(body.empty());
}

TEST(DownloadPage, BodyThatStallsKeepsWhatArrived)
{
    const TimeLimitsForTest limits(300ms);
    HttpTestServer server;
    server.SetHandler([](HttpTestConnection& connection) {
        connection.Send("HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n<html>the beginning");
        connection.WaitForClientToClose();
    });
    std::string body;
    EXPECT_TRUE(Download(server.Url("/"), body));
    EXPECT_EQ(body, "<html>the beginning");
}

TEST(DownloadPage, LimitsGiveThePageUp)
{
    HttpTestServer server;
    server.SetHandler([](HttpTestConnection& connection) {
        connection.Send("HTTP/1.0 200 OK\r\n\r\n");
        connection.SendForever("<a href=\"http://example.com/\">endless</a>\n");
    });
    struct Case {
        const char* name;
        PageDownloadLimits limits;
    };
    const Case cases[] = {
        {"endless body beyond the size limit", {.maxRedirectExchanges = 10, .total = 1h, .maxBytes = 1 << 20}},
        {"endless body beyond the time limit", {.maxRedirectExchanges = 10, .total = 200ms, .maxBytes = size_t{1} << 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string body = "old";
        EXPECT_FALSE(DownloadPageWithin(server.Url("/"), body, nullptr, c.limits));
        EXPECT_TRUE(body.empty());
    }

    // The size limit holds for the decoded page too.
    HttpTestServer coded;
    coded.SetAnswer(Ok(Compress(std::string(4096, 'x'), 31), "Content-Encoding: gzip\r\n"));
    std::string body;
    EXPECT_TRUE(DownloadPageWithin(coded.Url("/"), body, nullptr, {.maxRedirectExchanges = 0, .total = 1h, .maxBytes = 4096}));
    EXPECT_FALSE(DownloadPageWithin(coded.Url("/"), body, nullptr, {.maxRedirectExchanges = 0, .total = 1h, .maxBytes = 4095}));
}

TEST(DownloadPage, TheTimeLimitCoversEveryRedirectTheClientFollows)
{
    // Each answer of the chain comes 300 ms late: well inside the client's limits for one
    // exchange, but a chain of them must still end with the whole download's limit.
    constexpr auto kDelay = 300ms;
    constexpr auto kTotal = 1000ms;
    HttpTestServer server;
    const std::string base = server.Url("/r");
    server.SetHandler([base, kDelay](HttpTestConnection& connection) {  // a copy: handlers may outlive this scope
        std::this_thread::sleep_for(kDelay);
        const int step = std::stoi(connection.Request().Target().substr(2));
        connection.Send(Redirect(base + std::to_string(step + 1)));
    });
    std::string body = "old";
    EXPECT_FALSE(DownloadPageWithin(server.Url("/r0"), body, nullptr,
                                    {.maxRedirectExchanges = 10, .total = kTotal, .maxBytes = 1 << 20}));
    EXPECT_TRUE(body.empty());
    // Every answer takes at least the delay, so about kTotal / kDelay requests fit into the
    // limit; without one limit for the whole chain all 11 are made. The margin of two absorbs a
    // slow machine (sanitizers, load) without letting the whole chain through.
    EXPECT_LE(server.Requests().size(), static_cast<size_t>(kTotal / kDelay) + 3);
}

TEST(DownloadPage, CancelEndsTheDownload)
{
    HttpTestServer server;
    std::promise<void> requested;
    server.SetHandler([&](HttpTestConnection& connection) {
        connection.Send("HTTP/1.0 200 OK\r\n\r\n<html>");
        requested.set_value();
        connection.WaitForClientToClose();
    });
    CancelFlag cancel;
    auto download = std::async(std::launch::async, [&] {
        std::string body = "old";
        const bool ok = CCheckUrl::DownloadPage(server.Url("/"), body, &cancel);
        return std::make_pair(ok, body);
    });
    requested.get_future().wait();
    cancel.Raise();
    const auto [ok, body] = download.get();
    EXPECT_FALSE(ok);
    EXPECT_TRUE(body.empty());
}

}  // namespace
}  // namespace zarvel
