#include "probe/dns_question.h"

#include <ares.h>
#include <netinet/in.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>

namespace zarvel {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kClassInternet = 1;
constexpr int kTypeA = 1;
constexpr int kTypeAaaa = 28;

bool AresLibraryReady()
{
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = ares_library_init(ARES_LIB_INIT_ALL) == ARES_SUCCESS; });
    return ready;
}

struct ChannelDeleter {
    void operator()(ares_channeldata* channel) const noexcept { ares_destroy(channel); }
};
using Channel = std::unique_ptr<ares_channeldata, ChannelDeleter>;

struct QuestionState {
    int pending = 0;
    bool known = false;
    // What the queries that found no address said.
    bool noSuchName = false;
    bool noAddress = false;
    bool failing = false;
};

struct QueryContext {
    QuestionState* state;
    int type;
};

// c-ares calls this once per query: with the answer, or with an error (also when the channel
// is destroyed while the query is still open).
void OnAnswer(void* argument, int status, int /*timeouts*/, unsigned char* answer, int answerLength)
{
    auto* context = static_cast<QueryContext*>(argument);
    QuestionState& state = *context->state;
    --state.pending;
    switch (status) {
    case ARES_SUCCESS:
        break;
    case ARES_ENOTFOUND:
        state.noSuchName = true;
        return;
    case ARES_ENODATA:
        state.noAddress = true;
        return;
    case ARES_ESERVFAIL:
    case ARES_EREFUSED:
    case ARES_ENOTIMP:
    case ARES_EFORMERR:
    case ARES_EBADRESP:
        state.failing = true;
        return;
    case ARES_ECONNREFUSED:
        // c-ares reports a server that answered every try with SERVFAIL or REFUSED this way,
        // as well as a closed port: either way the server does not serve the domain.
        state.failing = true;
        return;
    default:
        return;  // time-outs, cancels: the server stayed silent
    }
    if (answer == nullptr) {
        return;
    }
    // The parsers keep only addresses of the asked name or of the names its CNAMEs lead to.
    int count = 4;
    if (context->type == kTypeA) {
        std::array<ares_addrttl, 4> addresses{};
        if (ares_parse_a_reply(answer, answerLength, nullptr, addresses.data(), &count) != ARES_SUCCESS) {
            count = 0;
        }
    } else {
        std::array<ares_addr6ttl, 4> addresses{};
        if (ares_parse_aaaa_reply(answer, answerLength, nullptr, addresses.data(), &count) != ARES_SUCCESS) {
            count = 0;
        }
    }
    if (count > 0) {
        state.known = true;
    } else {
        state.noAddress = true;  // an answer without an address of the asked name
    }
}

std::vector<ares_addr_port_node> ServerNodes(const std::vector<ResolvedAddress>& nameServer, unsigned short port)
{
    std::vector<ares_addr_port_node> nodes;
    nodes.reserve(2);
    for (const ResolvedAddress& address : nameServer) {
        ares_addr_port_node node{};
        node.family = address.address.ss_family;
        if (std::any_of(nodes.begin(), nodes.end(), [&](const ares_addr_port_node& taken) {
                return taken.family == node.family;
            })) {
            continue;  // one address per family: a second one of a server rarely helps
        }
        if (node.family == AF_INET) {
            std::memcpy(&node.addr.addr4, &reinterpret_cast<const sockaddr_in*>(&address.address)->sin_addr,
                        sizeof node.addr.addr4);
        } else if (node.family == AF_INET6) {
            std::memcpy(&node.addr.addr6, &reinterpret_cast<const sockaddr_in6*>(&address.address)->sin6_addr,
                        sizeof node.addr.addr6);
        } else {
            continue;
        }
        node.udp_port = port;
        node.tcp_port = port;
        nodes.push_back(node);
    }
    for (size_t index = 0; index + 1 < nodes.size(); ++index) {
        nodes[index].next = &nodes[index + 1];
    }
    return nodes;
}

timeval ToTimeval(Clock::duration duration)
{
    const auto micros = std::max<std::chrono::microseconds::rep>(
        0, std::chrono::duration_cast<std::chrono::microseconds>(duration).count());
    timeval result{};
    result.tv_sec = static_cast<time_t>(micros / 1'000'000);
    result.tv_usec = static_cast<suseconds_t>(micros % 1'000'000);
    return result;
}

// Runs the channel until every query has answered, one has found an address, the time is up or
// the question is cancelled.
void RunChannel(ares_channel channel, const QuestionState& state, Clock::time_point deadline,
                const CancelFlag* cancel)
{
    while (state.pending > 0 && !state.known && !IsCancelled(cancel)) {
        const auto now = Clock::now();
        if (now >= deadline) {
            return;
        }
        std::array<ares_socket_t, ARES_GETSOCK_MAXNUM> sockets{};
        const int bits = ares_getsock(channel, sockets.data(), ARES_GETSOCK_MAXNUM);
        std::array<pollfd, ARES_GETSOCK_MAXNUM> entries{};
        nfds_t used = 0;
        for (int index = 0; index < ARES_GETSOCK_MAXNUM; ++index) {
            short events = 0;
            if (ARES_GETSOCK_READABLE(bits, index)) {
                events |= POLLIN;
            }
            if (ARES_GETSOCK_WRITABLE(bits, index)) {
                events |= POLLOUT;
            }
            if (events != 0) {
                entries[used++] = pollfd{sockets[static_cast<size_t>(index)], events, 0};
            }
        }
        timeval longest = ToTimeval(std::min<Clock::duration>(kCancelPollInterval, deadline - now));
        timeval chosen{};
        const timeval* wait = ares_timeout(channel, &longest, &chosen);
        const auto waitMs = static_cast<int>(wait->tv_sec * 1000 + (wait->tv_usec + 999) / 1000);
        const int ready = poll(entries.data(), used, waitMs);
        if (ready <= 0) {
            ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);  // handles time-outs
            continue;
        }
        for (nfds_t index = 0; index < used; ++index) {
            const short seen = entries[index].revents;
            if (seen == 0) {
                continue;
            }
            const bool readable = (seen & (POLLIN | POLLERR | POLLHUP)) != 0;
            const bool writable = (seen & POLLOUT) != 0;
            ares_process_fd(channel, readable ? entries[index].fd : ARES_SOCKET_BAD,
                            writable ? entries[index].fd : ARES_SOCKET_BAD);
        }
    }
}

}  // namespace

bool NameServerKnowsHost(const std::vector<ResolvedAddress>& nameServer, const std::string& host,
                         const DnsQuestionOptions& options, const CancelFlag* cancel)
{
    return AskNameServer(nameServer, host, options, cancel) == NameServerAnswer::Known;
}

NameServerAnswer AskNameServer(const std::vector<ResolvedAddress>& nameServer, const std::string& host,
                               const DnsQuestionOptions& options, const CancelFlag* cancel)
{
    if (host.empty() || host.find('\0') != std::string::npos || IsCancelled(cancel) || !AresLibraryReady()) {
        return NameServerAnswer::Silent;
    }
    std::vector<ares_addr_port_node> servers = ServerNodes(nameServer, options.port);
    if (servers.empty()) {
        return NameServerAnswer::Silent;
    }

    // The state outlives the channel: destroying the channel calls back for open queries.
    QuestionState state;
    QueryContext askA{&state, kTypeA};
    QueryContext askAaaa{&state, kTypeAaaa};

    ares_options aresOptions{};
    aresOptions.flags = ARES_FLAG_NOSEARCH | ARES_FLAG_NOALIASES;
    aresOptions.timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(1, options.timeout.count()));
    aresOptions.tries = std::max(1, options.tries);
    ares_channel raw = nullptr;
    if (ares_init_options(&raw, &aresOptions, ARES_OPT_FLAGS | ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES) !=
        ARES_SUCCESS) {
        return NameServerAnswer::Silent;
    }
    const Channel channel(raw);
    if (ares_set_servers_ports(channel.get(), servers.data()) != ARES_SUCCESS) {
        return NameServerAnswer::Silent;
    }

    const auto deadline =
        Clock::now() + options.timeout * aresOptions.tries * static_cast<int>(servers.size());
    state.pending = 2;
    ares_query(channel.get(), host.c_str(), kClassInternet, kTypeA, OnAnswer, &askA);
    ares_query(channel.get(), host.c_str(), kClassInternet, kTypeAaaa, OnAnswer, &askAaaa);
    RunChannel(channel.get(), state, deadline, cancel);
    if (state.known) {
        return NameServerAnswer::Known;
    }
    // Both queries must have answered for a "no" to be definite; one silent query leaves it open.
    if (state.pending > 0 || IsCancelled(cancel)) {
        return NameServerAnswer::Silent;
    }
    if (state.noSuchName) {
        return NameServerAnswer::NoSuchName;
    }
    if (state.failing) {
        return NameServerAnswer::Failing;
    }
    if (state.noAddress) {
        return NameServerAnswer::NoAddress;
    }
    return NameServerAnswer::Silent;
}

}  // namespace zarvel
