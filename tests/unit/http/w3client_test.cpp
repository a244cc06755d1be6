// Label: threaded
// The HTTP client against in-process fake servers: the request on the wire, the service
// rules, redirects, headers, the body window, time limits, cancelling and HTTPS.

#include "http/w3client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "support/http_test_server.h"
#include "support/tls_test_cert.h"

namespace zarvel {
namespace {

using namespace std::chrono_literals;
using testing::HttpTestConnection;
using testing::HttpTestServer;

constexpr std::string_view kAgent = "Mozilla/4.0 (compatible; )";
constexpr std::string_view kOk = "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n";

// Keeps the failure texts that the client hands to its report hook.
class RecordingClient : public W3Client {
public:
    using W3Client::W3Client;
    std::vector<std::string> failures;

protected:
    void ReportFailure(const W3FailureReport& report) noexcept override { failures.emplace_back(report.text); }
};

// Time limits for one test; the defaults come back at its end.
class TimeLimitsForTest {
public:
    explicit TimeLimitsForTest(std::chrono::milliseconds each) { W3Client::SetTestTimeLimits(W3TimeLimits{each, each, each}); }
    ~TimeLimitsForTest() { W3Client::SetTestTimeLimits(std::nullopt); }
};

// Connects to `url` and sends the GET for its path.
bool Fetch(W3Client& client, const std::string& url, std::string_view path, std::uint32_t flags = 0)
{
    return client.Connect(url, std::nullopt, std::nullopt, kAgent) && client.Request(path, std::nullopt, flags);
}

std::string ReadWholeBody(W3Client& client, size_t pieceSize)
{
    std::string body;
    std::string buffer(pieceSize, '\0');
    while (const size_t count = client.ReadBody(buffer.data(), buffer.size()))
        body.append(buffer, 0, count);
    return body;
}

std::string RawHeaders(W3Client& client)
{
    std::string buffer(8192, '\0');
    size_t size = buffer.size();
    buffer.resize(client.QueryRawHeaders(buffer.data(), size));
    return buffer;
}

TEST(W3ClientWire, SendsOneGetWithTheAgentAndOneAccept)
{
    HttpTestServer server;
    W3Client client;
    ASSERT_TRUE(Fetch(client, server.Url("/a/b.html?x=1"), "/a/b.html?x=1", INTERNET_FLAG_NO_AUTO_REDIRECT));
    client.CloseHandles();

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.RequestLine(), "GET /a/b.html?x=1 HTTP/1.0");
    EXPECT_EQ(request.HeaderValues("User-Agent"), std::vector<std::string>{std::string(kAgent)});
    EXPECT_EQ(request.HeaderValues("Accept"), std::vector<std::string>{"*/*"});
    EXPECT_EQ(request.Header("Host"), "127.0.0.1:" + std::to_string(server.Port()));
    for (const char* absent : {"Accept-Encoding", "Referer", "Cookie", "Authorization", "Connection"})
        EXPECT_FALSE(request.Header(absent)) << absent;
}

TEST(W3ClientWire, SendsTheReferrerOnlyWhenOneIsGiven)
{
    HttpTestServer server;
    W3Client client;
    ASSERT_TRUE(client.Connect(server.Url(), std::nullopt, std::nullopt, kAgent));
    ASSERT_TRUE(client.Request("/", "http://from.example/page", 0));
    client.CloseHandles();
    EXPECT_EQ(server.Requests().at(0).Header("Referer"), "http://from.example/page");
}

TEST(W3ClientWire, RequestTargetKeepsThePathAndEscapesWhatCannotGoOnTheWire)
{
    struct Case {
        const char* path;
        const char* target;
    };
    const Case cases[] = {
        {"/a/../b/./c", "/a/../b/./c"},       // dot segments are sent as written
        {"/x%20y?q=a%2Fb", "/x%20y?q=a%2Fb"},  // escapes stay as they are
        {"/a b\tc", "/a%20b%09c"},
        {"/\xE4\xB8\xAD", "/%E4%B8%AD"},
        {"/page#part", "/page"},               // the fragment never goes out
        {"?only=query", "/?only=query"},
    };
    HttpTestServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        W3Client client;
        ASSERT_TRUE(Fetch(client, server.Url(), c.path));
        client.CloseHandles();
        EXPECT_EQ(server.Requests().back().Target(), c.target);
    }
}

TEST(W3ClientConnect, ChoosesTheServiceFromTheSchemeAndStoresThePort)
{
    struct Case {
        const char* url;
        bool connects;
        ServiceKind service;
        int port;
        const char* path;
    };
    const Case cases[] = {
        {"http://host/p", true, ServiceKind::HTTP, 80, "/p"},
        {"HTTP://host", true, ServiceKind::HTTP, 80, "/"},
        {"https://host:8443/x?y", true, ServiceKind::HTTPS, 8443, "/x?y"},
        {"HTTPS://host/", true, ServiceKind::HTTPS, 443, "/"},
        {"httpx://host/", true, ServiceKind::HTTP, 80, "/"},
        {"ftp://host/f", true, ServiceKind::FTP, 21, "/f"},
        {"ftps://host/f", true, ServiceKind::FTP, 80, "/f"},  // only "ftp" itself defaults to 21
        {"host:81/x", true, ServiceKind::HTTP, 81, "/x"},  // no scheme: http
        {"http://host:0/", true, ServiceKind::HTTP, 80, "/"},
        {"gopher://host/", false, ServiceKind::HTTP, 0, ""},
        {"file:///etc/passwd", false, ServiceKind::HTTP, 0, ""},
        {"htp://host/", false, ServiceKind::HTTP, 0, ""},
        {"http:///nohost", false, ServiceKind::HTTP, 0, ""},
        {"http://bad host/", false, ServiceKind::HTTP, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        RecordingClient client;
        EXPECT_EQ(client.Connect(c.url, std::nullopt, std::nullopt, kAgent), c.connects);
        EXPECT_EQ(client.IsConnected(), c.connects);
        if (c.connects) {
            EXPECT_EQ(client.Service(), c.service);
            EXPECT_EQ(client.Port(), c.port);
            EXPECT_EQ(client.Host(), "host");
            EXPECT_EQ(client.Path(), c.path);
            EXPECT_TRUE(client.failures.empty());
        } else {
            EXPECT_EQ(client.failures, std::vector<std::string>{"connect failed..."});
        }
        client.CloseHandles();
        EXPECT_FALSE(client.IsConnected());
    }
}

TEST(W3ClientConnect, FtpConnectsButTakesNoRequest)
{
    RecordingClient client;
    ASSERT_TRUE(client.Connect("ftp://127.0.0.1/pub/file", std::nullopt, std::nullopt, kAgent));
    EXPECT_FALSE(client.Request("/pub/file", std::nullopt, 0));
    EXPECT_EQ(client.failures, std::vector<std::string>{"request failed..."});
    EXPECT_TRUE(client.IsConnected());
    EXPECT_FALSE(client.HasRequest());
}

TEST(W3ClientConnect, CredentialsFromTheUrlOrHandedGoToTheServer)
{
    struct Case {
        const char* name;
        const char* userInfo;
        std::optional<std::string_view> user;
        std::optional<std::string_view> password;
        std::optional<std::string> authorization;
        const char* storedUser;
    };
    const Case cases[] = {
        {"from the URL", "U:P@", std::nullopt, std::nullopt, "Basic VTpQ", "U"},
        {"handed ones win", "U:P@", "me", "secret", "Basic bWU6c2VjcmV0", "me"},
        {"handed password only", "U:P@", std::nullopt, "pw", "Basic VTpwdw==", "U"},
        {"none", "", std::nullopt, std::nullopt, std::nullopt, ""},
    };
    HttpTestServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        W3Client client;
        const std::string url = "http://" + std::string(c.userInfo) + "127.0.0.1:" + std::to_string(server.Port()) + "/";
        ASSERT_TRUE(client.Connect(url, c.user, c.password, kAgent));
        EXPECT_EQ(client.User(), c.storedUser);
        ASSERT_TRUE(client.Request("/", std::nullopt, 0));
        client.CloseHandles();
        EXPECT_EQ(server.Requests().back().Header("Authorization"), c.authorization);
    }
}

TEST(W3ClientConnect, ClosedClientConnectsAgainAndIdleCloseDoesNothing)
{
    HttpTestServer server;
    W3Client client;
    client.CloseHandles();
    EXPECT_FALSE(client.IsConnected());
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(Fetch(client, server.Url("/again"), "/again"));
        EXPECT_EQ(client.QueryStatusCode(), 200);
        client.CloseHandles();
        EXPECT_FALSE(client.IsConnected());
        EXPECT_FALSE(client.HasRequest());
    }
    EXPECT_EQ(server.ConnectionCount(), 2u);
}

TEST(W3ClientFailures, EachOperationOutOfOrderFailsWithItsText)
{
    RecordingClient client;
    EXPECT_FALSE(client.Request("/", std::nullopt, 0));
    EXPECT_EQ(client.QueryStatusCode(), 404);
    EXPECT_FALSE(client.QueryHeader(HTTP_QUERY_LOCATION));
    char buffer[16] = "untouched";
    size_t size = sizeof buffer;
    EXPECT_EQ(client.QueryRawHeaders(buffer, size), 0u);
    EXPECT_STREQ(buffer, "untouched");
    EXPECT_EQ(client.ReadBody(buffer, sizeof buffer), 0u);
    EXPECT_EQ(client.failures, (std::vector<std::string>{"handle not opened...", "query status code failed...",
                                                          "query Respose Head failed...", "connection failed..."}));
}

// A server that accepts at once and then says nothing costs the header limit, counted from the
// connection, not the connect limit on top of it.
TEST(W3ClientFailures, TheHeaderLimitRunsFromTheConnection)
{
    W3Client::SetTestTimeLimits(W3TimeLimits{std::chrono::minutes(10), 200ms, 200ms});
    HttpTestServer server;
    server.SetHandler([](HttpTestConnection& connection) { connection.WaitForClientToClose(); });
    auto request = std::async(std::launch::async, [&] {
        RecordingClient client;
        return client.Connect(server.Url(), std::nullopt, std::nullopt, kAgent) &&
               client.Request("/", std::nullopt, INTERNET_FLAG_NO_AUTO_REDIRECT);
    });
    // A hang check, not a time claim: with the connect limit counted in, this would take minutes.
    const bool ended = request.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
    W3Client::SetTestTimeLimits(std::nullopt);
    ASSERT_TRUE(ended);
    EXPECT_FALSE(request.get());
}

TEST(W3ClientFailures, NoAnswerMakesTheRequestFail)
{
    const TimeLimitsForTest limits(300ms);
    struct Case {
        const char* name;
        std::function<void(HttpTestConnection&)> handler;
    };
    const Case cases[] = {
        {"closes without a byte", [](HttpTestConnection&) {}},
        {"never answers", [](HttpTestConnection& connection) { connection.WaitForClientToClose(); }},
        {"headers never end", [](HttpTestConnection& connection) {
             connection.Send("HTTP/1.0 200 OK\r\nServer: slow\r\n");
             connection.WaitForClientToClose();
         }},
        {"only an interim answer", [](HttpTestConnection& connection) {
             connection.Send("HTTP/1.1 100 Continue\r\n\r\n");
             connection.WaitForClientToClose();
         }},
    };
    HttpTestServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.SetHandler(c.handler);
        RecordingClient client;
        ASSERT_TRUE(client.Connect(server.Url(), std::nullopt, std::nullopt, kAgent));
        EXPECT_FALSE(client.Request("/", std::nullopt, INTERNET_FLAG_NO_AUTO_REDIRECT));
        EXPECT_EQ(client.failures, std::vector<std::string>{"request failed..."});
        EXPECT_FALSE(client.HasRequest());
        EXPECT_TRUE(client.IsConnected());
    }
}

TEST(W3ClientFailures, HeadersWithoutEndMakeTheRequestFail)
{
    // With limits of an hour, only the bound on header bytes can end these requests.
    const TimeLimitsForTest limits(1h);
    struct Case {
        const char* name;
        std::string first;
        std::string repeated;
    };
    const Case cases[] = {
        {"endless header lines", "HTTP/1.0 200 OK\r\n", "X-Pad: " + std::string(200, 'p') + "\r\n"},
        {"endless interim answers", "", "HTTP/1.1 100 Continue\r\n\r\n"},
    };
    HttpTestServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.SetHandler([first = c.first, repeated = c.repeated](HttpTestConnection& connection) {
            std::string many;
            while (many.size() < 64 * 1024)
                many += repeated;
            if (connection.Send(first))
                connection.SendForever(many);
        });
        RecordingClient client;
        EXPECT_FALSE(Fetch(client, server.Url(), "/"));
        EXPECT_EQ(client.failures, std::vector<std::string>{"request failed..."});
    }
}

TEST(W3ClientFailures, RefusedConnectionMakesTheRequestFail)
{
    std::string url;
    {
        HttpTestServer gone;
        url = gone.Url("/");
    }
    RecordingClient client;
    ASSERT_TRUE(client.Connect(url, std::nullopt, std::nullopt, kAgent));
    EXPECT_FALSE(client.Request("/", std::nullopt, 0));
    EXPECT_EQ(client.failures, std::vector<std::string>{"request failed..."});
}

TEST(W3ClientHeaders, StatusAndRawHeadersOfTheAnswer)
{
    struct Case {
        const char* name;
        std::string answer;
        int code;
        std::string raw;
    };
    const Case cases[] = {
        {"plain", "HTTP/1.1 302 Found\r\nLocation: /x\r\nServer: t\r\n\r\nbody", 302,
         "HTTP/1.1 302 Found\r\nLocation: /x\r\nServer: t\r\n"},
        {"bare line feeds", "HTTP/1.0 418 I'm a teapot\nX-A: 1\n\n", 418, "HTTP/1.0 418 I'm a teapot\r\nX-A: 1\r\n"},
        {"interim answer first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nLocation: /n\r\n\r\n", 201,
         "HTTP/1.1 201 Created\r\nLocation: /n\r\n"},
        {"no blank line before the end", "HTTP/1.0 204 No Content\r\nX-B: 2\r\n", 204,
         "HTTP/1.0 204 No Content\r\nX-B: 2\r\n"},
        {"no status line", "hello, this is not HTTP\r\n\r\n", 404, ""},
        {"unreadable code", "HTTP/1.0 abc Odd\r\n\r\n", 404, ""},
    };
    HttpTestServer server;
    for (const bool inPieces : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (inPieces ? " in pieces" : ""));
            server.SetHandler([&c, inPieces](HttpTestConnection& connection) {
                if (inPieces)
                    connection.SendInPieces(c.answer, 7);
                else
                    connection.Send(c.answer);
            });
            W3Client client;
            ASSERT_TRUE(Fetch(client, server.Url(), "/", INTERNET_FLAG_NO_AUTO_REDIRECT));
            EXPECT_EQ(client.QueryStatusCode(), c.code);
            EXPECT_EQ(RawHeaders(client), c.raw);
        }
    }
}

TEST(W3ClientHeaders, RawHeadersFitOnlyIntoABufferOfTheirSize)
{
    const std::string raw = "HTTP/1.0 200 OK\r\nX-Pad: 0123456789\r\n";
    HttpTestServer server;
    server.SetAnswer(raw + "\r\n");
    W3Client client;
    ASSERT_TRUE(Fetch(client, server.Url(), "/"));

    std::string buffer(raw.size() + 4, '#');
    size_t size = raw.size() - 1;
    EXPECT_EQ(client.QueryRawHeaders(buffer.data(), size), 0u);
    EXPECT_EQ(size, raw.size());
    EXPECT_EQ(buffer, std::string(raw.size() + 4, '#'));

    size = raw.size();
    EXPECT_EQ(client.QueryRawHeaders(buffer.data(), size), raw.size());
    EXPECT_EQ(size, raw.size());
    EXPECT_EQ(buffer, raw + "####");  // no zero byte is written behind them
}

TEST(W3ClientHeaders, QueryHeaderFindsValuesOfTheFinalAnswer)
{
    const std::string value1023(1023, 'v');
    HttpTestServer server;
    server.SetAnswer("HTTP/1.0 200 OK\r\ncontent-ENCODING:   gzip  \r\nLocation: /next\r\nX-Long: " + value1023 +
                     "\r\nContent-Type: " + value1023 + "w\r\n\r\n");
    RecordingClient client;
    ASSERT_TRUE(Fetch(client, server.Url(), "/"));
    EXPECT_EQ(client.QueryHeader(HTTP_QUERY_CONTENT_ENCODING), "gzip");
    EXPECT_EQ(client.QueryHeader(HTTP_QUERY_LOCATION), "/next");
    EXPECT_EQ(client.QueryHeader(HTTP_QUERY_STATUS_CODE), "200");
    EXPECT_EQ(client.QueryHeader(HTTP_QUERY_STATUS_TEXT), "OK");
    EXPECT_TRUE(client.failures.empty());
    EXPECT_FALSE(client.QueryHeader(HTTP_QUERY_CONTENT_LENGTH));  // absent
    EXPECT_FALSE(client.QueryHeader(HTTP_QUERY_CONTENT_TYPE));    // 1024 bytes: too long
    EXPECT_EQ(client.failures.size(), 2u);
}

TEST(W3ClientRedirects, FollowedWithFlagsZeroAndHandedBackWithNoAutoRedirect)
{
    HttpTestServer target;
    target.SetAnswer("HTTP/1.0 200 OK\r\nX-Where: target\r\n\r\nfinal");
    HttpTestServer server;
    server.SetAnswers({
        {"/a/start", "HTTP/1.0 301 Moved\r\nLocation: next?q=1\r\n\r\nmoved"},
        {"/a/next?q=1", "HTTP/1.1 307 Temporary Redirect\r\nLocation: " + target.Url("/end") + "\r\nContent-Length: 0\r\n\r\n"},
    });

    W3Client follows;
    ASSERT_TRUE(Fetch(follows, server.Url("/a/start"), "/a/start", 0));
    EXPECT_EQ(follows.QueryStatusCode(), 200);
    EXPECT_EQ(follows.QueryHeader(HTTP_QUERY_CONTENT_TYPE), std::nullopt);
    EXPECT_EQ(RawHeaders(follows), "HTTP/1.0 200 OK\r\nX-Where: target\r\n");
    EXPECT_EQ(ReadWholeBody(follows, 100), "final");
    follows.CloseHandles();
    EXPECT_EQ(target.Requests().at(0).Target(), "/end");
    EXPECT_EQ(target.Requests().at(0).Header("User-Agent"), std::string(kAgent));

    W3Client stays;
    ASSERT_TRUE(Fetch(stays, server.Url("/a/start"), "/a/start", INTERNET_FLAG_NO_AUTO_REDIRECT));
    EXPECT_EQ(stays.QueryStatusCode(), 301);
    EXPECT_EQ(ReadWholeBody(stays, 100), "moved");
    stays.CloseHandles();
    EXPECT_EQ(target.Requests().size(), 1u);
}

TEST(W3ClientRedirects, AnswersThatAreNotFollowed)
{
    struct Case {
        const char* name;
        std::string answer;
        int code;
    };
    const Case cases[] = {
        {"without Location", "HTTP/1.0 302 Found\r\n\r\n", 302},
        {"to another scheme", "HTTP/1.0 302 Found\r\nLocation: ftp://127.0.0.1/f\r\n\r\n", 302},
        {"300 is no redirect", "HTTP/1.0 300 Multiple Choices\r\nLocation: /x\r\n\r\n", 300},
        {"304 is no redirect", "HTTP/1.0 304 Not Modified\r\nLocation: /x\r\n\r\n", 304},
        {"a loop ends after the limit", "HTTP/1.0 302 Found\r\nLocation: /loop\r\n\r\n", 302},
    };
    HttpTestServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.SetAnswer(c.answer);
        const size_t before = server.Requests().size();
        W3Client client;
        ASSERT_TRUE(Fetch(client, server.Url("/loop"), "/loop", 0));
        EXPECT_EQ(client.QueryStatusCode(), c.code);
        client.CloseHandles();
        const size_t sent = server.Requests().size() - before;
        EXPECT_EQ(sent, c.code == 302 && std::string(c.name).starts_with("a loop")
                            ? static_cast<size_t>(limits::kHttpMaxRedirects) + 1
                            : 1u);
    }
}

TEST(W3ClientRedirects, CredentialsStayWithTheirServer)
{
    HttpTestServer other;
    HttpTestServer server;
    server.SetAnswers({{"/", "HTTP/1.0 302 Found\r\nLocation: /same\r\n\r\n"},
                       {"/same", "HTTP/1.0 302 Found\r\nLocation: " + other.Url("/other") + "\r\n\r\n"}});
    W3Client client;
    const std::string url = "http://U:P@127.0.0.1:" + std::to_string(server.Port()) + "/";
    ASSERT_TRUE(Fetch(client, url, "/", 0));
    EXPECT_EQ(client.QueryStatusCode(), 200);
    client.CloseHandles();
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Header("Authorization"), "Basic VTpQ");
    EXPECT_EQ(requests[1].Header("Authorization"), "Basic VTpQ");
    EXPECT_FALSE(other.Requests().at(0).Header("Authorization"));
}

TEST(W3ClientBody, ReadsTheWholeBodyInPiecesThenKeepsReturningZero)
{
    std::string body;
    for (int i = 0; body.size() < 300000; ++i)
        body += std::to_string(i) + ",";
    struct Case {
        const char* name;
        bool contentLength;
        bool inPieces;
        size_t readSize;
    };
    const Case cases[] = {
        {"until close", false, false, 8191},
        {"with length", true, false, 8191},
        {"small reads of small pieces", false, true, 3},
    };
    HttpTestServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string sent = c.inPieces ? body.substr(0, 5000) : body;
        const std::string head = std::string("HTTP/1.0 200 OK\r\n") +
                                 (c.contentLength ? "Content-Length: " + std::to_string(sent.size()) + "\r\n" : "") + "\r\n";
        server.SetHandler([head, sent, inPieces = c.inPieces](HttpTestConnection& connection) {
            connection.Send(head);
            if (inPieces)
                connection.SendInPieces(sent, 11, 50);
            else
                connection.Send(sent);
        });
        RecordingClient client;
        ASSERT_TRUE(Fetch(client, server.Url(), "/"));
        EXPECT_EQ(ReadWholeBody(client, c.readSize), sent);
        char byte = 0;
        EXPECT_EQ(client.ReadBody(&byte, 1), 0u);
        EXPECT_TRUE(client.failures.empty());
        EXPECT_TRUE(client.HasRequest());
    }
}

TEST(W3ClientBody, ABodyCutShortGivesWhatCameThenFails)
{
    HttpTestServer server;
    server.SetAnswer("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nonly this");
    RecordingClient client;
    ASSERT_TRUE(Fetch(client, server.Url(), "/"));
    EXPECT_EQ(ReadWholeBody(client, 64), "only this");
    EXPECT_EQ(client.failures, std::vector<std::string>{"response failed..."});
    EXPECT_FALSE(client.HasRequest());
    char byte = 0;
    EXPECT_EQ(client.ReadBody(&byte, 1), 0u);
    EXPECT_EQ(client.failures.back(), "connection failed...");
}

TEST(W3ClientBody, AnEndlessBodyIsNotDownloadedByTheRequest)
{
    HttpTestServer server;
    server.SetHandler([](HttpTestConnection& connection) {
        connection.Send("HTTP/1.0 200 OK\r\n\r\n");
        connection.SendForever(std::string(16384, 'x'));
    });
    W3Client client;
    ASSERT_TRUE(Fetch(client, server.Url(), "/", INTERNET_FLAG_NO_AUTO_REDIRECT));
    EXPECT_EQ(client.QueryStatusCode(), 200);
    EXPECT_LT(client.ReceivedBodyBytes(), 64u * 1024);

    // Reading takes a small window at a time, however fast the server sends.
    std::string buffer(1 << 20, '\0');
    size_t read = 0;
    for (int i = 0; i < 20; ++i) {
        const size_t count = client.ReadBody(buffer.data(), buffer.size());
        ASSERT_GT(count, 0u);
        read += count;
        EXPECT_LE(client.ReceivedBodyBytes(), read + 128 * 1024);
    }
    client.CloseHandles();
    server.WaitUntilIdle();  // the endless sender ends once the client has gone
}

TEST(W3ClientBody, HeadersWithoutABodyYetEndTheRequestAndTheStallLimitEndsReading)
{
    const TimeLimitsForTest limits(300ms);
    HttpTestServer server;
    server.SetHandler([](HttpTestConnection& connection) {
        connection.Send("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\n");
        connection.WaitForClientToClose();
    });
    RecordingClient client;
    ASSERT_TRUE(Fetch(client, server.Url(), "/"));
    EXPECT_EQ(client.QueryStatusCode(), 200);
    char buffer[8];
    EXPECT_EQ(client.ReadBody(buffer, sizeof buffer), 0u);
    EXPECT_EQ(client.failures, std::vector<std::string>{"response failed..."});
}

TEST(W3ClientCancel, RaisedFlagEndsABlockedRequestAndRead)
{
    // Limits far beyond the test's time-out: only the flag can end these calls.
    const TimeLimitsForTest limits(1h);
    CancelFlag requestCancel;
    CancelFlag readCancel;
    HttpTestServer server;

    server.SetHandler([&requestCancel](HttpTestConnection& connection) {
        requestCancel.Raise();
        connection.WaitForClientToClose();
    });
    W3Client blockedInRequest(&requestCancel);
    EXPECT_FALSE(Fetch(blockedInRequest, server.Url(), "/"));

    std::promise<void> reading;
    std::shared_future<void> readingStarted = reading.get_future().share();
    server.SetHandler([&readCancel, readingStarted](HttpTestConnection& connection) {
        connection.Send("HTTP/1.0 200 OK\r\n\r\n");
        readingStarted.wait();
        readCancel.Raise();
        connection.WaitForClientToClose();
    });
    W3Client blockedInRead(&readCancel);
    ASSERT_TRUE(Fetch(blockedInRead, server.Url(), "/"));
    reading.set_value();
    char buffer[8];
    EXPECT_EQ(blockedInRead.ReadBody(buffer, sizeof buffer), 0u);
    EXPECT_FALSE(blockedInRead.HasRequest());
}

class W3ClientHttps : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_certificates = testing::MakeTlsTestCertificates(); }
    void TearDown() override { W3Client::SetTestTrustedCaPem({}); }

    static inline testing::TlsTestCertificates s_certificates;
};

TEST_F(W3ClientHttps, TrustedCertificateGivesTheAnswer)
{
    HttpTestServer server(s_certificates);
    server.SetAnswer("HTTP/1.0 302 Found\r\nLocation: /x\r\n\r\n");
    W3Client::SetTestTrustedCaPem(s_certificates.caCertificatePem);
    const std::string port = std::to_string(server.Port());
    for (const std::string& url : {"https://127.0.0.1:" + port + "/s", "HTTPS://localhost:" + port + "/s"}) {
        SCOPED_TRACE(url);
        W3Client client;
        ASSERT_TRUE(Fetch(client, url, "/s", INTERNET_FLAG_NO_AUTO_REDIRECT));
        EXPECT_EQ(client.Service(), ServiceKind::HTTPS);
        EXPECT_EQ(client.QueryStatusCode(), 302);
    }
    EXPECT_EQ(server.Requests().at(0).RequestLine(), "GET /s HTTP/1.0");
}

TEST_F(W3ClientHttps, UntrustedCertificateOrPlainHttpToATlsServerFails)
{
    HttpTestServer server(s_certificates);
    const std::string port = std::to_string(server.Port());
    for (const std::string& url : {"https://127.0.0.1:" + port + "/", "http://127.0.0.1:" + port + "/"}) {
        SCOPED_TRACE(url);
        RecordingClient client;
        EXPECT_FALSE(Fetch(client, url, "/"));
        EXPECT_EQ(client.failures, std::vector<std::string>{"request failed..."});
    }
    EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
}  // namespace zarvel
