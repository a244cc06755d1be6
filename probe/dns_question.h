#pragma once
// The one DNS question the host probe asks: does this name server know that host? The answer
// is yes exactly when the server returns an address record (A or AAAA) for the name, following
// a CNAME chain in its answer. A time-out, an error code, a broken answer or a cancel all count
// as no.

#include <chrono>
#include <string>
#include <vector>

#include "probe/host_resolver.h"
#include "platform/cancel_flag.h"

namespace zarvel {

struct DnsQuestionOptions {
    unsigned short port = 53;
    std::chrono::milliseconds timeout{2000};  // per try
    int tries = 2;
};

// `nameServer` holds the addresses of one name server (their ports are ignored). The first
// address of each family is asked, in the given order; the whole question ends after
// timeout * tries for each of them. Waits poll `cancel` every kCancelPollInterval.
[[nodiscard]] bool NameServerKnowsHost(const std::vector<ResolvedAddress>& nameServer, const std::string& host,
                                       const DnsQuestionOptions& options, const CancelFlag* cancel);

// The same question, with the kind of "no" told apart: the name does not exist (NXDOMAIN),
// it exists without an address, the server failed (SERVFAIL, REFUSED, a broken answer) or
// stayed silent. A cancelled question counts as silent.
enum class NameServerAnswer { Known, NoSuchName, NoAddress, Failing, Silent };
[[nodiscard]] NameServerAnswer AskNameServer(const std::vector<ResolvedAddress>& nameServer, const std::string& host,
                                       const DnsQuestionOptions& options, const CancelFlag* cancel);

}  // namespace zarvel
