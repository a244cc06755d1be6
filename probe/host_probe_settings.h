#pragma once
// Where the host probe sends its questions and how long it waits. The program always runs with
// the defaults; tests replace them for the whole process with ScopedHostProbeSettings, to talk
// to fake servers on loopback and to end silent exchanges quickly.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "probe/host_resolver.h"
#include "net/probe_limits.h"

namespace zarvel {

struct HostProbeSettings {
    // Host and port of every whois question; an empty host means the registry's own server.
    // The query text still follows the registry the host's suffix names.
    std::string whoisHost;
    unsigned short whoisPort = 43;
    // Port on which the domain's name server is asked.
    unsigned short dnsPort = 53;

    std::chrono::milliseconds whoisConnect = limits::kWhoisConnect;
    std::chrono::milliseconds whoisExchange = limits::kWhoisExchange;
    std::chrono::milliseconds whoisRetryDelay = limits::kWhoisRetryDelay;
    std::size_t whoisMaxAnswerBytes = limits::kWhoisMaxAnswerBytes;
    std::chrono::milliseconds dnsQueryTimeout = limits::kDnsQueryTimeout;
    int dnsQueryTries = limits::kDnsQueryTries;
    std::chrono::milliseconds systemResolverTimeout = limits::kSystemResolverTimeout;

    // When set, answers every system-resolver question in place of getaddrinfo (the whois
    // server's name, the name server's name, and the host itself). It runs on the probing
    // thread.
    std::function<ResolveResult(const std::string& name)> systemResolver;
};

// The settings in force; the defaults unless a ScopedHostProbeSettings lives.
[[nodiscard]] std::shared_ptr<const HostProbeSettings> CurrentHostProbeSettings();

// For tests only: puts its settings in force for every host probe in the process while it
// lives, then restores the former ones. Create it before the probes start.
class ScopedHostProbeSettings {
public:
    explicit ScopedHostProbeSettings(HostProbeSettings settings);
    ~ScopedHostProbeSettings();
    ScopedHostProbeSettings(const ScopedHostProbeSettings&) = delete;
    ScopedHostProbeSettings& operator=(const ScopedHostProbeSettings&) = delete;

private:
    std::shared_ptr<const HostProbeSettings> m_previous;
};

}  // namespace zarvel
