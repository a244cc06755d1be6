// Cost of one host probe against in-process fake servers on loopback: the whois exchange(s),
// the DNS question to the name server, and the resolver, without the pause before the "www."
// query (set to zero here). No process is started.
//
// Usage: host_probe_bench [probes per case]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "probe/check_url.h"
#include "probe/host_probe_settings.h"
#include "support/dns_test_server.h"
#include "support/whois_test_server.h"

namespace {

using namespace std::chrono_literals;
using zarvel::CCheckUrl;
using zarvel::HostProbeSettings;
using zarvel::ScopedHostProbeSettings;
using zarvel::test::DnsTestServer;
using zarvel::test::WhoisTestServer;

// One URL to probe and the verdict the fake servers should lead to.
struct Case {
    const char* name;
    const char* url;
    bool expected;
};

// Times each probe separately, one after another, then sorts the times to read off the median and
// the 95th percentile. `probes` must be at least 1, as the mean divides by it and the percentiles
// index the list; main sees to that.
void Measure(const Case& test, int probes)
{
    const CCheckUrl probe;
    std::vector<double> micros;
    micros.reserve(static_cast<size_t>(probes));
    int wrong = 0;
    for (int index = 0; index < probes; ++index) {
        const auto start = std::chrono::steady_clock::now();
        const bool alive = probe.ProbeHost(test.url);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        // Wrong verdicts are counted, not fatal. A count above zero means the times may belong to
        // another path than the case names.
        wrong += alive == test.expected ? 0 : 1;
    }
    std::sort(micros.begin(), micros.end());
    double total = 0;
    for (const double value : micros) {
        total += value;
    }
    // With 500 probes the median is entry 250 and p95 entry 475; both indexes stay below the size
    // for any count from 1 up.
    std::printf("%-40s mean %8.1f us  median %8.1f us  p95 %8.1f us  (%d probes, %d wrong)\n", test.name,
                total / probes, micros[micros.size() / 2], micros[micros.size() * 95 / 100], probes, wrong);
}

}  // namespace

int main(int argc, char** argv)
{
    // atoi gives 0 for text that is no number, which becomes a single probe.
    const int probes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;

    // Knows only example.com and names loopback addresses as its name servers, which keeps the DNS
    // question on this machine. Any other query gets "No match".
    WhoisTestServer whois([](const std::string& query) {
        if (query.starts_with("=example.com ")) {
            return WhoisTestServer::Answer("Domain Name: EXAMPLE.COM\r\n   Name Server: 127.0.0.1\r\n"
                                           "   Name Server: 127.0.0.2\r\n>>> Last update <<<\r\n");
        }
        return WhoisTestServer::Answer("No match for domain.\r\n");
    });
    DnsTestServer dns;
    dns.AddA("example.com", "192.0.2.10");

    // Filled in after both servers exist, because their ports are taken from the running objects.
    HostProbeSettings settings;
    settings.whoisHost = "127.0.0.1";
    settings.whoisPort = whois.Port();
    settings.dnsPort = dns.Port();
    settings.whoisRetryDelay = 0ms;
    // Has to stay in scope until the last Measure call, since the probes are meant to run under
    // these settings.
    const ScopedHostProbeSettings scoped(std::move(settings));

    const Case cases[] = {
        {"whois + name server knows the host", "http://www.example.com/index.html", true},
        {"whois twice, no name server (dead)", "http://www.example.net/", false},
        {"no registry, resolver decides", "http://127.0.0.1:8080/", true},
    };
    for (const Case& test : cases) {
        Measure(test, probes);
    }
    return 0;
}
