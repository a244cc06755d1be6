// Label: threaded
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "probe/check_url.h"
#include "probe/host_probe_settings.h"
#include "probe/host_resolver.h"
#include "probe/host_text.h"
#include "probe/whois_server_gate.h"
#include "probe/whois_server_table.h"
#include "net/host_name.h"
#include "platform/text.h"
#include "support/dns_test_server.h"
#include "support/whois_test_server.h"

namespace zarvel {
namespace {

using namespace std::chrono_literals;
using test::DnsTestServer;
using test::WhoisTestServer;
using Reply = WhoisTestServer::Reply;
using Strings = std::vector<std::string>;

// Stands in for the system resolver: knows the names it is given and numeric addresses, and
// records every name it is asked.
class FakeSystemResolver {
public:
    explicit FakeSystemResolver(std::map<std::string, Strings> names) : m_names(std::move(names)) {}

    ResolveResult operator()(const std::string& name)
    {
        Strings literals;
        {
            const std::lock_guard lock(m_mutex);
            m_asked.push_back(name);
            const auto known = m_names.find(AsciiLowerCopy(name));
            if (known != m_names.end()) {
                literals = known->second;
            }
        }
        in6_addr scratch{};
        if (inet_pton(AF_INET, name.c_str(), &scratch) == 1 || inet_pton(AF_INET6, name.c_str(), &scratch) == 1) {
            literals.push_back(name);
        }
        ResolveResult result;
        for (const std::string& literal : literals) {
            const ResolveResult numeric = ResolveWithSystemResolver(literal, 1s, nullptr);
            result.addresses.insert(result.addresses.end(), numeric.addresses.begin(), numeric.addresses.end());
        }
        result.status = result.addresses.empty() ? ResolveStatus::NotFound : ResolveStatus::Resolved;
        return result;
    }

    [[nodiscard]] bool WasAsked(const std::string& name) const
    {
        const std::lock_guard lock(m_mutex);
        return std::find(m_asked.begin(), m_asked.end(), name) != m_asked.end();
    }

private:
    mutable std::mutex m_mutex;
    std::map<std::string, Strings> m_names;
    Strings m_asked;
};

constexpr const char* kWhoisName = "whois.test";
const std::string kTwoServers = "Domain Name: EXAMPLE\r\n   Name Server: NS1.EXAMPLE.NET\r\n"
                                "   Name Server: ns2.example.net\r\n>>> Last update <<<\r\n";
const std::string kNoMatch = "No match for domain.\r\n";

// Answers each query ("=example.com \r\n" is looked up as "=example.com"); others get kNoMatch.
WhoisTestServer::Script ByQuery(std::map<std::string, Reply> replies)
{
    return [replies = std::move(replies)](const std::string& query) {
        std::string key = query;
        if (key.ends_with(" \r\n")) {
            key.resize(key.size() - 3);
        }
        const auto found = replies.find(key);
        return found == replies.end() ? WhoisTestServer::Answer(kNoMatch) : found->second;
    };
}

// Settings that send every question to the fake servers, with short limits where only a fault
// would wait.
HostProbeSettings TestSettings(unsigned short whoisPort, unsigned short dnsPort,
                               const std::shared_ptr<FakeSystemResolver>& resolver)
{
    HostProbeSettings settings;
    settings.whoisHost = kWhoisName;
    settings.whoisPort = whoisPort;
    settings.dnsPort = dnsPort;
    settings.whoisRetryDelay = 0ms;
    settings.whoisMaxAnswerBytes = 64 * 1024;
    settings.dnsQueryTimeout = 2s;  // generous: a loaded machine may answer slowly
    settings.dnsQueryTries = 1;
    settings.systemResolver = [resolver](const std::string& name) { return (*resolver)(name); };
    return settings;
}

std::shared_ptr<FakeSystemResolver> ResolverKnowing(const std::set<std::string>& aliveHosts = {})
{
    std::map<std::string, Strings> names{{kWhoisName, {"127.0.0.1"}}, {"ns1.example.net", {"127.0.0.1"}}};
    for (const std::string& host : aliveHosts) {
        names[host] = {"192.0.2.80"};
    }
    return std::make_shared<FakeSystemResolver>(std::move(names));
}

// ---------------------------------------------------------------------------------------------
// FindWhoisServer

TEST(FindWhoisServerTest, LongestMatchingSuffixWins)
{
    struct Case {
        const char* name;
        std::string host;
        std::string server;
        std::string suffix;
    };
    const Case cases[] = {
        {"generic", "www.example.com", std::string(kGenericWhoisServer), "com"},
        {"australian_over_generic", "a.b.example.com.au", std::string(kAustralianWhoisServer), "com.au"},
        {"gov_cn_over_cn", "www.portal.gov.cn", std::string(kChineseWhoisServer), "gov.cn"},
        {"plain_cn", "example.cn", std::string(kChineseWhoisServer), "cn"},
        {"brazilian", "loja.com.br", std::string(kBrazilianWhoisServer), "com.br"},
        {"us_government", "agency.gov", std::string(kUsGovernmentWhoisServer), "gov"},
        {"org_in_capitals", "WWW.EXAMPLE.ORG", std::string(kOrgWhoisServer), "org"},
        {"last_label_merely_ends_in_com", "mytelecom", std::string(kGenericWhoisServer), "com"},
        {"suffix_alone_is_no_host", "com", "", ""},
        {"unlisted_suffix", "example.de", "", ""},
        {"single_label", "printer", "", ""},
        {"single_label_merely_ending_in_net", "intranet", std::string(kGenericWhoisServer), "net"},
        {"ipv4_address", "192.0.2.1", "", ""},
        {"ipv6_address", "[2001:db8::1]", "", ""},
        {"empty", "", "", ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::string server = "stale";
        std::string suffix;
        CCheckUrl::FindWhoisServer(test.host, server, suffix);
        EXPECT_EQ(server, test.server);
        if (!test.server.empty()) {
            EXPECT_EQ(suffix, test.suffix);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// QueryNameServers against a fake whois server

struct WhoisCase {
    const char* name;
    std::string url;
    std::map<std::string, Reply> replies;
    int code;
    Strings servers;
    bool www;
    Strings queries;
    std::chrono::milliseconds exchangeLimit = 10s;
};

const std::string kBinary = [] {
    std::string bytes;
    for (int round = 0; round < 8; ++round) {
        for (int value = 0; value < 256; ++value) {
            bytes.push_back(static_cast<char>(value));
        }
    }
    return bytes;
}();

const WhoisCase kWhoisCases[] = {
    {"generic_registry_gets_equals", "http://www.sub.example.com/a?b=c",
     {{"=example.com", WhoisTestServer::Answer(kTwoServers)}}, 0, {"NS1.EXAMPLE.NET", "ns2.example.net"}, false,
     {"=example.com \r\n"}},
    {"australian_registry_gets_the_domain_alone", "http://a.b.example.com.au/",
     {{"example.com.au", WhoisTestServer::Answer(kTwoServers)}}, 0, {"NS1.EXAMPLE.NET", "ns2.example.net"}, false,
     {"example.com.au \r\n"}},
    {"gov_cn_domain", "http://www.portal.gov.cn/", {{"portal.gov.cn", WhoisTestServer::Answer(kTwoServers)}}, 0,
     {"NS1.EXAMPLE.NET", "ns2.example.net"}, false, {"portal.gov.cn \r\n"}},
    {"host_is_the_domain", "example.org", {{"example.org", WhoisTestServer::Answer(kTwoServers)}}, 0,
     {"NS1.EXAMPLE.NET", "ns2.example.net"}, false, {"example.org \r\n"}},
    {"port_dropped", "http://example.com:8080/x", {{"=example.com", WhoisTestServer::Answer(kTwoServers)}}, 0,
     {"NS1.EXAMPLE.NET", "ns2.example.net"}, false, {"=example.com \r\n"}},
    {"last_label_ending_in_com", "http://www.mytelecom/", {{"=mytelecom", WhoisTestServer::Answer(kTwoServers)}}, 0,
     {"NS1.EXAMPLE.NET", "ns2.example.net"}, false, {"=mytelecom \r\n"}},
    {"answer_in_small_pieces", "http://example.net/", {{"=example.net", WhoisTestServer::Answer(kTwoServers, 3)}},
     0, {"NS1.EXAMPLE.NET", "ns2.example.net"}, false, {"=example.net \r\n"}},
    {"www_query_after_an_answer_without_servers", "http://shop.example.com/",
     {{"=www.example.com", WhoisTestServer::Answer(kTwoServers)}}, 0, {"NS1.EXAMPLE.NET", "ns2.example.net"}, true,
     {"=example.com \r\n", "=www.example.com \r\n"}},
    {"no_servers_twice", "http://www.example.com/", {}, 1, {}, true,
     {"=example.com \r\n", "=www.example.com \r\n"}},
    {"binary_answers_twice", "http://example.com/",
     {{"=example.com", WhoisTestServer::Answer(kBinary)}, {"=www.example.com", WhoisTestServer::Answer(kBinary)}}, 1,
     {}, true, {"=example.com \r\n", "=www.example.com \r\n"}},
    {"brazilian_nserver_lines", "http://www.loja.com.br/",
     {{"loja.com.br", WhoisTestServer::Answer("domain: loja.com.br\nnserver: a.dns.br\nnserver: b.dns.br 200.160.2.3\n")}},
     0, {"a.dns.br", "b.dns.br"}, false, {"loja.com.br \r\n"}},
    {"nserver_lines_mean_nothing_to_other_registries", "http://example.com/",
     {{"=example.com", WhoisTestServer::Answer("nserver: a.dns.br\n")},
      {"=www.example.com", WhoisTestServer::Answer("nserver: a.dns.br\n")}},
     1, {}, true, {"=example.com \r\n", "=www.example.com \r\n"}},
    {"empty_answer", "http://example.com/", {{"=example.com", WhoisTestServer::CloseOnly()}}, -4, {}, false,
     {"=example.com \r\n"}},
    {"connection_reset", "http://example.com/", {{"=example.com", WhoisTestServer::Reset()}}, -4, {}, false,
     {"=example.com \r\n"}},
    {"silent_server", "http://example.com/", {{"=example.com", WhoisTestServer::Silent()}}, -4, {}, false,
     {"=example.com \r\n"}, 500ms},
    {"endless_answer_without_servers", "http://example.com/",
     {{"=example.com", WhoisTestServer::Endless("% no name servers here\r\n")}}, -4, {}, false, {"=example.com \r\n"}},
    {"enormous_answer_without_servers", "http://example.com/",
     {{"=example.com", WhoisTestServer::Answer(std::string(1 << 20, '%'))}}, -4, {}, false, {"=example.com \r\n"}},
    {"enormous_answer_naming_a_server_early", "http://example.com/",
     {{"=example.com", WhoisTestServer::Answer("Name Server: ns1.example.net\r\n" + std::string(1 << 20, '%'))}}, 0,
     {"ns1.example.net"}, false, {"=example.com \r\n"}},
    {"credentials_never_reach_the_registry", "http://user:secret@example.com/",
     {{"=example.com", WhoisTestServer::Answer(kTwoServers)}}, 0, {"NS1.EXAMPLE.NET", "ns2.example.net"}, false,
     {"=example.com \r\n"}},
    {"international_name_in_ascii_form", "http://www.Bücher.com/",
     {{"=xn--bcher-kva.com", WhoisTestServer::Answer(kTwoServers)}}, 0, {"NS1.EXAMPLE.NET", "ns2.example.net"}, false,
     {"=xn--bcher-kva.com \r\n"}},
    {"fragment_behind_the_host", "http://example.com#top", {{"=example.com", WhoisTestServer::Answer(kTwoServers)}},
     0, {"NS1.EXAMPLE.NET", "ns2.example.net"}, false, {"=example.com \r\n"}},
    {"ipv4_address", "http://192.0.2.1/", {}, -1, {}, false, {}},
    {"bracketed_ipv6_with_port", "http://[2001:db8::1]:8080/", {}, -1, {}, false, {}},
    {"single_label", "http://printer/", {}, -1, {}, false, {}},
    {"unlisted_suffix", "http://example.de/", {}, -1, {}, false, {}},
    {"line_break_in_the_host", "http://www.exa\r\n=mple.com/", {}, -1, {}, false, {}},
    {"blank_in_the_host", "http://www.exa mple.com/", {}, -1, {}, false, {}},
    {"blanks", "   ", {}, -1, {}, false, {}},
    {"empty", "", {}, -1, {}, false, {}},
};

void PrintTo(const WhoisCase& test, std::ostream* out) { *out << test.name; }

class QueryNameServersTest : public testing::TestWithParam<WhoisCase> {};

TEST_P(QueryNameServersTest, AsksTheRegistryAndReadsItsAnswer)
{
    const WhoisCase& test = GetParam();
    WhoisTestServer whois(ByQuery(test.replies));
    HostProbeSettings settings = TestSettings(whois.Port(), test::ClosedLoopbackPort(), ResolverKnowing());
    settings.whoisExchange = test.exchangeLimit;
    const ScopedHostProbeSettings scoped(std::move(settings));

    Strings servers{"stale"};
    bool www = true;
    EXPECT_EQ(CCheckUrl().QueryNameServers(test.url, servers, www), test.code);
    EXPECT_EQ(servers, test.servers);
    EXPECT_EQ(www, test.www);
    // The server records a query on its own thread; it may still be at it when the client gives up.
    (void)whois.WaitForQueries(test.queries.size(), std::chrono::seconds(5));
    EXPECT_EQ(whois.Queries(), test.queries);
}

INSTANTIATE_TEST_SUITE_P(Answers, QueryNameServersTest, testing::ValuesIn(kWhoisCases),
                         [](const testing::TestParamInfo<WhoisCase>& named) { return std::string(named.param.name); });

TEST(QueryNameServersReachTest, ConnectionFailuresGiveTheirCodes)
{
    WhoisTestServer v4(ByQuery({{"=example.com", WhoisTestServer::Answer(kTwoServers)}}));
    WhoisTestServer v6(ByQuery({{"=example.com", WhoisTestServer::Answer(kTwoServers)}}),
                       WhoisTestServer::Family::V6);
    const std::string longLabel(70, 'a');
    struct Case {
        const char* name;
        std::string whoisHost;
        unsigned short port;
        bool fakeResolver;
        int code;
    };
    const Case cases[] = {
        {"refused", kWhoisName, test::ClosedLoopbackPort(), true, -3},
        {"name_resolves_nowhere", "whois.nowhere.test", v4.Port(), true, -3},
        {"name_rejected_by_the_system_resolver", longLabel + ".test", v4.Port(), false, -3},
        {"first_address_refuses_second_connects", "whois.dual.test", v4.Port(), true, 0},
        {"ipv6_server", "::1", v6.Port(), true, 0},
        {"numeric_address_through_the_system_resolver", "127.0.0.1", v4.Port(), false, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto resolver = std::make_shared<FakeSystemResolver>(
            std::map<std::string, Strings>{{kWhoisName, {"127.0.0.1"}}, {"whois.dual.test", {"::1", "127.0.0.1"}}});
        HostProbeSettings settings = TestSettings(test.port, test::ClosedLoopbackPort(), resolver);
        settings.whoisHost = test.whoisHost;
        if (!test.fakeResolver) {
            settings.systemResolver = nullptr;
        }
        const ScopedHostProbeSettings scoped(std::move(settings));
        Strings servers;
        bool www = false;
        EXPECT_EQ(CCheckUrl().QueryNameServers("http://example.com/", servers, www), test.code);
    }
}

// ---------------------------------------------------------------------------------------------
// ProbeHost: whois, the first name server, and the resolver's decision

struct ProbeCase {
    const char* name;
    std::string url;
    std::map<std::string, Reply> replies;
    void (*zone)(DnsTestServer&);
    std::set<std::string> aliveHosts;  // what the system resolver resolves
    bool expected;
    Strings dnsNames;          // names the name server was asked, in order
    bool resolverAskedForHost;
};

void NoZone(DnsTestServer&) {}
void ExampleComKnown(DnsTestServer& dns)
{
    dns.AddA("example.com", "192.0.2.10");
    dns.AddA("www.example.com", "192.0.2.10");
    dns.AddA("shop.example.com", "192.0.2.11");
}
void SilentServer(DnsTestServer& dns)
{
    ExampleComKnown(dns);
    dns.SetBehaviour(DnsTestServer::Behaviour::Silent);
}

const Reply kServersReply = WhoisTestServer::Answer(kTwoServers);
const Reply kServersReversed =
    WhoisTestServer::Answer("Name Server: ns2.example.net\r\nName Server: ns1.example.net\r\n");

const ProbeCase kProbeCases[] = {
    {"known_to_the_name_server", "http://www.example.com/", {{"=example.com", kServersReply}}, ExampleComKnown, {},
     true, {"example.com"}, false},
    {"only_the_first_name_server_is_used", "http://www.example.com/", {{"=example.com", kServersReversed}},
     ExampleComKnown, {}, false, {}, true},
    {"unknown_to_the_name_server_resolver_finds_it", "http://www.example.com/", {{"=example.com", kServersReply}},
     NoZone, {"www.example.com"}, true, {"example.com"}, true},
    {"unknown_to_the_name_server_resolver_does_not", "http://www.example.com/", {{"=example.com", kServersReply}},
     NoZone, {}, false, {"example.com"}, true},
    {"silent_name_server_resolver_decides", "http://www.example.com/", {{"=example.com", kServersReply}},
     SilentServer, {"www.example.com"}, true, {"example.com"}, true},
    {"name_server_with_a_blank_is_not_asked", "http://www.example.com/",
     {{"=example.com", WhoisTestServer::Answer("Name Server: ns1.example.net 192.0.2.53\r\n")}}, ExampleComKnown,
     {"www.example.com"}, true, {}, true},
    {"host_with_a_blank_is_not_asked", "http://my shop.example.com/", {{"=example.com", kServersReply}},
     ExampleComKnown, {}, false, {}, false},
    {"no_name_servers_twice_is_dead_without_dns", "http://www.example.com/", {}, ExampleComKnown,
     {"www.example.com"}, false, {}, false},
    {"www_and_capitals_removed_when_servers_came_with_the_domain", "http://WWW.Example.COM/x",
     {{"=Example.COM", kServersReply}}, ExampleComKnown, {}, true, {"example.com"}, false},
    {"whole_host_when_servers_came_with_the_www_query", "http://www.example.com/",
     {{"=www.example.com", kServersReply}}, ExampleComKnown, {}, true, {"www.example.com"}, false},
    {"host_without_www_asked_whole", "http://shop.example.com/", {{"=example.com", kServersReply}}, ExampleComKnown,
     {}, true, {"shop.example.com"}, false},
    {"port_dropped_before_asking", "http://www.example.com:8080/", {{"=example.com", kServersReply}},
     ExampleComKnown, {}, true, {"example.com"}, false},
    {"no_registry_resolver_finds_it", "http://printer:8080/", {}, ExampleComKnown, {"printer"}, true, {}, true},
    {"no_registry_resolver_does_not", "http://printer/", {}, ExampleComKnown, {}, false, {}, true},
    {"international_name_asked_in_ascii_form", "http://www.例子.com/", {{"=xn--fsqu00a.com", kServersReply}},
     [](DnsTestServer& dns) { dns.AddA("xn--fsqu00a.com", "192.0.2.12"); }, {}, true, {"xn--fsqu00a.com"}, false},
    {"international_name_unknown_resolver_asked_in_ascii_form", "http://bücher.example/", {}, NoZone,
     {"xn--bcher-kva.example"}, true, {}, true},
    {"empty_whois_answer_resolver_decides", "http://www.example.com/",
     {{"=example.com", WhoisTestServer::CloseOnly()}}, ExampleComKnown, {"www.example.com"}, true, {}, true},
};

void PrintTo(const ProbeCase& test, std::ostream* out) { *out << test.name; }

class ProbeHostTest : public testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeHostTest, DecidesByWhoisNameServerAndResolver)
{
    const ProbeCase& test = GetParam();
    WhoisTestServer whois(ByQuery(test.replies));
    DnsTestServer dns;
    test.zone(dns);
    const auto resolver = ResolverKnowing(test.aliveHosts);
    const ScopedHostProbeSettings scoped(TestSettings(whois.Port(), dns.Port(), resolver));

    EXPECT_EQ(CCheckUrl().ProbeHost(test.url), test.expected);
    Strings asked;
    for (const DnsTestServer::Question& question : dns.Questions()) {
        if (std::find(asked.begin(), asked.end(), question.name) == asked.end()) {
            asked.push_back(question.name);
        }
    }
    EXPECT_EQ(asked, test.dnsNames);
    EXPECT_EQ(resolver->WasAsked(ResolverNameOfHost(ProbeHostName(test.url))), test.resolverAskedForHost);
}

INSTANTIATE_TEST_SUITE_P(Decisions, ProbeHostTest, testing::ValuesIn(kProbeCases),
                         [](const testing::TestParamInfo<ProbeCase>& named) { return std::string(named.param.name); });

TEST(ProbeHostFallbackTest, UnreachableWhoisServerLeavesTheDecisionToTheResolver)
{
    for (const bool alive : {true, false}) {
        SCOPED_TRACE(alive ? "alive" : "dead");
        const auto resolver = ResolverKnowing(alive ? std::set<std::string>{"www.example.com"} : std::set<std::string>{});
        const ScopedHostProbeSettings scoped(
            TestSettings(test::ClosedLoopbackPort(), test::ClosedLoopbackPort(), resolver));
        EXPECT_EQ(CCheckUrl().ProbeHost("http://www.example.com/"), alive);
        EXPECT_TRUE(resolver->WasAsked("www.example.com"));
    }
}

// ---------------------------------------------------------------------------------------------
// The system resolver itself (no stand-in): loopback names and literal addresses only.

TEST(ResolveHostTest, AnswersFromTheSystemResolver)
{
    struct Case {
        const char* name;
        std::string url;
        bool expected;
    };
    const Case cases[] = {
        {"localhost", "http://localhost/index.html", true},
        {"localhost_with_port", "localhost:8080", true},
        {"ipv4_with_port", "http://127.0.0.1:80/x?y", true},
        {"bracketed_ipv6", "http://[::1]/", true},
        {"bracketed_ipv6_with_port", "http://[::1]:8080/", true},
        {"label_too_long_for_dns", "http://" + std::string(70, 'a') + ".test/", false},
        {"scheme_only", "http://", false},
        {"blanks", "   ", false},
        {"empty", "", false},
    };
    const ScopedHostProbeSettings defaults(HostProbeSettings{});
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(CCheckUrl().ResolveHost(test.url), test.expected);
    }
    EXPECT_TRUE(CCheckUrl().ProbeHost("http://127.0.0.1/"));
}

// ---------------------------------------------------------------------------------------------
// Cancel. The limits here are an hour long, so only the cancel flag can end these waits.

HostProbeSettings HourLongLimits(HostProbeSettings settings)
{
    settings.whoisConnect = 1h;
    settings.whoisExchange = 1h;
    settings.whoisRetryDelay = 1h;
    settings.dnsQueryTimeout = 1h;
    return settings;
}

struct CancelledProbe {
    bool asked = false;
    bool result = true;
};

// Runs ProbeHost on a thread, raises the cancel flag once `reached` says the probe is waiting.
template <typename Reached>
CancelledProbe ProbeAndCancel(const std::string& url, Reached reached)
{
    CancelFlag cancel;
    CancelledProbe outcome;
    std::thread prober([&] { outcome.result = CCheckUrl(&cancel).ProbeHost(url); });
    outcome.asked = reached();
    cancel.Raise();
    prober.join();
    return outcome;
}

TEST(ProbeHostCancelTest, CancelEndsASilentWhoisExchange)
{
    WhoisTestServer whois(ByQuery({{"=example.com", WhoisTestServer::Silent()}}));
    const auto resolver = ResolverKnowing({"www.example.com"});
    const ScopedHostProbeSettings scoped(HourLongLimits(TestSettings(whois.Port(), test::ClosedLoopbackPort(), resolver)));

    const CancelledProbe outcome = ProbeAndCancel("http://www.example.com/", [&] { return whois.WaitForQueries(1); });
    EXPECT_TRUE(outcome.asked);
    EXPECT_FALSE(outcome.result);
    EXPECT_FALSE(resolver->WasAsked("www.example.com"));
}

TEST(ProbeHostCancelTest, CancelEndsThePauseBeforeTheWwwQuery)
{
    WhoisTestServer whois(ByQuery({}));
    const auto resolver = ResolverKnowing({"www.example.com"});
    const ScopedHostProbeSettings scoped(HourLongLimits(TestSettings(whois.Port(), test::ClosedLoopbackPort(), resolver)));

    // The first connection ends when the prober has read the whole answer and closed it.
    const CancelledProbe outcome =
        ProbeAndCancel("http://www.example.com/", [&] { return whois.WaitForFinishedConnections(1); });
    EXPECT_TRUE(outcome.asked);
    EXPECT_FALSE(outcome.result);
    EXPECT_EQ(whois.Queries(), Strings{"=example.com \r\n"});
    EXPECT_FALSE(resolver->WasAsked("www.example.com"));
}

TEST(ProbeHostCancelTest, CancelEndsASilentDnsQuestion)
{
    WhoisTestServer whois(ByQuery({{"=example.com", kServersReply}}));
    DnsTestServer dns;
    dns.SetBehaviour(DnsTestServer::Behaviour::Silent);
    const auto resolver = ResolverKnowing({"www.example.com"});
    const ScopedHostProbeSettings scoped(HourLongLimits(TestSettings(whois.Port(), dns.Port(), resolver)));

    const CancelledProbe outcome = ProbeAndCancel("http://www.example.com/", [&] { return dns.WaitForQuestions(1); });
    EXPECT_TRUE(outcome.asked);
    EXPECT_FALSE(outcome.result);
    EXPECT_FALSE(resolver->WasAsked("www.example.com"));
}

// ---------------------------------------------------------------------------------------------
// The registry's limit: at most two questions at once, however many probes ask

TEST(WhoisServerLimitTest, AThirdQuestionToOneRegistryWaitsForItsTurn)
{
    // A registry that takes connections and never answers, so that every question stays open.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 16), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const unsigned short port = ntohs(address.sin_port);
    const ScopedHostProbeSettings scoped(HourLongLimits(TestSettings(port, test::ClosedLoopbackPort(), ResolverKnowing())));
    const std::string gateKey = std::string(kWhoisName) + ":" + std::to_string(port);

    CancelFlag cancel;
    std::vector<std::thread> probers;
    for (const char* host : {"a.com", "b.com", "c.com"})
        probers.emplace_back([&cancel, url = std::string("http://www.") + host + "/"] {
            (void)CCheckUrl(&cancel).ProbeHost(url);
        });
    // Takes connections until a third one comes, or the third question waits for its turn.
    std::vector<int> taken;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (taken.size() < 3 && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{listener, POLLIN, 0};
        if (poll(&ready, 1, 10) > 0) {
            if (const int connection = accept(listener, nullptr, nullptr); connection >= 0)
                taken.push_back(connection);
            continue;
        }
        if (taken.size() == 2 && WhoisServerGate::Shared().Waiting(gateKey) == 1)
            break;
    }
    EXPECT_EQ(taken.size(), 2u);
    EXPECT_EQ(WhoisServerGate::Shared().Waiting(gateKey), 1);

    cancel.Raise();
    for (std::thread& prober : probers)
        prober.join();
    for (const int connection : taken)
        close(connection);
    close(listener);
}

// ---------------------------------------------------------------------------------------------
// The system resolver's threads: bounded, and reused or ended after a caller gives up

TEST(SystemResolverThreadsTest, AtMostTheSetNumberOfLookupsRunAndTheirThreadsEnd)
{
    constexpr int kMost = 3;
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    int mostRunning = 0;
    bool released = false;
    const ScopedSystemNameLookup hanging([&](const std::string&) {
        std::unique_lock lock(mutex);
        mostRunning = std::max(mostRunning, ++running);
        changed.notify_all();
        changed.wait(lock, [&] { return released; });  // a resolver that does not answer
        --running;
        return ResolveResult{ResolveStatus::NotFound, {}};
    });
    SetMostSystemResolverThreads(kMost);

    CancelFlag cancel;
    std::vector<std::thread> callers;
    std::vector<ResolveStatus> statuses(10, ResolveStatus::Resolved);
    for (size_t i = 0; i < statuses.size(); ++i)
        callers.emplace_back([&, i] {
            statuses[i] = ResolveWithSystemResolver("host" + std::to_string(i) + ".example", 1h, &cancel).status;
        });
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, 60s, [&] { return running == kMost; }));
    }
    EXPECT_EQ(SystemResolverThreads(), kMost);

    // The callers give up; their lookups still hang in the resolver's threads.
    cancel.Raise();
    for (std::thread& caller : callers)
        caller.join();
    for (const ResolveStatus status : statuses)
        EXPECT_EQ(status, ResolveStatus::Cancelled);
    EXPECT_EQ(SystemResolverThreads(), kMost);

    // Once the resolver answers, the lookups nobody waits for are dropped and the threads end.
    {
        const std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    for (int i = 0; i < 6000 && SystemResolverThreads() != 0; ++i)
        std::this_thread::sleep_for(10ms);  // polls the pool's count
    EXPECT_EQ(SystemResolverThreads(), 0);
    EXPECT_EQ(mostRunning, kMost);

    // A later lookup gets a thread again.
    EXPECT_EQ(ResolveWithSystemResolver("later.example", 60s, nullptr).status, ResolveStatus::NotFound);
    SetMostSystemResolverThreads(kDefaultSystemResolverThreads);
}

}  // namespace
}  // namespace zarvel
