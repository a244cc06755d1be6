// The cost of the HTTP status probe against the in-process fake server on loopback:
//   1. sequential probes of a redirect answer: per-probe time (median, 90th percentile) and
//      probes per second;
//   2. probes of links whose body is 1 GiB or endless: time per probe, body bytes the client
//      took in, and bytes the server managed to send before the client hung up.
//
// Run: build/bench/status_probe_bench [probes]   (default 2000 probes)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "probe/check_url.h"
#include "http/w3client.h"
#include "support/http_test_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using zarvel::testing::HttpTestConnection;
using zarvel::testing::HttpTestServer;

double Microseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::micro>(duration).count();
}

// Sorts a copy, so the caller's values keep their order, and rounds the rank down: 2000 values at
// 0.5 give index 999, at 0.9 index 1799, and 1.0 gives the largest. There must be at least one
// value, since size() - 1 would wrap around on none.
double Percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const auto index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[index];
}

// Times each probe alone and also the whole run, so the throughput includes the loop's own
// bookkeeping and is not just the inverse of the median.
void SequentialProbes(int probes)
{
    HttpTestServer server;
    server.SetAnswer("HTTP/1.0 302 Found\r\nServer: bench\r\nLocation: /target/page.html\r\n\r\n");
    const std::string url = server.Url("/a/b.html");
    const zarvel::CCheckUrl check;
    std::string redirect;
    // These 50 probes are not timed, so that first-use costs stay out of the figures.
    for (int i = 0; i < 50; ++i)  // warm-up
        (void)check.ProbeStatus(url, redirect);

    std::vector<double> times;
    times.reserve(static_cast<size_t>(probes));
    int failures = 0;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < probes; ++i) {
        const Clock::time_point before = Clock::now();
        const int code = check.ProbeStatus(url, redirect);
        times.push_back(Microseconds(Clock::now() - before));
        // A probe counts as good only when it reports the 302 itself; the time of a failed one
        // stays in the figures.
        failures += code != 302 ? 1 : 0;
    }
    const double seconds = Microseconds(Clock::now() - start) / 1e6;
    std::printf("sequential probes: %d probes, %d failed\n", probes, failures);
    std::printf("  per probe: median %.0f us, 90th percentile %.0f us\n", Percentile(times, 0.5),
                Percentile(times, 0.9));
    std::printf("  throughput: %.0f probes/s\n", probes / seconds);
}

// Each round makes two passes over the same link, one through the probe for its time and the bytes
// the server sent, one through W3Client for the body bytes taken in. Either pass can add a
// failure.
void LargeBodyProbes(const char* name, const std::string& head, unsigned long long bodyBytes)
{
    HttpTestServer server;
    const std::string chunk(64 * 1024, 'x');
    server.SetHandler([&](HttpTestConnection& connection) {
        if (!connection.Send(head))
            return;
        // One GiB is 16384 chunks of 64 KiB. With bodyBytes at its highest value the counter wraps
        // from 2^64 - 65536 back to 0 and never reaches the limit, so only a failed Send ends the
        // loop.
        for (unsigned long long sent = 0; sent < bodyBytes; sent += chunk.size()) {
            if (!connection.Send(chunk))
                return;
        }
    });
    const std::string url = server.Url("/big");
    constexpr int kRounds = 20;
    std::vector<double> probeTimes;
    std::vector<double> serverBytes;
    std::vector<double> clientBytes;
    int failures = 0;
    for (int round = 0; round < kRounds; ++round) {
        // The probe itself.
        const zarvel::CCheckUrl check;
        std::string redirect;
        const std::uint64_t sentBefore = server.BytesSent();
        const Clock::time_point before = Clock::now();
        failures += check.ProbeStatus(url, redirect) != 200 ? 1 : 0;
        probeTimes.push_back(Microseconds(Clock::now() - before));
        // Comes before the counter is read because the server may still be sending when the probe
        // returns.
        server.WaitUntilIdle();
        serverBytes.push_back(static_cast<double>(server.BytesSent() - sentBefore));

        // The same steps through the client, to see how much of the body it took in.
        zarvel::W3Client client;
        if (client.Connect(url, std::nullopt, std::nullopt, "Mozilla/4.0 (compatible; )") &&
            client.Request("/big", std::nullopt, zarvel::INTERNET_FLAG_NO_AUTO_REDIRECT) &&
            client.QueryStatusCode() == 200) {
            clientBytes.push_back(static_cast<double>(client.ReceivedBodyBytes()));
        } else {
            ++failures;
        }
        client.CloseHandles();
        // Keeps the bytes of this pass out of the next round's difference.
        server.WaitUntilIdle();
    }
    std::printf("%s: %d probes, %d failed\n", name, kRounds, failures);
    std::printf("  per probe: median %.0f us, max %.0f us\n", Percentile(probeTimes, 0.5), Percentile(probeTimes, 1.0));
    std::printf("  body bytes taken in by the client: median %.0f, max %.0f\n", Percentile(clientBytes, 0.5),
                Percentile(clientBytes, 1.0));
    std::printf("  bytes the server sent before the client hung up: median %.0f, max %.0f\n",
                Percentile(serverBytes, 0.5), Percentile(serverBytes, 1.0));
}

}  // namespace

int main(int argc, char** argv)
{
    // Text that is not a number gives 0 from atoi and so runs one probe, as do 0 and negative
    // numbers; Percentile thus gets at least one time.
    const int probes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    SequentialProbes(probes);
    constexpr unsigned long long kGiB = 1ULL << 30;
    LargeBodyProbes("1 GiB body", "HTTP/1.0 200 OK\r\nContent-Length: 1073741824\r\n\r\n", kGiB);
    // Without a Content-Length an HTTP/1.0 body runs until the connection closes.
    LargeBodyProbes("endless body", "HTTP/1.0 200 OK\r\n\r\n", ~0ULL);
    return 0;
}
