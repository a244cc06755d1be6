#pragma once
// What the host probe learned on its way to "alive" or "dead": the registry's answer, the
// domain's name servers and what the first of them said, and the system resolver's answer.
// The verdict of a row is decided from it; plain data.

#include <string>
#include <vector>

namespace zarvel {

enum class WhoisFinding {
    NotAsked,       // no registry row matches the host (IP address, unlisted suffix)
    Unreachable,    // no socket, no connection, or no complete answer (port 43 blocked, say)
    NoNameServers,  // the registry answered and named no name server, also for "www."
    NameServers,    // the registry named the domain's name servers
};

enum class NameServerFinding {
    NotAsked,
    Known,       // it gave an address for the host
    NoSuchName,  // NXDOMAIN: the domain works, the name does not exist in it
    NoAddress,   // the name exists but has no address record
    Failing,     // SERVFAIL, REFUSED or a broken answer: a lame delegation
    Silent,      // no answer within the time limit (or its address did not resolve)
};

enum class ResolverFinding {
    NotAsked,
    Resolved,
    NotFound,  // a definite "no such name"
    Failed,    // the local resolver itself failed or timed out: the machine's fault
};

struct HostEvidence {
    bool probed = false;  // false: nothing known (the Host cell was copied, say)
    bool alive = false;
    WhoisFinding whois = WhoisFinding::NotAsked;
    std::vector<std::string> nameServers;  // in the registry's order
    NameServerFinding nameServer = NameServerFinding::NotAsked;
    ResolverFinding resolver = ResolverFinding::NotAsked;
};

}  // namespace zarvel
