// Label: threaded
// The HTTP status probe against in-process fake servers, and the reason phrases.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "probe/check_url.h"
#include "probe/host_probe_settings.h"
#include "http/w3client.h"
#include "support/http_test_server.h"
#include "support/tls_test_cert.h"

namespace zarvel {
namespace {

using namespace std::chrono_literals;
using testing::HttpTestConnection;
using testing::HttpTestServer;

// Time limits for one test; the defaults come back at its end.
class TimeLimitsForTest {
public:
    explicit TimeLimitsForTest(std::chrono::milliseconds each) { W3Client::SetTestTimeLimits(W3TimeLimits{each, each, each}); }
    ~TimeLimitsForTest() { W3Client::SetTestTimeLimits(std::nullopt); }
};

int Probe(const std::optional<std::string_view>& url, std::string& redirect, const CancelFlag* cancel = nullptr)
{
    const CCheckUrl check(cancel);
    return check.ProbeStatus(url, redirect);
}

// A 302 answer whose status line and header lines (each with its CR LF, without the blank
// line) take exactly `size` bytes, its Location line last.
std::string RedirectWithHeaderSize(size_t size)
{
    const std::string status = "HTTP/1.0 302 Found\r\n";
    const std::string location = "Location: /far\r\n";
    const std::string padName = "X-Pad: ";
    const size_t padLength = size - status.size() - location.size() - padName.size() - 2;
    return status + padName + std::string(padLength, 'p') + "\r\n" + location + "\r\n";
}

TEST(ProbeStatus, CodesAndRedirectTargets)
{
    struct Case {
        const char* name;
        std::string answer;
        int code;
        std::string redirect;  // "@/" stands for the server's own "http://127.0.0.1:PORT/"
    };
    const Case cases[] = {
        {"302 to a root path", "HTTP/1.1 302 Found\r\nLocation: /x\r\n\r\n", 302, "@/x"},
        {"302 to a relative path", "HTTP/1.1 302 Found\r\nLocation: y.html\r\n\r\n", 302, "@/a/y.html"},
        {"301 to an absolute URL", "HTTP/1.1 301 Moved Permanently\r\nLocation: http://other.example/z?q=1\r\n\r\n", 301,
         "http://other.example/z?q=1"},
        {"303", "HTTP/1.1 303 See Other\r\nLocation: ../up\r\n\r\n", 303, "@/up"},
        {"307", "HTTP/1.1 307 Temporary Redirect\r\nServer: t\r\nLocation: /t\r\nX-After: 1\r\n\r\n", 307, "@/t"},
        {"201 with Location", "HTTP/1.1 201 Created\r\nLocation: /new/1\r\n\r\n", 201, "@/new/1"},
        {"300 with Location", "HTTP/1.1 300 Multiple Choices\r\nLocation: /x\r\n\r\n", 300, ""},
        {"304 with Location", "HTTP/1.1 304 Not Modified\r\nLocation: /x\r\n\r\n", 304, ""},
        {"305 with Location", "HTTP/1.1 305 Use Proxy\r\nLocation: /x\r\n\r\n", 305, ""},
        {"308", "HTTP/1.1 308 Permanent Redirect\r\nLocation: ../p?q=1\r\n\r\n", 308, "@/p?q=1"},
        {"200 with Location", "HTTP/1.1 200 OK\r\nLocation: /x\r\n\r\nbody", 200, ""},
        // A scheme-relative target names another server: the request's scheme, then the
        // Location's host, port and path. Other forms keep the table's rule ("/x//y" above).
        {"302 scheme-relative", "HTTP/1.1 302 Found\r\nLocation: //other.example/p?q=1\r\n\r\n", 302,
         "http://other.example/p?q=1"},
        {"301 scheme-relative, host only", "HTTP/1.1 301 Moved\r\nLocation: //other.example\r\n\r\n", 301,
         "http://other.example"},
        {"307 scheme-relative with a port", "HTTP/1.1 307 Moved\r\nLocation: //Other.example:8080/a/../b\r\n\r\n",
         307, "http://Other.example:8080/b"},
        {"302 to a root path with a double slash", "HTTP/1.1 302 Found\r\nLocation: /x//y\r\n\r\n", 302, "@/x//y"},
        {"Content-Location first", "HTTP/1.1 302 Found\r\nContent-Location: /c\r\nLocation: /l\r\n\r\n", 302, "@/c"},
        {"lower-case location", "HTTP/1.1 302 Found\r\nlocation: /x\r\n\r\n", 302, ""},
        {"no blank after the colon", "HTTP/1.1 302 Found\r\nLocation:/x\r\n\r\n", 302, ""},
        {"no Location", "HTTP/1.1 302 Found\r\nServer: t\r\n\r\n", 302, ""},
        {"empty Location", "HTTP/1.1 302 Found\r\nLocation: \r\n\r\n", 302, ""},
        {"control bytes in Location", "HTTP/1.1 302 Found\r\nLocation: /x\x1B[2J\x07y\x7F\r\n\r\n", 302,
         "@/x%1B[2J%07y%7F"},
        {"bare line feeds", "HTTP/1.0 302 Found\nLocation: /lf\n\n", 302, "@/lf"},
        {"418", "HTTP/1.1 418 I'm a teapot\r\n\r\n", 418, ""},
        {"404", "HTTP/1.1 404 Not Found\r\n\r\n", 404, ""},
        {"no status line", "<html>hello</html>", 404, ""},
        {"unreadable status line", "HTTP/1.1 abc Found\r\nLocation: /x\r\n\r\n", 404, ""},
        {"headers of 4095 bytes", RedirectWithHeaderSize(4095), 302, "@/far"},
        {"headers of 4096 bytes", RedirectWithHeaderSize(4096), 302, ""},
    };
    HttpTestServer server;
    const std::string root = server.Url("/");
    for (const bool inPieces : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (inPieces ? " (in pieces)" : ""));
            server.SetHandler([&c, inPieces](HttpTestConnection& connection) {
                if (inPieces)
                    connection.SendInPieces(c.answer, 3, 9);
                else
                    connection.Send(c.answer);
            });
            const size_t before = server.Requests().size();
            std::string redirect = "stale";
            EXPECT_EQ(Probe(server.Url("/a/b.html"), redirect), c.code);
            const std::string expected = c.redirect.starts_with("@/") ? root + c.redirect.substr(2) : c.redirect;
            EXPECT_EQ(redirect, expected);
            EXPECT_EQ(server.Requests().size(), before + 1);  // one GET, never a followed redirect
        }
    }
}

TEST(ProbeStatus, EvidenceHoldsTheWholeHeaderBlock)
{
    HttpTestServer server;
    const std::string longValue(6000, 'v');  // far beyond the 4 KiB the redirect search reads
    server.SetAnswer("HTTP/1.1 429 Too Many Requests\r\nX-Long: " + longValue + "\r\nRetry-After: 7\r\n\r\n");
    const CCheckUrl check;
    std::string redirect;
    StatusEvidence evidence;
    EXPECT_EQ(check.ProbeStatus(server.Url("/"), redirect, &evidence), 429);
    EXPECT_TRUE(evidence.rawHeaders.starts_with("HTTP/1.1 429 Too Many Requests\r\n"));
    EXPECT_NE(evidence.rawHeaders.find("\r\nRetry-After: 7\r\n"), std::string::npos);

    HttpTestServer silent;
    silent.SetHandler([](HttpTestConnection&) {});  // closes without a word
    evidence.rawHeaders = "stale";
    EXPECT_EQ(check.ProbeStatus(silent.Url("/"), redirect, &evidence), -1);
    EXPECT_TRUE(evidence.rawHeaders.empty());
}

TEST(ProbeStatus, EvidenceKeepsTheLocationAsWritten)
{
    HttpTestServer server;
    server.SetAnswers({{"/a/moved", "HTTP/1.1 301 Moved\r\nLocation: //Other.example/x/../y\x07\r\n\r\n"},
                       {"/a/relative", "HTTP/1.1 302 Found\r\nLocation: ../up\r\n\r\n"},
                       {"/a/ok", "HTTP/1.1 200 OK\r\nLocation: /ignored\r\n\r\n"}});
    const CCheckUrl check;
    const struct {
        const char* path;
        std::string redirect;
        const char* location;
    } cases[] = {
        {"/a/moved", "http://Other.example/y%07", "//Other.example/x/../y%07"},
        {"/a/relative", server.Url("/up"), "../up"},
        {"/a/ok", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string redirect;
        StatusEvidence evidence;
        evidence.location = "stale";
        (void)check.ProbeStatus(server.Url(c.path), redirect, &evidence);
        EXPECT_EQ(redirect, c.redirect);
        EXPECT_EQ(evidence.location, c.location);
    }
}

TEST(ProbeStatus, RequestsTheTrimmedUrl)
{
    HttpTestServer server;
    server.SetAnswer("HTTP/1.0 302 Found\r\nLocation: c.html\r\n\r\n");
    std::string redirect;
    EXPECT_EQ(Probe("   " + server.Url("/a/b.html?x=1") + "  ", redirect), 302);
    EXPECT_EQ(redirect, server.Url("/a/c.html"));
    EXPECT_EQ(server.Requests().back().Target(), "/a/b.html?x=1");

    // Only spaces are trimmed: a tab behind the URL stays part of its path.
    EXPECT_EQ(Probe(server.Url("/t") + "\t ", redirect), 302);
    EXPECT_EQ(server.Requests().back().Target(), "/t%09");
    // ... and a tab in front spoils the scheme.
    EXPECT_EQ(Probe("\t" + server.Url("/t"), redirect), -1);
    EXPECT_EQ(redirect, "");
}

TEST(ProbeStatus, UrlsThatAreNotProbedGiveMinusOne)
{
    HttpTestServer server;
    const std::string hostAndPort = "127.0.0.1:" + std::to_string(server.Port());
    struct Case {
        const char* name;
        std::optional<std::string> url;
    };
    const Case cases[] = {
        {"absent", std::nullopt},
        {"empty", ""},
        {"spaces only", "    "},
        {"gopher", "gopher://" + hostAndPort + "/"},
        {"mailto", "mailto://" + hostAndPort + "/"},
        {"ftp connects but takes no GET", "ftp://" + hostAndPort + "/file"},
        {"ftps", "ftps://" + hostAndPort + "/file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string redirect = "stale";
        EXPECT_EQ(Probe(c.url, redirect), -1);
        EXPECT_EQ(redirect, "");
    }
    EXPECT_EQ(server.ConnectionCount(), 0u);
}

TEST(ProbeStatus, SchemesThatAreProbedAsHttp)
{
    HttpTestServer server;
    server.SetAnswer("HTTP/1.0 204 No Content\r\n\r\n");
    const std::string hostAndPort = "127.0.0.1:" + std::to_string(server.Port());
    for (const std::string& url : {hostAndPort + "/plain", "HTTP://" + hostAndPort + "/upper", "httpx://" + hostAndPort + "/x"}) {
        SCOPED_TRACE(url);
        std::string redirect;
        EXPECT_EQ(Probe(url, redirect), 204);
    }
    EXPECT_EQ(server.ConnectionCount(), 3u);
}

TEST(ProbeStatus, SendsTheUrlsCredentials)
{
    HttpTestServer server;
    std::string redirect;
    EXPECT_EQ(Probe("http://U:P@127.0.0.1:" + std::to_string(server.Port()) + "/private", redirect), 200);
    const auto request = server.Requests().at(0);
    EXPECT_EQ(request.Target(), "/private");
    EXPECT_EQ(request.Header("Authorization"), "Basic VTpQ");
}

// The status probe and the host probe read the same host from every form of a link: a link
// that the status probe reaches never has a dead host.
TEST(ProbeStatus, NamesTheSameHostAsTheHostProbe)
{
    HttpTestServer server;
    const ScopedHostProbeSettings systemResolver(HostProbeSettings{});
    const std::string hostAndPort = "127.0.0.1:" + std::to_string(server.Port());
    for (const std::string& url : {"http://" + hostAndPort + "#top", "http://" + hostAndPort + "?x=1",
                                   "http://" + hostAndPort + "/a ", " http://u:p@" + hostAndPort + "/",
                                   hostAndPort + "/?next=http://other.example/"}) {
        SCOPED_TRACE(url);
        const CCheckUrl check;
        std::string redirect;
        EXPECT_EQ(check.ProbeStatus(url, redirect), 200);
        EXPECT_TRUE(check.ProbeHost(url));
    }
}

TEST(ProbeStatus, ReachesInternationalNamesByTheirAsciiForm)
{
    HttpTestServer server;
    // Full-width letters map to plain ones, so this name is "localhost" once converted.
    std::string redirect;
    EXPECT_EQ(Probe("http://ｌｏｃａｌｈｏｓｔ:" + std::to_string(server.Port()) + "/x", redirect), 200);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].Header("Host"), "localhost:" + std::to_string(server.Port()));
    EXPECT_EQ(Probe("http://b\xFC" "cher.example/", redirect), -1);
}

TEST(ProbeStatus, ServersThatGiveNoAnswer)
{
    const TimeLimitsForTest limits(300ms);
    std::string refusedUrl;
    {
        HttpTestServer gone;
        refusedUrl = gone.Url("/");
    }
    HttpTestServer silent;
    silent.SetHandler([](HttpTestConnection& connection) { connection.WaitForClientToClose(); });
    HttpTestServer hangsUp;
    hangsUp.SetHandler([](HttpTestConnection&) {});
    for (const std::string& url : {refusedUrl, silent.Url("/"), hangsUp.Url("/")}) {
        SCOPED_TRACE(url);
        std::string redirect = "stale";
        EXPECT_EQ(Probe(url, redirect), -1);
        EXPECT_EQ(redirect, "");
    }
}

TEST(ProbeStatus, ReturnsAfterTheHeadersWithoutReadingTheBody)
{
    // With limits of an hour, a probe that waited for these bodies would never return.
    const TimeLimitsForTest limits(1h);
    HttpTestServer endless;
    endless.SetHandler([](HttpTestConnection& connection) {
        connection.Send("HTTP/1.0 302 Found\r\nLocation: /next\r\n\r\n");
        connection.SendForever(std::string(65536, 'x'));
    });
    HttpTestServer stalls;
    stalls.SetHandler([](HttpTestConnection& connection) {
        connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\nfirst bytes");
        connection.WaitForClientToClose();
    });
    std::string redirect;
    EXPECT_EQ(Probe(endless.Url("/"), redirect), 302);
    EXPECT_EQ(redirect, endless.Url("/next"));
    EXPECT_EQ(Probe(stalls.Url("/"), redirect), 200);
    endless.WaitUntilIdle();  // the endless sender stops once the probe has hung up
}

TEST(ProbeStatus, CancelEndsAProbeThatWaitsForItsServer)
{
    const TimeLimitsForTest limits(1h);
    CancelFlag cancel;
    HttpTestServer server;
    server.SetHandler([&cancel](HttpTestConnection& connection) {
        cancel.Raise();
        connection.WaitForClientToClose();
    });
    std::string redirect;
    EXPECT_EQ(Probe(server.Url("/"), redirect, &cancel), -1);
}

TEST(ProbeStatus, Https)
{
    const testing::TlsTestCertificates certificates = testing::MakeTlsTestCertificates();
    HttpTestServer server(certificates);
    server.SetAnswer("HTTP/1.1 301 Moved Permanently\r\nLocation: /moved\r\n\r\n");
    std::string redirect;
    EXPECT_EQ(Probe(server.Url("/old"), redirect), -1);  // not signed by a trusted authority

    W3Client::SetTestTrustedCaPem(certificates.caCertificatePem);
    EXPECT_EQ(Probe(server.Url("/old"), redirect), 301);
    EXPECT_EQ(redirect, server.Url("/moved"));
    W3Client::SetTestTrustedCaPem({});
}

TEST(GetReasonPhrase, PhrasesOfTheTableAndNoneForOtherCodes)
{
    struct Case {
        int code;
        const char* phrase;
    };
    const Case cases[] = {
        {100, "Continue"},
        {101, "Switching Protocols"},
        {200, "OK"},
        {203, "Non-Authoritative Information"},
        {206, "Partial Content"},
        {302, "Found"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {404, "Not Found"},
        {407, "Proxy Authentication Required"},
        {414, "Request URI Too Long"},
        {416, "Requested Range Not Satisfiable"},
        {505, "HTTP Version Not Supported"},
        {102, ""},
        {306, ""},
        {402, ""},
        {415, ""},
        {417, ""},
        {418, ""},
        {506, ""},
        {0, ""},
        {-1, ""},
        {-404, ""},
        {2000, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(CCheckUrl::GetReasonPhrase(c.code), c.phrase);
    }
}

}  // namespace
}  // namespace zarvel
