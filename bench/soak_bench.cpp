// Soak: 20,000 links through the run engine with its default limits, against a farm of
// in-process servers on loopback that misbehave on purpose (resets, stalls, truncated answers,
// garbage status lines, slow trickles) and host names whose name server never answers. The
// probes keep their own time limits. It reports the resident memory every 1,000 finished
// links, the open descriptors before and after the run, whether every row got its cells, and
// where the time went.
//
//   build/bench/soak_bench [links] [farm hosts] [stalls]
//
// Defaults: 20000 links over 20 hosts, 50 stalled links in 10,000 (0.5 %); the stalls given
// are taken from the plain "ok" links.
//
// Exits with 1 when a row got no result, a descriptor or thread stayed behind, or the run
// did not complete.

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "check/check_run_engine.h"
#include "probe/check_url_probe.h"
#include "probe/host_probe_settings.h"
#include "check/row_check.h"
#include "loopback_name_probe.h"
#include "net/probe_limits.h"
#include "net/url_text.h"
#include "process_figures.h"
#include "soak_farm.h"
#include "support/dns_test_server.h"
#include "support/whois_test_server.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using zarvel::bench::Fault;
using zarvel::bench::FaultName;
using zarvel::bench::kAllFaults;
using zarvel::bench::SoakFarm;
using zarvel::test::DnsTestServer;
using zarvel::test::WhoisTestServer;

// Links of each fault in 10,000. Stalls are rare on purpose: each holds a row until the
// probe's time limit.
constexpr std::array<int, kAllFaults.size()> kDefaultFaultShare = {
    5650,  // ok
    1000,  // notfound
    1000,  // redirect
    500,   // reset
    50,    // stall
    300,   // truncated headers
    300,   // truncated body
    500,   // garbage status line
    200,   // trickled headers (about 4 s each)
    500,   // trickled body
};

// Links that name a host (rather than a farm address), in 100; their host probe asks whois and
// the domain's name server.
constexpr int kNamedLinkPercent = 3;

// How the host probe of a named host goes.
enum class NameKind {
    Address,  // not a name: a farm address, decided by the resolver at once
    Known,    // the registry names a name server that knows the host
    Quiet,    // the registry names a name server that never answers (a DNS time-out)
    Gone,     // the registry names no name server for the domain nor for "www." + domain
};
constexpr std::array kNameKinds = {NameKind::Address, NameKind::Known, NameKind::Quiet, NameKind::Gone};
constexpr std::array<const char*, 4> kNameKindNames = {"farm address", "name, server knows it",
                                                       "name, server silent", "name, no name server"};

constexpr const char* kKnownNameServer = "127.0.0.1";  // where the answering DNS server listens
constexpr const char* kQuietNameServer = "127.0.0.2";  // a bound UDP port that never answers

constexpr auto kRunLimit = 30min;  // the run is stopped (and reported as a failure) after this

std::uint64_t Mix(std::uint64_t value)
{
    // splitmix64: a fixed, well-spread pseudo-random mix of the link number.
    value += 0x9e3779b97f4a7c15ULL;
    value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ULL;
    value = (value ^ (value >> 27)) * 0x94d049bb133111ebULL;
    return value ^ (value >> 31);
}

struct NamedHost {
    std::string name;
    NameKind kind = NameKind::Known;
    int farmHost = 0;
};

// The named hosts: "known-0001.com", "quiet-0002.com", "gone-0003.com", ..., each standing for
// one farm address. Half are known, a quarter quiet, a quarter gone.
std::vector<NamedHost> MakeNamedHosts(int count, int farmHosts)
{
    std::vector<NamedHost> hosts;
    for (int index = 0; index < count; ++index) {
        NamedHost host;
        host.kind = index % 4 < 2 ? NameKind::Known : index % 4 == 2 ? NameKind::Quiet : NameKind::Gone;
        const char* prefix = host.kind == NameKind::Known ? "known" : host.kind == NameKind::Quiet ? "quiet" : "gone";
        char name[32];
        std::snprintf(name, sizeof name, "%s-%04d.com", prefix, index);
        host.name = name;
        host.farmHost = index % farmHosts;
        hosts.push_back(std::move(host));
    }
    return hosts;
}

struct Row {
    std::string url;
    Fault fault = Fault::Ok;
    NameKind nameKind = NameKind::Address;
    int sameHostRow = -1;
    // Filled by the run.
    std::string host;
    std::string code;
    std::string status;
    std::optional<std::string> redirection;
    int hostReports = 0;
    int finishReports = 0;
    Clock::time_point started{};
    double seconds = 0;
};

using FaultShare = std::array<int, kAllFaults.size()>;

std::vector<Row> MakeRows(int links, const FaultShare& faultShare, const SoakFarm& farm,
                          const std::vector<NamedHost>& named)
{
    const int farmHosts = static_cast<int>(farm.Hosts().size());
    std::vector<Row> rows(static_cast<size_t>(links));
    std::unordered_map<std::string, int> firstRowOfHost;
    for (int index = 0; index < links; ++index) {
        const std::uint64_t draw = Mix(static_cast<std::uint64_t>(index));
        Row& row = rows[static_cast<size_t>(index)];
        int share = static_cast<int>(draw % 10000);
        for (size_t kind = 0; kind < kAllFaults.size(); ++kind) {
            if (share < faultShare[kind]) {
                row.fault = kAllFaults[kind];
                break;
            }
            share -= faultShare[kind];
        }
        const bool isNamed = static_cast<int>((draw >> 20) % 100) < kNamedLinkPercent;
        if (isNamed) {
            const NamedHost& host = named[(draw >> 32) % named.size()];
            const std::string address = farm.Url(host.farmHost, row.fault, index);
            const size_t hostStart = address.find("://") + 3;
            row.url = address;
            row.url.replace(hostStart, farm.Hosts()[static_cast<size_t>(host.farmHost)].address.size(), host.name);
            row.nameKind = host.kind;
        } else {
            row.url = farm.Url(static_cast<int>((draw >> 40) % static_cast<std::uint64_t>(farmHosts)), row.fault, index);
        }
        // The first earlier row of the same host, as the window hands it over.
        const auto [first, inserted] = firstRowOfHost.emplace(zarvel::SameHostKey(row.url), index);
        row.sameHostRow = inserted ? -1 : first->second;
    }
    return rows;
}

zarvel::ResolveResult Resolved(const std::string& address)
{
    zarvel::ResolvedAddress resolved;
    sockaddr_in ipv4{};
    ipv4.sin_family = AF_INET;
    if (inet_pton(AF_INET, address.c_str(), &ipv4.sin_addr) != 1) {
        return {zarvel::ResolveStatus::NotFound, {}};
    }
    static_assert(sizeof ipv4 <= sizeof resolved.address);
    std::memcpy(&resolved.address, &ipv4, sizeof ipv4);
    resolved.length = sizeof ipv4;
    return {zarvel::ResolveStatus::Resolved, {resolved}};
}

double Mib(long kib)
{
    return static_cast<double>(kib) / 1024.0;
}

struct Sample {
    int finished = 0;
    double seconds = 0;
    zarvel::bench::ProcessStatus process;
    int descriptors = 0;
};

// The caller's side of the run: hands the rows over in order and keeps their cells.
class SoakRun final : public zarvel::CheckRunCallbacks {
public:
    explicit SoakRun(std::vector<Row>& rows) : m_rows(rows), m_deadline(Clock::now() + kRunLimit) {}

    std::optional<zarvel::RowToCheck> NextRow() override
    {
        if (m_next >= static_cast<int>(m_rows.size())) {
            return std::nullopt;
        }
        const int index = m_next++;
        const Row& row = m_rows[static_cast<size_t>(index)];
        zarvel::RowToCheck handed;
        handed.row = index;
        handed.url = row.url;
        handed.sameHostRow = row.sameHostRow;
        if (row.sameHostRow >= 0) {
            handed.sameHostCell = m_rows[static_cast<size_t>(row.sameHostRow)].host;
        }
        return handed;
    }
    void RowStarted(const zarvel::RowToCheck& row) override { At(row.row).started = Clock::now(); }
    void HostKnown(int row, const std::string& host) override
    {
        At(row).host = host;
        ++At(row).hostReports;
    }
    void RowFinished(int row, const zarvel::RowStatusCells& cells) override
    {
        Row& finished = At(row);
        finished.code = cells.code;
        finished.status = cells.status;
        finished.redirection = cells.redirection;
        finished.seconds = std::chrono::duration<double>(Clock::now() - finished.started).count();
        ++finished.finishReports;
        if (++m_finished % 1000 == 0) {
            TakeSample();
            PrintSample(m_samples.back());
        }
    }
    bool Flush() override { return true; }
    bool StopRequested() override { return Clock::now() >= m_deadline; }

    [[nodiscard]] const std::vector<Sample>& Samples() const noexcept { return m_samples; }

private:
    void TakeSample()
    {
        Sample sample;
        sample.finished = m_finished;
        sample.seconds = std::chrono::duration<double>(Clock::now() - m_start).count();
        sample.process = zarvel::bench::ReadProcessStatus();
        sample.descriptors = zarvel::bench::CountOf(zarvel::bench::OpenDescriptorsByKind());
        m_samples.push_back(sample);
    }
    void PrintSample(const Sample& sample) const
    {
        const long atFirst = m_samples.front().process.residentKib;
        std::printf("%8d %9.1f %10.1f %+11.1fM %8d %8ld\n", sample.finished, sample.seconds,
                    Mib(sample.process.residentKib), Mib(sample.process.residentKib - atFirst), sample.descriptors,
                    sample.process.threads);
        std::fflush(stdout);
    }

    Row& At(int row) { return m_rows.at(static_cast<size_t>(row)); }

    std::vector<Row>& m_rows;
    const Clock::time_point m_deadline;
    const Clock::time_point m_start = Clock::now();
    int m_next = 0;
    int m_finished = 0;
    std::vector<Sample> m_samples;
};

void PrintCurveHeader(const zarvel::bench::ProcessStatus& beforeRun)
{
    std::printf("\nResident memory every 1,000 finished links (before the run: %.1f MiB, %ld threads)\n",
                Mib(beforeRun.residentKib), beforeRun.threads);
    std::printf("%8s %9s %10s %12s %8s %8s\n", "links", "seconds", "VmRSS MiB", "vs 1,000", "fds", "threads");
    std::fflush(stdout);
}

void PrintGrowth(const std::vector<Sample>& samples)
{
    if (samples.size() < 2) {
        return;
    }
    const Sample& first = samples.front();
    const Sample& last = samples.back();
    long highest = 0;
    for (const Sample& sample : samples) {
        highest = std::max(highest, sample.process.residentKib);
    }
    const double perLink = static_cast<double>(last.process.residentKib - first.process.residentKib) * 1024.0 /
                           static_cast<double>(last.finished - first.finished);
    std::printf("growth after the first 1,000 links: %.1f bytes per link; highest sample %.1f MiB\n", perLink,
                Mib(highest));
}

// Whether a finished row shows what its server and its host's registry did. Truncated headers
// may count either way: with the status line whole, what came is the answer.
bool IsExpected(const Row& row, int index)
{
    const bool hostAlive = row.nameKind != NameKind::Gone;
    if (row.host != (hostAlive ? zarvel::kHostAlive : zarvel::kHostDead)) {
        return false;
    }
    switch (row.fault) {
    case Fault::Ok:
    case Fault::TruncatedBody:
    case Fault::TrickleHeaders:
    case Fault::TrickleBody:
        return row.code == "200";
    case Fault::NotFound:
    case Fault::GarbageStatus:  // an unreadable status reads as 404
        return row.code == "404";
    case Fault::Redirect:
        // The farm's Location is a path; the cell holds it made absolute on the farm address.
        return row.code == "302" && row.redirection && row.redirection->starts_with("http://127.0.1.") &&
               row.redirection->ends_with(SoakFarm::Path(Fault::Ok, index));
    case Fault::Reset:
    case Fault::Stall:
        return row.code == zarvel::kNoAnswerCode;
    case Fault::TruncatedHeaders:
        return row.code == "200" || row.code == zarvel::kNoAnswerCode;
    }
    return false;
}

struct Tally {
    int links = 0;
    double seconds = 0;
    double longest = 0;
    std::map<std::string, int> outcomes;  // "code status" or Host cell
};

std::string TopOutcomes(const std::map<std::string, int>& outcomes)
{
    std::vector<std::pair<int, std::string>> sorted;
    for (const auto& [outcome, count] : outcomes) {
        sorted.emplace_back(count, outcome);
    }
    std::sort(sorted.rbegin(), sorted.rend());
    std::string text;
    for (size_t index = 0; index < sorted.size() && index < 4; ++index) {
        text += (index == 0 ? "" : ", ") + sorted[index].second + " x" + std::to_string(sorted[index].first);
    }
    if (sorted.size() > 4) {
        text += ", ...";
    }
    return text;
}

void PrintTallies(const std::vector<Row>& rows, double wallSeconds)
{
    std::array<Tally, kAllFaults.size()> byFault{};
    std::array<Tally, kNameKinds.size()> byName{};
    double linkSeconds = 0;
    for (const Row& row : rows) {
        Tally& fault = byFault[static_cast<size_t>(row.fault)];
        ++fault.links;
        fault.seconds += row.seconds;
        fault.longest = std::max(fault.longest, row.seconds);
        ++fault.outcomes[row.code + " " + row.status];
        Tally& name = byName[static_cast<size_t>(row.nameKind)];
        ++name.links;
        name.seconds += row.seconds;
        name.longest = std::max(name.longest, row.seconds);
        ++name.outcomes[row.host.empty() ? "(none)" : row.host];
        linkSeconds += row.seconds;
    }
    std::printf("\n%-14s %6s %10s %9s %7s  %s\n", "link kind", "links", "mean ms", "max s", "time %",
                "Code Status (count)");
    for (size_t index = 0; index < kAllFaults.size(); ++index) {
        const Tally& tally = byFault[index];
        if (tally.links == 0) {
            continue;
        }
        std::printf("%-14s %6d %10.1f %9.2f %6.1f%%  %s\n", std::string(FaultName(kAllFaults[index])).c_str(),
                    tally.links, tally.seconds * 1000 / tally.links, tally.longest,
                    100 * tally.seconds / linkSeconds, TopOutcomes(tally.outcomes).c_str());
    }
    std::printf("\n%-24s %6s %10s %9s  %s\n", "host", "links", "mean ms", "max s", "Host cell (count)");
    for (size_t index = 0; index < kNameKinds.size(); ++index) {
        const Tally& tally = byName[index];
        if (tally.links == 0) {
            continue;
        }
        std::printf("%-24s %6d %10.1f %9.2f  %s\n", kNameKindNames[index], tally.links,
                    tally.seconds * 1000 / tally.links, tally.longest, TopOutcomes(tally.outcomes).c_str());
    }
    std::printf("\nwall time %.1f s for %zu links: %.2f ms per link; link time (start to cells) %.1f ms mean, "
                "%.1f links in progress on average\n",
                wallSeconds, rows.size(), wallSeconds * 1000 / static_cast<double>(rows.size()),
                linkSeconds * 1000 / static_cast<double>(rows.size()), linkSeconds / wallSeconds);
}

const char* EndName(zarvel::CheckRunEnd end)
{
    switch (end) {
    case zarvel::CheckRunEnd::Completed:
        return "completed";
    case zarvel::CheckRunEnd::Stopped:
        return "STOPPED (time limit of the soak)";
    case zarvel::CheckRunEnd::Abandoned:
        return "abandoned";
    }
    return "?";
}

}  // namespace

int main(int argc, char** argv)
{
    const int links = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
    const int farmHosts = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 250) : 20;
    FaultShare faultShare = kDefaultFaultShare;
    if (argc > 3) {
        const auto stall = static_cast<size_t>(Fault::Stall);
        const int stalls = std::clamp(std::atoi(argv[3]), 0, faultShare[0] + faultShare[stall]);
        faultShare[0] += faultShare[stall] - stalls;
        faultShare[stall] = stalls;
    }
    bool sound = true;

    const auto atStart = zarvel::bench::OpenDescriptorsByKind();
    const zarvel::bench::ProcessStatus processAtStart = zarvel::bench::ReadProcessStatus();
    {
        SoakFarm farm(farmHosts);
        const std::vector<NamedHost> named = MakeNamedHosts(std::max(4, links / 64), farmHosts);
        std::map<std::string, std::string> addresses;  // our hosts file
        for (const NamedHost& host : named) {
            addresses[host.name] = farm.Hosts()[static_cast<size_t>(host.farmHost)].address;
        }

        // The registry: a name server for known and quiet domains, none for gone ones.
        WhoisTestServer whois([](const std::string& query) {
            if (query.starts_with("=known-")) {
                return WhoisTestServer::Answer(std::string("Domain Name: SOAK\r\n   Name Server: ") + kKnownNameServer +
                                               "\r\n");
            }
            if (query.starts_with("=quiet-")) {
                return WhoisTestServer::Answer(std::string("Domain Name: SOAK\r\n   Name Server: ") + kQuietNameServer +
                                               "\r\n");
            }
            return WhoisTestServer::Answer("No match for domain.\r\n");
        });
        DnsTestServer dns;
        for (const NamedHost& host : named) {
            if (host.kind == NameKind::Known) {
                dns.AddA(host.name, addresses[host.name]);
            }
        }
        const zarvel::bench::SilentUdpPort quietNameServer(kQuietNameServer, dns.Port());

        zarvel::HostProbeSettings settings;  // the program's own time limits
        settings.whoisHost = "127.0.0.1";
        settings.whoisPort = whois.Port();
        settings.dnsPort = dns.Port();
        settings.systemResolver = [&addresses](const std::string& name) {
            const auto found = addresses.find(name);
            return Resolved(found == addresses.end() ? name : found->second);
        };
        const zarvel::ScopedHostProbeSettings scopedSettings(std::move(settings));

        std::vector<Row> rows = MakeRows(links, faultShare, farm, named);
        int namedLinks = 0;
        for (const Row& row : rows) {
            namedLinks += row.nameKind == NameKind::Address ? 0 : 1;
        }
        std::printf("soak: %d links over %d farm hosts (127.0.1.1-%d) and %zu host names (%d links), %d stalls in "
                    "10,000; %d jobs, %d per host; header limit %lld s, DNS %lld s x %d tries\n",
                    links, farmHosts, farmHosts, named.size(), namedLinks, faultShare[static_cast<size_t>(Fault::Stall)], zarvel::kDefaultCheckJobs,
                    zarvel::kDefaultChecksPerHost, static_cast<long long>(zarvel::limits::kHttpHeaders.count() / 1000),
                    static_cast<long long>(zarvel::limits::kDnsQueryTimeout.count() / 1000),
                    zarvel::limits::kDnsQueryTries);
        std::fflush(stdout);

        const auto beforeRun = zarvel::bench::OpenDescriptorsByKind();
        const zarvel::bench::ProcessStatus processBeforeRun = zarvel::bench::ReadProcessStatus();
        const auto runStart = Clock::now();
        zarvel::CheckRunEnd end = zarvel::CheckRunEnd::Abandoned;
        PrintCurveHeader(processBeforeRun);
        SoakRun run(rows);
        {
            zarvel::CCheckUrlProbe realProbe;
            zarvel::bench::LoopbackNameProbe probe(realProbe, addresses);
            zarvel::CheckRunEngine engine(probe, zarvel::CheckRunLimits{});
            end = engine.Run(run);
        }
        const double wallSeconds = std::chrono::duration<double>(Clock::now() - runStart).count();
        // Every client socket is closed by now; the farm closes its ends when it sees that.
        const bool farmIdle = farm.WaitUntilIdle(5.0);
        const auto afterRun = zarvel::bench::OpenDescriptorsByKind();
        const zarvel::bench::ProcessStatus processAfterRun = zarvel::bench::ReadProcessStatus();

        std::printf("run %s in %.1f s\n", EndName(end), wallSeconds);
        sound = sound && end == zarvel::CheckRunEnd::Completed;
        PrintGrowth(run.Samples());
        std::printf("threads after the run %ld (before %ld)\n", processAfterRun.threads, processBeforeRun.threads);
        sound = sound && processAfterRun.threads == processBeforeRun.threads;

        int withHost = 0;
        int withCells = 0;
        int complete = 0;
        int reportedTwice = 0;
        for (const Row& row : rows) {
            withHost += row.host.empty() ? 0 : 1;
            withCells += row.code.empty() || row.finishReports == 0 ? 0 : 1;
            complete += !row.host.empty() && !row.code.empty() && row.hostReports == 1 && row.finishReports == 1;
            reportedTwice += row.hostReports > 1 || row.finishReports > 1 ? 1 : 0;
        }
        std::printf("\nrows with Host cell %d / %d, with Code and Status %d / %d, both and each reported once %d / %d"
                    " (reported twice: %d)\n",
                    withHost, links, withCells, links, complete, links, reportedTwice);
        sound = sound && complete == links;
        int unexpected = 0;
        for (int index = 0; index < links; ++index) {
            unexpected += IsExpected(rows[static_cast<size_t>(index)], index) ? 0 : 1;
        }
        std::printf("rows whose cells differ from what their servers did: %d\n", unexpected);
        sound = sound && unexpected == 0;
        PrintTallies(rows, wallSeconds);

        const zarvel::bench::FarmCounts counts = farm.Counts();
        std::printf("\nfarm: %llu connections accepted, %llu closed, %llu bad requests, at most %llu open at once\n",
                    static_cast<unsigned long long>(counts.accepted), static_cast<unsigned long long>(counts.closed),
                    static_cast<unsigned long long>(counts.badRequests),
                    static_cast<unsigned long long>(counts.mostOpenAtOnce));
        std::printf("\ndescriptors: %d at start; %d with the servers up, before the run (%llu of them the farm's);"
                    " %d after the run (farm idle: %s)\n",
                    zarvel::bench::CountOf(atStart), zarvel::bench::CountOf(beforeRun),
                    static_cast<unsigned long long>(farm.DescriptorsHeld()), zarvel::bench::CountOf(afterRun),
                    farmIdle ? "yes" : "NO");
        std::printf("  change over the run: %s\n", zarvel::bench::DescriptorDifference(beforeRun, afterRun).c_str());
        sound = sound && farmIdle && beforeRun == afterRun;
    }
    const auto atEnd = zarvel::bench::OpenDescriptorsByKind();
    const zarvel::bench::ProcessStatus processAtEnd = zarvel::bench::ReadProcessStatus();
    std::printf("  %d with the servers gone (change since the start: %s); threads %ld (at start %ld)\n",
                zarvel::bench::CountOf(atEnd), zarvel::bench::DescriptorDifference(atStart, atEnd).c_str(),
                processAtEnd.threads, processAtStart.threads);
    sound = sound && atStart == atEnd && processAtEnd.threads == processAtStart.threads;
    std::printf("\n%s\n", sound ? "soak passed" : "SOAK FAILED");
    return sound ? 0 : 1;
}
