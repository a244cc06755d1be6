// The host probe: the registry's whois server names the domain's name servers, the first of
// them is asked whether it knows the host, and the system resolver decides where that path
// gives no answer. A registry that names no name server at all makes the host dead.
//
// Whois codes beyond their plain meaning: -4 also stands for an answer that was cut off (time
// limit, size cap, broken connection) before it named a name server, since only a whole answer
// can say that there is none. A cancelled lookup gives a negative code, and a cancelled probe
// answers false without asking anyone else.

#include <algorithm>
#include <string>
#include <thread>
#include <utility>

#include "probe/check_url.h"
#include "probe/dns_question.h"
#include "probe/host_probe_settings.h"
#include "probe/host_resolver.h"
#include "probe/host_text.h"
#include "probe/whois_answer_parser.h"
#include "probe/whois_exchange.h"
#include "probe/whois_server_gate.h"
#include "probe/whois_server_table.h"
#include "net/host_name.h"
#include "platform/text.h"

namespace zarvel {

namespace {

constexpr std::string_view kWwwPrefix = "www.";

ResolveResult SystemResolve(const HostProbeSettings& settings, const std::string& name, const CancelFlag* cancel)
{
    if (IsCancelled(cancel)) {
        return {ResolveStatus::Cancelled, {}};
    }
    if (settings.systemResolver) {
        return settings.systemResolver(name);
    }
    return ResolveWithSystemResolver(name, settings.systemResolverTimeout, cancel);
}

// A host name or name server the probe puts into a DNS question: no blank, no double quotation
// mark, no control character. Anything else is not a name a server could know.
bool IsAskableName(std::string_view name)
{
    return !name.empty() && std::none_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f || c == ' ' || c == '"';
    });
}

// Waits out the pause before the second whois query; false when cancelled meanwhile.
bool PauseUnlessCancelled(std::chrono::milliseconds pause, const CancelFlag* cancel)
{
    const auto end = std::chrono::steady_clock::now() + pause;
    for (;;) {
        if (IsCancelled(cancel)) {
            return false;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) {
            return true;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kCancelPollInterval, end - now));
    }
}

// The registered domain of a host: the label in front of the matched suffix plus the suffix
// ("www.L1.L2.com" gives "L2.com"). A host with nothing in front of the suffix stays whole.
std::string DomainOfHost(const std::string& host, const std::string& suffix)
{
    const size_t suffixStart = host.size() - suffix.size();
    if (suffixStart < 2) {
        return host;
    }
    const size_t dot = host.rfind('.', suffixStart - 2);
    return dot == std::string::npos ? host : host.substr(dot + 1);
}

}  // namespace

bool CCheckUrl::ProbeHost(std::string_view url) const
{
    return ProbeHost(url, nullptr);
}

namespace {

WhoisFinding WhoisFindingOfCode(int code) noexcept
{
    switch (code) {
    case 0:
        return WhoisFinding::NameServers;
    case 1:
        return WhoisFinding::NoNameServers;
    case -1:
        return WhoisFinding::NotAsked;
    default:
        return WhoisFinding::Unreachable;
    }
}

NameServerFinding NameServerFindingOf(NameServerAnswer answer) noexcept
{
    switch (answer) {
    case NameServerAnswer::Known:
        return NameServerFinding::Known;
    case NameServerAnswer::NoSuchName:
        return NameServerFinding::NoSuchName;
    case NameServerAnswer::NoAddress:
        return NameServerFinding::NoAddress;
    case NameServerAnswer::Failing:
        return NameServerFinding::Failing;
    case NameServerAnswer::Silent:
        break;
    }
    return NameServerFinding::Silent;
}

ResolverFinding ResolverFindingOf(ResolveStatus status) noexcept
{
    switch (status) {
    case ResolveStatus::Resolved:
        return ResolverFinding::Resolved;
    case ResolveStatus::NotFound:
        return ResolverFinding::NotFound;
    case ResolveStatus::TimedOut:
    case ResolveStatus::Failed:
    case ResolveStatus::Cancelled:
        break;
    }
    return ResolverFinding::Failed;
}

}  // namespace

bool CCheckUrl::ProbeHost(std::string_view url, HostEvidence* evidence) const
{
    HostEvidence scratch;
    HostEvidence& found = evidence != nullptr ? *evidence : scratch;
    found = {};
    found.probed = true;
    const auto finish = [&](bool alive) {
        found.alive = alive;
        return alive;
    };
    const auto resolve = [&] {
        const ResolverFinding finding = ResolveHostFinding(url);
        found.resolver = finding;
        return finding == ResolverFinding::Resolved;
    };

    std::vector<std::string> nameServers;
    bool www = false;
    const int code = QueryNameServers(url, nameServers, www);
    found.whois = WhoisFindingOfCode(code);
    found.nameServers = nameServers;
    if (IsCancelled(m_cancel)) {
        return finish(false);
    }
    if (nameServers.empty()) {
        return finish(code < 0 ? resolve() : false);
    }

    // With name servers of the bare domain, the question is about the name behind "www.".
    std::string target = AsciiLowerCopy(ProbeHostName(url));
    if (!www) {
        const size_t wwwAt = target.find(kWwwPrefix);
        if (wwwAt != std::string::npos) {
            target.erase(0, wwwAt + kWwwPrefix.size());
        }
    }
    const std::string& nameServer = nameServers.front();
    if (IsAskableName(target) && IsAskableName(nameServer)) {
        const auto settings = CurrentHostProbeSettings();
        const ResolveResult server = SystemResolve(*settings, nameServer, m_cancel);
        // A name server whose name does not exist can never answer; one whose address the
        // local resolver could not look up was not asked at all.
        found.nameServer = server.status == ResolveStatus::NotFound ? NameServerFinding::Silent
                                                                    : NameServerFinding::NotAsked;
        if (server.status == ResolveStatus::Resolved) {
            const DnsQuestionOptions options{settings->dnsPort, settings->dnsQueryTimeout, settings->dnsQueryTries};
            found.nameServer = NameServerFindingOf(AskNameServer(server.addresses, target, options, m_cancel));
            if (found.nameServer == NameServerFinding::Known) {
                return finish(true);
            }
        }
        if (IsCancelled(m_cancel)) {
            return finish(false);
        }
    }
    return finish(resolve());
}

int CCheckUrl::QueryNameServers(std::string_view url, std::vector<std::string>& nameServers, bool& www) const
{
    nameServers.clear();
    www = false;
    const std::string host = ProbeHostName(url);
    std::string server;
    std::string suffix;
    FindWhoisServer(host, server, suffix);
    if (server.empty()) {
        return -1;
    }
    std::string domain = DomainOfHost(host, suffix);
    // A line break or other control character would end the query line early and make the rest
    // a query of its own; no registry lists such a name anyway.
    if (!IsAskableName(domain)) {
        return -1;
    }

    const auto settings = CurrentHostProbeSettings();
    const std::string whoisName = settings->whoisHost.empty() ? server : settings->whoisHost;
    const ResolveResult resolved = SystemResolve(*settings, ResolverNameOfHost(whoisName), m_cancel);
    if (resolved.status != ResolveStatus::Resolved) {
        return -3;
    }
    std::vector<ResolvedAddress> addresses;
    addresses.reserve(resolved.addresses.size());
    for (const ResolvedAddress& address : resolved.addresses) {
        addresses.push_back(WithPort(address, settings->whoisPort));
    }

    const std::string_view prefix = WantsExactMatchPrefix(server) ? "=" : "";
    const NserverLines nserverLines = ListsNserverLines(server) ? NserverLines::Yes : NserverLines::No;
    const WhoisExchangeLimits limits{settings->whoisConnect, settings->whoisExchange, settings->whoisMaxAnswerBytes};
    for (;;) {
        WhoisAnswerParser parser(nserverLines);
        const std::string query = std::string(prefix) + domain + " \r\n";
        const WhoisServerTurn turn(WhoisServerGate::Shared(), whoisName + ":" + std::to_string(settings->whoisPort),
                                   m_cancel);
        if (!turn.Taken()) {
            return -4;  // cancelled while waiting for the registry
        }
        const WhoisExchangeResult result = RunWhoisExchange(addresses, query, limits, m_cancel, parser);
        if (result.end == WhoisExchangeEnd::NoSocket) {
            return -2;
        }
        if (result.end == WhoisExchangeEnd::NoConnection) {
            return -3;
        }
        if (!parser.NameServers().empty()) {
            nameServers = parser.NameServers();
            return 0;
        }
        // Only a whole answer says that the registry lists no name server; a broken or cut-off
        // one says nothing, like no answer at all.
        if (result.answerBytes == 0 || result.end != WhoisExchangeEnd::Complete) {
            return -4;
        }
        if (www) {
            return 1;
        }
        www = true;
        domain.insert(0, kWwwPrefix);
        if (!PauseUnlessCancelled(settings->whoisRetryDelay, m_cancel)) {
            return -4;
        }
    }
}

void CCheckUrl::FindWhoisServer(std::string_view host, std::string& server, std::string& suffix)
{
    server.clear();
    if (host.empty()) {
        return;
    }
    const std::string lowerHost = AsciiLowerCopy(host);
    const WhoisServerRow* best = nullptr;
    for (const WhoisServerRow& row : WhoisServerTable) {
        if (row.suffix.size() < lowerHost.size() && lowerHost.ends_with(row.suffix) &&
            (best == nullptr || row.suffix.size() > best->suffix.size())) {
            best = &row;
        }
    }
    if (best != nullptr) {
        server = best->server;
        suffix = best->suffix;
    }
}

bool CCheckUrl::ResolveHost(std::string_view url) const
{
    return ResolveHostFinding(url) == ResolverFinding::Resolved;
}

ResolverFinding CCheckUrl::ResolveHostFinding(std::string_view url) const
{
    const std::string host = ResolverNameOfHost(ProbeHostName(url));
    if (!IsAskableName(host)) {
        return ResolverFinding::NotFound;
    }
    const auto settings = CurrentHostProbeSettings();
    return ResolverFindingOf(SystemResolve(*settings, host, m_cancel).status);
}

}  // namespace zarvel
