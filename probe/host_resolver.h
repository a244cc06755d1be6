#pragma once
// The system resolver (getaddrinfo) as the host probe uses it: with a time limit and an end
// on cancel. A name lookup cannot be interrupted, so a lookup that takes longer runs on in a
// thread of its own and its result is dropped.

#include <sys/socket.h>

#include <chrono>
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

// The same address with another port.
[[nodiscard]] ResolvedAddress WithPort(const ResolvedAddress& address, unsigned short port) noexcept;

}  // namespace zarvel
