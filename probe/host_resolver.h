#pragma once
// The system resolver (getaddrinfo) as the host probe uses it: with a time limit and an end
// on cancel. A name lookup cannot be interrupted, so lookups run on a small pool of threads
// of their own: a caller that gives up leaves its lookup to finish there, and its result is
// dropped. The pool has at most a set number of threads (a check run sets it to the number of
// links it checks at once); lookups beyond that wait for a free thread, within their time
// limit. A thread with no lookup left to do ends.

#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/cancel_flag.h"

namespace zarvel {

struct ResolvedAddress {
    sockaddr_storage address{};  // AF_INET or AF_INET6, port 0
    socklen_t length = 0;
};

// Failed: the resolver could not give an answer (no server reachable, a temporary failure);
// unlike NotFound, it says nothing about the name.
enum class ResolveStatus { Resolved, NotFound, TimedOut, Cancelled, Failed };

struct ResolveResult {
    ResolveStatus status = ResolveStatus::NotFound;
    std::vector<ResolvedAddress> addresses;  // in the resolver's order; empty unless Resolved
};

// Looks up the IPv4 and IPv6 addresses of a host name or numeric address. An empty name is
// not found. Numeric addresses are answered at once.
[[nodiscard]] ResolveResult ResolveWithSystemResolver(const std::string& name,
                                                      std::chrono::milliseconds timeout,
                                                      const CancelFlag* cancel);

inline constexpr int kDefaultSystemResolverThreads = 32;

// The most lookup threads there may be at once (at least 1). Threads beyond a lowered limit
// end when their lookup does.
void SetMostSystemResolverThreads(int most);
// The lookup threads there are right now (busy, or stuck in a lookup nobody waits for).
[[nodiscard]] int SystemResolverThreads();

// For tests: while it lives, the pool's threads ask `lookUp` instead of getaddrinfo (numeric
// addresses are still answered at once, without it).
class ScopedSystemNameLookup {
public:
    explicit ScopedSystemNameLookup(std::function<ResolveResult(const std::string& name)> lookUp);
    ~ScopedSystemNameLookup();
    ScopedSystemNameLookup(const ScopedSystemNameLookup&) = delete;
    ScopedSystemNameLookup& operator=(const ScopedSystemNameLookup&) = delete;
};

// The same address with another port.
[[nodiscard]] ResolvedAddress WithPort(const ResolvedAddress& address, unsigned short port) noexcept;

}  // namespace zarvel
