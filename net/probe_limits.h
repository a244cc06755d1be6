#pragma once
// Every time limit of the network probes, in one place. A dead or silent server must not
// hold a row for long; a live one on a slow line still gets its answer.

#include <chrono>
#include <cstddef>

namespace zarvel::limits {

using std::chrono::milliseconds;
using namespace std::chrono_literals;

// HTTP (status probe and page download).
inline constexpr milliseconds kHttpConnect = 10s;      // TCP and TLS set-up
inline constexpr milliseconds kHttpHeaders = 15s;      // then up to the end of the headers (per redirect hop)
inline constexpr milliseconds kHttpBodyStall = 15s;    // longest pause while a body is read
inline constexpr milliseconds kHttpBodyStart = 2s;     // the first bytes of a refusal's body, read for evidence
inline constexpr int kHttpMaxRedirects = 10;           // when the client follows redirects itself
inline constexpr size_t kHttpMaxHeaderBytes = 256 * 1024;  // all header lines of one answer, interim ones included
inline constexpr milliseconds kHttpPageStart = 5s;     // the start of a 200 page, read for a "not found" text
inline constexpr size_t kHttpPageStartBytes = 64 * 1024;   // how much of it

// Page download for the web-page import.
inline constexpr int kPageMaxRedirectExchanges = 10;   // redirect answers followed by hand
inline constexpr milliseconds kPageDownloadTotal = 120s;  // whole download, all exchanges
inline constexpr size_t kPageMaxBytes = size_t{64} << 20;  // body as sent, and once decoded

// Whois (host probe). A silent whois server costs one exchange; only a complete answer that
// names no name server leads to the second ("www.") exchange.
inline constexpr milliseconds kWhoisConnect = 5s;      // per address of the whois server
inline constexpr milliseconds kWhoisExchange = 15s;    // whole exchange: connect, send, answer
inline constexpr size_t kWhoisMaxAnswerBytes = 1 << 20;
inline constexpr milliseconds kWhoisRetryDelay = 200ms;  // before the "www." query
inline constexpr int kWhoisQuestionsPerServer = 2;     // at once, to one registry server, in the process

// DNS question to the domain's own name server (host probe). The whole question (its A and
// AAAA queries together) ends after kDnsQueryTimeout * kDnsQueryTries for each address asked
// (at most one IPv4 and one IPv6 address of the server).
inline constexpr milliseconds kDnsQueryTimeout = 2s;   // per try
inline constexpr int kDnsQueryTries = 2;

// The system resolver (host probe): names of the whois server and of the name server, and the
// final decision on the host itself. The lookup is abandoned after this time.
inline constexpr milliseconds kSystemResolverTimeout = 10s;

}  // namespace zarvel::limits
