// Label: threaded
// Each verdict shown by a real check of a loopback server: HTTP answers, connection and
// certificate failures, host findings from a fake registry, name server and resolver, and
// parked domains.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "probe/check_url.h"
#include "probe/check_url_probe.h"
#include "probe/host_probe_settings.h"
#include "verdict/parking_list.h"
#include "check/row_check.h"
#include "http/w3client.h"
#include "platform/text.h"
#include "support/dns_test_server.h"
#include "support/http_test_server.h"
#include "support/tls_test_cert.h"
#include "support/whois_test_server.h"

namespace zarvel {
namespace {

using namespace std::chrono_literals;
using testing::HttpTestConnection;
using testing::HttpTestServer;
using test::DnsTestServer;
using test::WhoisTestServer;

// Only numeric hosts resolve; the verdicts below come from the answers, not the host probe.
HostProbeSettings NumericOnlyResolver()
{
    HostProbeSettings settings;
    settings.systemResolver = [](const std::string& name) {
        // Whatever is not Resolved, a failure or a time-out included, comes back as NotFound with
        // no addresses, so the verdicts do not depend on how the machine's own resolver fails.
        return ResolveWithSystemResolver(name, 1s, nullptr).status == ResolveStatus::Resolved
                   ? ResolveWithSystemResolver(name, 1s, nullptr)
                   : ResolveResult{ResolveStatus::NotFound, {}};
    };
    return settings;
}

// Runs one row through the real probe and keeps only its verdict. A check that gives no cells is
// recorded as a test failure, and a default Verdict goes back so the caller's own expectations
// still run.
Verdict CheckUrl(const std::string& url)
{
    CCheckUrlProbe probe;
    const std::optional<RowStatusCells> cells = CheckOneRow(url, {}, probe, {});
    EXPECT_TRUE(cells.has_value());
    return cells ? cells->verdict : Verdict{};
}

// One row of the answer table. The kind must equal KindName's result in full, while detailPart
// only has to occur somewhere in the Detail.
struct AnswerCase {
    const char* name;
    std::string answer;  // raw bytes the server sends
    std::string path;
    const char* kind;
    VerdictClass verdictClass;
    const char* detailPart;  // the Detail must hold this
};

// Must stay above kAnswerCases: the lambda in that table reads it during static initialization,
// which runs in order of definition within a file.
const std::string kPad(300, 'x');

// The path matters for the redirects: "/deep/page.html" sent to "/" earns the ".home-page" suffix,
// while "/old" sent to "/new" stays a plain permanent redirect. Each look-alike row differs from a
// real piece of evidence in one respect, such as the header's name or the status code.
const AnswerCase kAnswerCases[] = {
    {"ok", "HTTP/1.0 200 OK\r\n\r\nhello", "/", "http.ok", VerdictClass::Ok, "OK 正常"},
    {"moved_permanently", "HTTP/1.0 301 Moved\r\nLocation: /new\r\n\r\n", "/old", "http.redirect-permanent",
     VerdictClass::Redirect, "Moved permanently 永久重定向"},
    {"temporary_to_the_home_page", "HTTP/1.0 302 Found\r\nLocation: /\r\n\r\n", "/deep/page.html",
     "http.redirect-temporary.home-page", VerdictClass::Redirect, "to the site's home page 至网站首页"},
    {"not_found", "HTTP/1.0 404 Not Found\r\n\r\n", "/", "http.client-error", VerdictClass::Broken,
     "Not found 页面不存在"},
    {"server_error", "HTTP/1.0 500 Oops\r\n\r\n", "/", "http.server-error", VerdictClass::Broken,
     "Server error 服务器错误"},
    {"unavailable_without_evidence", "HTTP/1.0 503 Busy\r\n\r\n", "/", "http.server-error", VerdictClass::Transient,
     "Server unavailable 服务器暂不可用"},
    {"cloudflare_ray", "HTTP/1.0 403 Forbidden\r\nCF-RAY: 8a1b2c3d4e5f-FRA\r\n\r\n", "/", "http.blocked",
     VerdictClass::Blocked, "(Cloudflare: cf-ray header)"},
    {"cloudflare_server_503", "HTTP/1.0 503 Busy\r\nServer: cloudflare\r\n\r\n", "/", "http.blocked",
     VerdictClass::Blocked, "Blocked by bot protection 被反爬虫防护拦截"},
    {"ddos_guard", "HTTP/1.0 403 Forbidden\r\nServer: ddos-guard\r\n\r\n", "/", "http.blocked",
     VerdictClass::Blocked, "DDoS-Guard"},
    {"challenge_page", "HTTP/1.0 403 Forbidden\r\n\r\n<html><head><title>Just a moment...</title>", "/",
     "http.blocked", VerdictClass::Blocked, "challenge page"},
    {"status_999", "HTTP/1.0 999 Request denied\r\n\r\n", "/", "http.blocked", VerdictClass::Blocked, "status 999"},
    {"rate_limited", "HTTP/1.0 429 Too Many\r\nRetry-After: 120\r\n\r\n", "/", "http.rate-limited",
     VerdictClass::Blocked, "Rate limited 请求过于频繁 (Retry-After 120)"},
    // Look-alikes of the evidence are not evidence.
    {"ray_header_of_another_name", "HTTP/1.0 403 Forbidden\r\nX-CF-RAY: 1\r\n\r\n", "/", "http.client-error",
     VerdictClass::Broken, "Client error"},
    {"server_merely_containing_the_name", "HTTP/1.0 403 Forbidden\r\nServer: notcloudflare\r\n\r\n", "/",
     "http.client-error", VerdictClass::Broken, "Client error"},
    {"ray_header_with_a_not_found", "HTTP/1.0 404 Not Found\r\nCF-RAY: 1\r\n\r\n", "/", "http.client-error",
     VerdictClass::Broken, "Not found"},
    {"ray_header_with_an_ok", "HTTP/1.0 200 OK\r\nCF-RAY: 1\r\n\r\n", "/", "http.ok", VerdictClass::Ok, "OK"},
    {"challenge_words_without_the_marker", "HTTP/1.0 403 Forbidden\r\n\r\n<p>Just a moment, please</p>", "/",
     "http.client-error", VerdictClass::Broken, "Client error"},
    {"not_http", "SSH-2.0-OpenSSH_9.2\r\n", "/", "http.not-http", VerdictClass::Broken,
     "Not an HTTP answer 非HTTP应答"},
    {"redirect_to_a_sales_page", "HTTP/1.0 302 Found\r\nLocation: https://www.sedo.com/search/?domain=x\r\n\r\n",
     "/", "parked.redirect", VerdictClass::Broken, "Parked domain 停放域名 (Sedo)"},
    {"headers_over_the_limit", "HTTP/1.0 200 OK\r\n" + [] {
         // Each line is 7 + 300 + 2 = 309 bytes, so the loop stops after 995 lines, at 307455
         // bytes, just past 300 KiB.
         std::string lines;
         while (lines.size() < 300 * 1024)
             lines += "X-Pad: " + kPad + "\r\n";
         return lines;
     }() + "\r\n",
     "/", "http.headers-too-large", VerdictClass::Broken, "Answer headers too large 应答头过大"},
};

// GoogleTest finds this overload by the argument's type and prints the case's name; without it, a
// failing case would be shown as a dump of the struct's bytes.
void PrintTo(const AnswerCase& test, std::ostream* out) { *out << test.name; }

// Only the TEST_P below uses this class. The plain TESTs that share its name derive from
// ::testing::Test, and do not clash because the instantiated suite is called
// Answers/AnswerVerdictTest.
class AnswerVerdictTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerVerdictTest, DecidedFromTheAnswer)
{
    const AnswerCase& test = GetParam();
    // Has to outlive the CheckUrl call, since the probe made inside it takes no settings from its
    // caller.
    const ScopedHostProbeSettings scoped(NumericOnlyResolver());
    HttpTestServer server;
    server.SetAnswer(test.answer);
    const Verdict verdict = CheckUrl(server.Url(test.path));
    // Compared whole, so a missing or an extra suffix such as ".home-page" fails the case.
    EXPECT_EQ(KindName(verdict), test.kind);
    EXPECT_EQ(verdict.verdictClass, test.verdictClass);
    EXPECT_NE(verdict.detail.find(test.detailPart), std::string::npos) << verdict.detail;
}

// The case name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Answers, AnswerVerdictTest, ::testing::ValuesIn(kAnswerCases),
                         [](const ::testing::TestParamInfo<AnswerCase>& named) { return std::string(named.param.name); });

TEST(AnswerVerdictTest, RedirectToHttpsOfTheSameAddress)
{
    const ScopedHostProbeSettings scoped(NumericOnlyResolver());
    HttpTestServer server;
    const std::string url = server.Url("/page?x=1");
    std::string target = url;
    target.insert(4, "s");
    server.SetAnswer("HTTP/1.0 301 Moved\r\nLocation: " + target + "\r\n\r\n");
    const Verdict verdict = CheckUrl(url);
    EXPECT_EQ(KindName(verdict), "http.redirect-permanent.https");
    EXPECT_EQ(verdict.detail, "Moved permanently 永久重定向 to https 至https");
}

// A refusal whose body trickles in a byte at a time: its start is read for evidence for a
// short while only, not for a pause limit per byte.
TEST(AnswerVerdictTest, ATricklingRefusalIsReadOnlyBriefly)
{
    const ScopedHostProbeSettings scoped(NumericOnlyResolver());
    HttpTestServer server;
    // The first Send already holds the whole challenge title, so the verdict needs nothing from
    // the trickle that follows. The loop ends as soon as Send reports that it could not deliver.
    server.SetHandler([](HttpTestConnection& connection) {
        if (!connection.Send("HTTP/1.0 403 Forbidden\r\n\r\n<html><head><title>Just a moment...</title>"))
            return;
        for (int i = 0; i < 20'000; ++i) {  // 200 s at most
            std::this_thread::sleep_for(10ms);
            if (!connection.Send(" "))
                return;
        }
    });
    const Verdict verdict = CheckUrl(server.Url("/"));
    EXPECT_EQ(KindName(verdict), "http.blocked");
    // The handler must have finished before the bytes are counted. Head and title take 69 bytes,
    // so the limit of 2048 leaves room for 1979 trickled ones, at least 19 seconds' worth at 10 ms
    // each; a client that waits for much more of the body fails here.
    server.WaitUntilIdle();
    // The client would have waited for 4 KiB of body: about 40 s of trickle.
    EXPECT_LT(server.BytesSent(), 2048u);
}

// ---------------------------------------------------------------------------------------------
// Connections that give no answer

// Accepts one connection and, without reading a request head, either aborts it with a reset
// once the client has sent something, or sends `greeting` at once and closes.
class RawTcpServer {
public:
    // Binds, listens and learns its port before the constructor returns, so Url() is usable at
    // once and a client can connect even before the thread reaches accept.
    explicit RawTcpServer(std::string greeting = {}) : m_greeting(std::move(greeting))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves the port at 0, which lets the kernel pick a free one;
        // getsockname then reads back which one it was.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length), 0);
        EXPECT_EQ(::listen(m_listener, 4), 0);
        EXPECT_EQ(::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
        m_port = ntohs(address.sin_port);
        // Started last, because the thread reads m_listener and m_greeting without a lock; neither
        // changes while it runs.
        m_thread = std::thread([this] {
            // Returns a negative value when the destructor shuts the listener down before a client
            // has come.
            const int connection = ::accept(m_listener, nullptr, nullptr);
            if (connection < 0)
                return;
            char buffer[1024];
            // The greeting goes out before anything is read. The recv after it waits for the
            // client's first bytes or its close, and takes in up to 1 KiB: closing a socket that
            // still holds unread bytes makes the kernel send a reset, which could cost the client
            // the greeting.
            if (!m_greeting.empty()) {
                (void)::send(connection, m_greeting.data(), m_greeting.size(), MSG_NOSIGNAL);
                (void)::recv(connection, buffer, sizeof buffer, 0);
                ::close(connection);
                return;
            }
            (void)::recv(connection, buffer, sizeof buffer, 0);
            // Linger switched on with a time of zero makes close send a reset instead of an
            // orderly end. The recv before it holds the reset back until the client has sent
            // something, so the failure falls in the wait for an answer and not in connecting.
            const linger abort{1, 0};
            ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            ::close(connection);
        });
    }
    // The shutdown wakes a thread still blocked in accept; without it, join would hang in a test
    // whose client never connected.
    ~RawTcpServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        // Joined before the listener is closed, so the thread cannot call accept on a descriptor
        // number that has been given to something else.
        m_thread.join();
        ::close(m_listener);
    }
    // Starts with "http", so a test can insert an "s" at index 4 to get an https address for the
    // same port.
    [[nodiscard]] std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }

private:
    // Empty selects the reset, anything else the greeting followed by an ordinary close.
    std::string m_greeting;
    int m_listener = -1;
    unsigned short m_port = 0;
    std::thread m_thread;
};

TEST(NoAnswerVerdictTest, RefusedTimedOutResetClosed)
{
    const ScopedHostProbeSettings scoped(NumericOnlyResolver());
    {
        // Nothing listens on this port, so the connection is refused without a server in the test.
        const Verdict verdict = CheckUrl("http://127.0.0.1:" + std::to_string(test::ClosedLoopbackPort()) + "/");
        EXPECT_EQ(KindName(verdict), "connection.refused");
        EXPECT_EQ(verdict.detail, "Connection refused 连接被拒绝");
        EXPECT_EQ(verdict.verdictClass, VerdictClass::Broken);
    }
    {
        // The limits are set for the whole class, not for one client, so they have to be in place
        // before CheckUrl makes its probe.
        W3Client::SetTestTimeLimits(W3TimeLimits{2s, 300ms, 2s});
        HttpTestServer server;
        // The server holds the connection open and silent until the client leaves, so only the
        // client's own limit can end the wait.
        server.SetHandler([](HttpTestConnection& connection) { connection.WaitForClientToClose(); });
        const Verdict verdict = CheckUrl(server.Url("/"));
        // Lifted straight after the check, or the short limits would also apply to the blocks and
        // tests that follow.
        W3Client::SetTestTimeLimits(std::nullopt);
        EXPECT_EQ(KindName(verdict), "connection.timed-out");
        EXPECT_EQ(verdict.verdictClass, VerdictClass::Transient);
    }
    {
        // With no greeting given, the server aborts the connection once the request has come in.
        RawTcpServer server;
        const Verdict verdict = CheckUrl(server.Url());
        EXPECT_EQ(KindName(verdict), "connection.reset");
        EXPECT_EQ(verdict.detail, "Connection reset 连接被重置");
    }
    {
        HttpTestServer server;
        // The handler returns without sending a byte, so the connection ends in order but with no
        // answer, in contrast to the reset above.
        server.SetHandler([](HttpTestConnection&) {});
        const Verdict verdict = CheckUrl(server.Url("/"));
        EXPECT_EQ(KindName(verdict), "connection.closed");
        EXPECT_EQ(verdict.detail, "Closed without an answer 未应答即断开");
    }
}

TEST(NoAnswerVerdictTest, CertificateFailures)
{
    const ScopedHostProbeSettings scoped(NumericOnlyResolver());
    struct Case {
        const char* name;
        testing::TlsTestCertificateFlaws flaws;
        bool trustTheAuthority;
        const char* kind;
        const char* detail;
    };
    // Each row has a single thing wrong, so the kind can only come from that. The last certificate
    // has no flaw of its own; its authority is just not handed to the client.
    const Case cases[] = {
        {"expired", {true, nullptr}, true, "tls.expired", "Certificate expired 证书已过期"},
        {"another_name", {false, "DNS:other.test"}, true, "tls.other-name", "Certificate for another name 证书与域名不符"},
        {"untrusted_authority", {}, false, "tls.untrusted", "Certificate self-signed or untrusted 证书自签名或不受信任"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const testing::TlsTestCertificates certificates = testing::MakeTlsTestCertificates(test.flaws);
        HttpTestServer server(certificates);
        // Each round makes new certificates, so the authority to trust has to be set again for
        // each case, before the check.
        W3Client::SetTestTrustedCaPem(test.trustTheAuthority ? certificates.caCertificatePem : std::string());
        const Verdict verdict = CheckUrl(server.Url("/"));
        // Taken back before the expectations, so no later case or test inherits this round's
        // authority.
        W3Client::SetTestTrustedCaPem({});
        EXPECT_EQ(KindName(verdict), test.kind);
        EXPECT_EQ(verdict.detail, test.detail);
        EXPECT_EQ(verdict.verdictClass, VerdictClass::Broken);
        EXPECT_FALSE(verdict.evidence.empty());
    }
    {
        SCOPED_TRACE("https to a server that speaks plain HTTP");
        // The greeting arrives where the client expects the server's part of the handshake, and
        // "HTTP" is not the start of a TLS record.
        RawTcpServer server("HTTP/1.0 400 Bad Request\r\n\r\n");
        std::string url = server.Url();
        url.insert(4, "s");
        const Verdict verdict = CheckUrl(url);
        EXPECT_EQ(KindName(verdict), "tls.handshake");
        EXPECT_EQ(verdict.detail, "TLS handshake failed TLS握手失败");
    }
}

// ---------------------------------------------------------------------------------------------
// Host findings: the real host probe against a fake registry, name server and resolver. The
// status answer is scripted, so no name needs the machine's own resolver.

class HostThenScriptedStatus final : public LinkProbe {
public:
    // A code of -1 stands for a status probe that got no answer because the name did not resolve;
    // any other code is handed back as the answer's status.
    explicit HostThenScriptedStatus(int code) : m_code(code) {}
    std::optional<HostEvidence> ProbeHost(std::string_view url, const CancelFlag&) override
    {
        // The return value is dropped on purpose: the evidence gathered up to a failure is what
        // the verdict is to be decided from, so it is passed on either way.
        HostEvidence evidence;
        (void)m_check.ProbeHost(url, &evidence);
        return evidence;
    }
    std::optional<StatusAnswer> ProbeStatus(std::string_view, const CancelFlag&) override
    {
        StatusAnswer answer;
        answer.code = m_code;
        // Scripted as the status probe's own "no such host", which the verdict then has to weigh
        // against what the host probe found.
        if (m_code == -1)
            answer.evidence.failure.kind = TransferFailure::NoSuchHost;
        return answer;
    }
    std::string GetReasonPhrase(int code) override { return CCheckUrl::GetReasonPhrase(code); }
    void Cancel() override {}
    bool IsCancelled() const override { return false; }

private:
    int m_code;
    CCheckUrl m_check;
};

// One row of the host table: what the registry says, how the fake name server behaves, what the
// system resolver says of the row's host, and the code the status probe is scripted to give.
struct HostCase {
    const char* name;
    std::string whoisAnswer;  // for "=example.com"; empty: the whois port is closed
    void (*zone)(DnsTestServer&);
    ResolveStatus resolverAnswerForHost;
    int code;
    const char* kind;
    VerdictClass verdictClass;
    const char* detailPart;
};

// The name servers listed in these answers must also appear, in lower case, in the resolver of the
// test below; otherwise the host probe could not reach the fake DNS server through them.
const std::string kServers = "Domain Name: EXAMPLE.COM\r\nName Server: NS1.EXAMPLE.NET\r\n";
const std::string kParkedServers = "Domain Name: EXAMPLE.COM\r\nName Server: NS1.SEDOPARKING.COM\r\n";
const std::string kNoMatch = "No match for \"EXAMPLE.COM\".\r\n";

void Knows(DnsTestServer& dns) { dns.AddA("example.com", "192.0.2.10"); }
void KnowsOtherNames(DnsTestServer& dns) { dns.AddA("mail.example.com", "192.0.2.11"); }
void Fails(DnsTestServer& dns) { dns.SetBehaviour(DnsTestServer::Behaviour::ServerFailure); }
void Silent(DnsTestServer& dns) { dns.SetBehaviour(DnsTestServer::Behaviour::Silent); }

// Rows that share a zone show what the resolver's answer changes. With KnowsOtherNames, NotFound
// gives dns.no-such-host and Broken, while Failed gives dns.local-resolver-failed and Transient.
// With Fails or Silent the name servers' fault decides, whichever of the two the resolver says.
const HostCase kHostCases[] = {
    {"not_registered", kNoMatch, Knows, ResolveStatus::NotFound, -1, "dns.not-registered", VerdictClass::Broken,
     "Domain not registered 域名未注册"},
    {"name_servers_failing", kServers, Fails, ResolveStatus::NotFound, -1, "dns.name-servers-failing",
     VerdictClass::Broken, "Name servers failing 域名服务器故障"},
    {"name_servers_silent", kServers, Silent, ResolveStatus::NotFound, -1, "dns.name-servers-silent",
     VerdictClass::Broken, "Name servers not answering 域名服务器无应答"},
    {"no_such_name_under_a_working_domain", kServers, KnowsOtherNames, ResolveStatus::NotFound, -1,
     "dns.no-such-host", VerdictClass::Broken, "Host name does not exist 主机名不存在"},
    {"local_resolver_failed", kServers, KnowsOtherNames, ResolveStatus::Failed, -1, "dns.local-resolver-failed",
     VerdictClass::Transient, "Local DNS resolver failed 本机域名解析失败"},
    // A resolver's SERVFAIL for a domain whose name servers were asked and said nothing.
    {"name_servers_silent_and_the_resolver_fails", kServers, Silent, ResolveStatus::Failed, -1,
     "dns.name-servers-silent", VerdictClass::Broken, "Name servers not answering 域名服务器无应答"},
    {"name_servers_failing_and_the_resolver_fails", kServers, Fails, ResolveStatus::Failed, -1,
     "dns.name-servers-failing", VerdictClass::Broken, "Name servers failing 域名服务器故障"},
    // Offline: neither the registry nor the resolver can be reached.
    {"offline", "", Knows, ResolveStatus::Failed, -1, "dns.local-resolver-failed", VerdictClass::Transient,
     "Local DNS resolver failed 本机域名解析失败"},
    // The host probe found the name; the status probe's "could not resolve" is the machine's.
    {"live_host_the_status_probe_cannot_resolve", kServers, Knows, ResolveStatus::Failed, -1,
     "dns.local-resolver-failed", VerdictClass::Transient, "Local DNS resolver failed 本机域名解析失败"},
    {"whois_unreachable", "", Knows, ResolveStatus::NotFound, -1, "dns.no-such-host", VerdictClass::Broken,
     "whois unreachable, resolver decided whois不可达，由本机解析判断"},
    {"parked_by_its_name_servers", kParkedServers, Knows, ResolveStatus::NotFound, 200, "parked.name-servers",
     VerdictClass::Broken, "Parked domain 停放域名 (Sedo)"},
};

void PrintTo(const HostCase& test, std::ostream* out) { *out << test.name; }

class HostVerdictTest : public ::testing::TestWithParam<HostCase> {};

TEST_P(HostVerdictTest, DecidedFromTheHostProbe)
{
    const HostCase& test = GetParam();
    // Gives the case's answer whatever is asked. It is started for the offline cases too, but
    // their settings point at another port.
    WhoisTestServer whois([&](const std::string&) { return WhoisTestServer::Answer(test.whoisAnswer); });
    DnsTestServer dns;
    // The zone is filled before any probe exists, so the first query already meets the behaviour
    // of the case.
    test.zone(dns);
    HostProbeSettings settings;
    settings.whoisHost = "whois.test";
    // An empty answer means that whois cannot be reached at all, which is not the same as a
    // registry that replies with nothing.
    settings.whoisPort = test.whoisAnswer.empty() ? test::ClosedLoopbackPort() : whois.Port();
    settings.dnsPort = dns.Port();
    settings.whoisRetryDelay = 0ms;
    // Together with the single try, this keeps the silent name server cases short: each unanswered
    // query costs 300 ms.
    settings.dnsQueryTimeout = 300ms;
    settings.dnsQueryTries = 1;
    const ResolveStatus forHost = test.resolverAnswerForHost;
    settings.systemResolver = [forHost](const std::string& asked) {
        // The registry's answers spell the servers in capitals, as in NS1.EXAMPLE.NET, so the name
        // is lowered before it is compared.
        const std::string name = AsciiLowerCopy(asked);
        if (name == "whois.test" || name == "ns1.example.net" || name == "ns1.sedoparking.com")
            return ResolveWithSystemResolver("127.0.0.1", 1s, nullptr);
        return ResolveResult{forHost, {}};
    };
    // Takes the settings over by move, so they must be complete by now, and stays in force until
    // the check below is done.
    const ScopedHostProbeSettings scoped(std::move(settings));

    HostThenScriptedStatus probe(test.code);
    const std::optional<RowStatusCells> cells = CheckOneRow("http://www.example.com/", {}, probe, {});
    // An ASSERT, because the lines below read through the optional.
    ASSERT_TRUE(cells.has_value());
    EXPECT_EQ(KindName(cells->verdict), test.kind);
    EXPECT_EQ(cells->verdict.verdictClass, test.verdictClass);
    EXPECT_NE(cells->verdict.detail.find(test.detailPart), std::string::npos) << cells->verdict.detail;
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostVerdictTest, ::testing::ValuesIn(kHostCases),
                         [](const ::testing::TestParamInfo<HostCase>& named) { return std::string(named.param.name); });

// ---------------------------------------------------------------------------------------------
// The list of parking services

TEST(ParkingListTest, AMissingOrBrokenListMakesTheParkingCheckUnknownAndTheRunGoesOn)
{
    // Kept so that the list can be put back at the end. The test stops if it is null, as there
    // would then be nothing to restore.
    const auto builtIn = CurrentParkingList();
    ASSERT_NE(builtIn, nullptr);
    EXPECT_EQ(LoadParkingListFile("/nonexistent/parking_services.txt"), std::nullopt);
    // In order: no text, entries without the heading line, a heading without entries, one bad
    // domain after a good entry, an unknown kind of entry, and another format number. The fourth
    // shows that one bad line rejects the whole list, not just that line.
    for (const char* text : {"", "ns sedoparking.com Sedo\n", "zarvel-parking-list 1\n",
                             "zarvel-parking-list 1\nns sedoparking.com Sedo\nns bad_domain! X\n",
                             "zarvel-parking-list 1\nmx sedoparking.com Sedo\n", "zarvel-parking-list 2\nns a.com A\n"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParkingList::Parse(text).has_value());
    }

    // The list is shared by the whole process, so all three checks run before it is restored, and
    // the expectations wait until after that.
    SetParkingList(nullptr);
    const ScopedHostProbeSettings scoped(NumericOnlyResolver());
    HttpTestServer server;
    server.SetAnswers({{"/ok", "HTTP/1.0 200 OK\r\n\r\n"},
                       {"/sale", "HTTP/1.0 302 Found\r\nLocation: https://sedo.com/x\r\n\r\n"}});
    const Verdict ok = CheckUrl(server.Url("/ok"));
    // The redirect goes to a sales site that the list would recognise: in the answer table, a
    // similar target gives parked.redirect.
    const Verdict sale = CheckUrl(server.Url("/sale"));
    const Verdict missing = CheckUrl(server.Url("/missing"));
    SetParkingList(builtIn);

    EXPECT_EQ(ok.verdictClass, VerdictClass::Ok);
    EXPECT_EQ(ok.detail, "OK 正常 · parking check unknown 停放检查未知");
    // Without a list the redirect is judged as an ordinary one, and the Detail says that parking
    // could not be checked.
    EXPECT_EQ(KindName(sale), "http.redirect-temporary");
    EXPECT_NE(sale.detail.find("parking check unknown"), std::string::npos);
    // Compared in full to show that an answer already found broken carries no note about the
    // parking check.
    EXPECT_EQ(missing.detail, "Not found 页面不存在");
}

TEST(ParkingListTest, NameServersAndSitesMatchWholeLabels)
{
    // A comment and blank lines are accepted, even ahead of the heading line.
    const std::optional<ParkingList> list =
        ParkingList::Parse("# services\nzarvel-parking-list 1\n\nns sedoparking.com Sedo\nsite dan.com Dan\n");
    ASSERT_TRUE(list.has_value());
    // Capitals and the dot that ends a full DNS name make no difference.
    EXPECT_EQ(list->ServiceOfNameServer("NS1.SedoParking.com."), "Sedo");
    // Ends in the same letters as the entry but not at a dot, so a plain comparison of endings
    // would wrongly match it.
    EXPECT_EQ(list->ServiceOfNameServer("ns1.notsedoparking.com"), std::nullopt);
    EXPECT_EQ(list->ServiceOfNameServer("dan.com"), std::nullopt);  // a site entry is no name server
    EXPECT_EQ(list->ServiceOfSite("www.dan.com"), "Dan");
    // The entry has to match the end of the name; here it stands at the front, under another
    // domain.
    EXPECT_EQ(list->ServiceOfSite("dan.com.example"), std::nullopt);
    EXPECT_GT(BuiltInParkingList()->Size(), 10u);
}

}  // namespace
}  // namespace zarvel
