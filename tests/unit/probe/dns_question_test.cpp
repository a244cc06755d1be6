// Label: threaded
#include "probe/dns_question.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "support/dns_test_server.h"

namespace zarvel {
namespace {

using namespace std::chrono_literals;
using test::DnsTestServer;

std::vector<ResolvedAddress> Addresses(std::initializer_list<const char*> literals)
{
    std::vector<ResolvedAddress> all;
    for (const char* literal : literals) {
        const ResolveResult result = ResolveWithSystemResolver(literal, 1s, nullptr);
        all.insert(all.end(), result.addresses.begin(), result.addresses.end());
    }
    return all;
}

struct DnsCase {
    const char* name;
    void (*setUp)(DnsTestServer&);
    bool expected;
};

const DnsCase kCases[] = {
    {"a_record", [](DnsTestServer& dns) { dns.AddA("host.example.com", "192.0.2.1"); }, true},
    {"aaaa_record_only", [](DnsTestServer& dns) { dns.AddAaaa("host.example.com", "2001:db8::1"); }, true},
    {"other_capitals_in_the_zone", [](DnsTestServer& dns) { dns.AddA("HOST.Example.COM", "192.0.2.1"); }, true},
    {"cname_chain_to_an_address",
     [](DnsTestServer& dns) {
         dns.AddCname("host.example.com", "edge.example.com");
         dns.AddCname("edge.example.com", "node.cdn.example.net");
         dns.AddA("node.cdn.example.net", "192.0.2.7");
     },
     true},
    {"cname_to_a_name_without_address",
     [](DnsTestServer& dns) {
         dns.AddCname("host.example.com", "edge.example.com");
         dns.AddNameWithoutAddress("edge.example.com");
     },
     false},
    {"cname_leaving_the_zone", [](DnsTestServer& dns) { dns.AddCname("host.example.com", "elsewhere.example.org"); },
     false},
    {"name_unknown_nxdomain", [](DnsTestServer& dns) { dns.AddA("other.example.com", "192.0.2.1"); }, false},
    {"name_without_address", [](DnsTestServer& dns) { dns.AddNameWithoutAddress("host.example.com"); }, false},
    {"address_for_another_name_only",
     [](DnsTestServer& dns) { dns.SetBehaviour(DnsTestServer::Behaviour::AddressOfOtherName); }, false},
    {"server_failure",
     [](DnsTestServer& dns) {
         dns.AddA("host.example.com", "192.0.2.1");
         dns.SetBehaviour(DnsTestServer::Behaviour::ServerFailure);
     },
     false},
    {"garbage_answer",
     [](DnsTestServer& dns) {
         dns.AddA("host.example.com", "192.0.2.1");
         dns.SetBehaviour(DnsTestServer::Behaviour::Garbage);
     },
     false},
    {"truncated_answer",
     [](DnsTestServer& dns) {
         dns.AddA("host.example.com", "192.0.2.1");
         dns.SetBehaviour(DnsTestServer::Behaviour::Truncated);
     },
     false},
    {"silent_server",
     [](DnsTestServer& dns) {
         dns.AddA("host.example.com", "192.0.2.1");
         dns.SetBehaviour(DnsTestServer::Behaviour::Silent);
     },
     false},
};

void PrintTo(const DnsCase& test, std::ostream* out) { *out << test.name; }

class DnsQuestionTest : public testing::TestWithParam<DnsCase> {};

TEST_P(DnsQuestionTest, KnowsTheHostExactlyWhenAnAddressComesBack)
{
    DnsTestServer dns;
    GetParam().setUp(dns);
    // An expected answer gets a generous limit, as a loaded machine may be slow to give it; an
    // expected "no" comes from a short one, since a time-out also means "no".
    const DnsQuestionOptions options{dns.Port(), GetParam().expected ? 5s : 300ms, 1};
    EXPECT_EQ(NameServerKnowsHost(Addresses({"127.0.0.1"}), "host.example.com", options, nullptr),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Answers, DnsQuestionTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<DnsCase>& named) { return std::string(named.param.name); });

TEST(DnsQuestionAskingTest, AsksForBothAddressTypesOfTheGivenName)
{
    DnsTestServer dns;
    dns.AddNameWithoutAddress("host.example.com");
    EXPECT_FALSE(NameServerKnowsHost(Addresses({"127.0.0.1"}), "host.example.com", {dns.Port(), 2s, 1}, nullptr));
    std::vector<std::pair<std::string, std::uint16_t>> asked;
    for (const auto& question : dns.Questions()) {
        asked.emplace_back(question.name, question.type);
    }
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::uint16_t>>{{"host.example.com", 1},
                                                                         {"host.example.com", 28}}));
}

TEST(DnsQuestionAskingTest, MovesOnToTheNextAddressOfTheServer)
{
    // Nothing answers on ::1 at that port, so the question goes on to 127.0.0.1.
    DnsTestServer dns;
    dns.AddA("host.example.com", "192.0.2.1");
    EXPECT_TRUE(NameServerKnowsHost(Addresses({"::1", "127.0.0.1"}), "host.example.com", {dns.Port(), 1s, 1}, nullptr));
}

TEST(DnsQuestionAskingTest, AsksNothingWithoutServerOrName)
{
    DnsTestServer dns;
    dns.AddA("host.example.com", "192.0.2.1");
    EXPECT_FALSE(NameServerKnowsHost({}, "host.example.com", {dns.Port(), 2s, 1}, nullptr));
    EXPECT_FALSE(NameServerKnowsHost(Addresses({"127.0.0.1"}), "", {dns.Port(), 2s, 1}, nullptr));
    EXPECT_TRUE(dns.Questions().empty());
}

TEST(DnsQuestionAskingTest, CancelEndsAWaitForASilentServer)
{
    // The time limit is an hour: only the cancel flag can end this question.
    DnsTestServer dns;
    dns.SetBehaviour(DnsTestServer::Behaviour::Silent);
    CancelFlag cancel;
    bool known = true;
    std::thread asker([&] {
        known = NameServerKnowsHost(Addresses({"127.0.0.1"}), "host.example.com", {dns.Port(), 1h, 1}, &cancel);
    });
    const bool asked = dns.WaitForQuestions(1);
    cancel.Raise();
    asker.join();
    EXPECT_TRUE(asked);
    EXPECT_FALSE(known);
}

}  // namespace
}  // namespace zarvel
