/*
 * Feeds registry answers to WhoisAnswerParser and compares the name servers it collected with an
 * expected list. Every case runs whole and then cut into pieces, with a new parser for each run,
 * so what the parser keeps between Feed calls must give the same servers wherever the cuts fall.
 * Servers are read after the last piece and nothing marks the end of the answer, so a final line
 * without a line end yields no server.
 */
#include "probe/whois_answer_parser.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace zarvel {
namespace {

using namespace std::string_literals;
using Servers = std::vector<std::string>;

struct ParserCase {
    const char* name;
    // A std::string rather than a char pointer, because one answer starts with a NUL byte: its ""s
    // literal keeps the full length, where a pointer would end the text at once.
    std::string answer;
    NserverLines nserverLines;
    Servers expected;
};

// A one-character value such as x is dropped while a1 is kept, so two characters are enough for a
// server.
const ParserCase kCases[] = {
    {"two_servers_in_order", "Domain Name: A.COM\r\n   Name Server: NS1.A.COM\r\n   Name Server: NS2.A.COM\r\n",
     NserverLines::No, {"NS1.A.COM", "NS2.A.COM"}},
    {"one_character_value_skipped", "Name Server: x\r\nName Server: ns.b\r\n", NserverLines::No, {"ns.b"}},
    {"other_capitals_not_recognised", "name server: ns1.a\r\nNAME SERVER: ns2.a\r\nName server: ns3.a\r\n",
     NserverLines::No, {}},
    {"blank_values_skipped", "Name Server:   \t \r\nName Server:\r\n", NserverLines::No, {}},
    {"trim_set_removed_at_both_ends", "Name Server: \t\bns1.a.com \b\t\r\n", NserverLines::No, {"ns1.a.com"}},
    {"last_line_without_line_end_gives_nothing", "Name Server: ns1.a.com\nName Server: ns2.a.com",
     NserverLines::No, {"ns1.a.com"}},
    {"bare_cr_and_bare_lf_end_lines", "Name Server: a1\rName Server: b2\n", NserverLines::No, {"a1", "b2"}},
    {"label_inside_a_line", "xName Server: y1.z\n", NserverLines::No, {"y1.z"}},
    {"binary_around_a_line", "\0\xff\x01Name Server: ns1.a.com\r\n\0\0\x80"s, NserverLines::No,
     {"ns1.a.com"}},
    {"nserver_lines_ignored_for_other_registries", "nserver: a.dns.br\n", NserverLines::No, {}},
    {"nserver_lines_first_word", "owner: X\nnserver:     a.dns.br\nnserver: b.dns.br 200.160.2.3\nnsstat: 1 AA\n",
     NserverLines::Yes, {"a.dns.br", "b.dns.br"}},
    {"nserver_only_at_line_start", " nserver: c.dns.br\nremarks: nserver: d.dns.br\n", NserverLines::Yes, {}},
    {"both_labels_for_the_brazilian_registry", "Name Server: ns1.a.br\nnserver: ns2.a.br\n", NserverLines::Yes,
     {"ns1.a.br", "ns2.a.br"}},
    {"empty_answer", "", NserverLines::No, {}},
};

void PrintTo(const ParserCase& test, std::ostream* out) { *out << test.name; }

class WhoisAnswerParserTest : public testing::TestWithParam<ParserCase> {};

TEST_P(WhoisAnswerParserTest, FindsTheNameServersWhole)
{
    WhoisAnswerParser parser(GetParam().nserverLines);
    parser.Feed(GetParam().answer);
    EXPECT_EQ(parser.NameServers(), GetParam().expected);
}

TEST_P(WhoisAnswerParserTest, FindsTheSameNameServersInAnyPieces)
{
    const std::string& answer = GetParam().answer;
    {
        SCOPED_TRACE("byte by byte");
        WhoisAnswerParser parser(GetParam().nserverLines);
        // Cuts between every two bytes, so labels, values and CR LF pairs are all split.
        for (char c : answer) {
            parser.Feed(std::string_view(&c, 1));
        }
        EXPECT_EQ(parser.NameServers(), GetParam().expected);
    }
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE("random pieces, seed " + std::to_string(seed));
        std::mt19937 random(seed);
        WhoisAnswerParser parser(GetParam().nserverLines);
        for (size_t at = 0; at < answer.size();) {
            // A length of 0 feeds an empty piece and leaves the position as it was; substr
            // shortens a piece that runs past the end.
            const size_t piece = std::uniform_int_distribution<size_t>(0, 9)(random);
            parser.Feed(std::string_view(answer).substr(at, piece));
            at += piece;
        }
        EXPECT_EQ(parser.NameServers(), GetParam().expected);
    }
}

// Case names become part of the test names, so they must be unique and hold just letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Answers, WhoisAnswerParserTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ParserCase>& named) { return std::string(named.param.name); });

}  // namespace
}  // namespace zarvel
