/*
 * Carries one query and its answer over a non-blocking TCP socket under one overall deadline.
 * RunWhoisExchange tries the addresses in order with ConnectTo, pushes the query out with SendAll,
 * then loops over recv and feeds the parser until the server closes, a limit is reached or the
 * cancel flag is raised. Whenever the socket is not ready, these steps sleep in WaitFor, which
 * watches both the flag and the deadline. A SocketHandle owns the socket, so it is closed on every
 * return path.
 */
#include "probe/whois_exchange.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

namespace zarvel {

namespace {

using Clock = std::chrono::steady_clock;

// Owns one descriptor, with -1 for none. Copying is barred because two owners would close the same
// number twice, and by the second time it may belong to another open file.
class SocketHandle {
public:
    explicit SocketHandle(int descriptor) noexcept : m_descriptor(descriptor) {}
    ~SocketHandle()
    {
        if (m_descriptor >= 0) {
            close(m_descriptor);
        }
    }
    SocketHandle(const SocketHandle&) = delete;
    SocketHandle& operator=(const SocketHandle&) = delete;
    SocketHandle(SocketHandle&& other) noexcept : m_descriptor(std::exchange(other.m_descriptor, -1)) {}
    // The swap gives the old descriptor to the moved-from object, whose destructor closes it.
    SocketHandle& operator=(SocketHandle&& other) noexcept
    {
        std::swap(m_descriptor, other.m_descriptor);
        return *this;
    }

    [[nodiscard]] int Get() const noexcept { return m_descriptor; }
    [[nodiscard]] bool IsOpen() const noexcept { return m_descriptor >= 0; }

private:
    int m_descriptor;
};

enum class WaitEnd { Ready, TimedOut, Cancelled, Failed };

// Waits until the socket is ready for `events`, polling the cancel flag meanwhile.
WaitEnd WaitFor(int descriptor, short events, Clock::time_point deadline, const CancelFlag* cancel)
{
    for (;;) {
        // Looked at before the deadline, so a raised flag gives Cancelled even when the time has
        // run out too.
        if (IsCancelled(cancel)) {
            return WaitEnd::Cancelled;
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            return WaitEnd::TimedOut;
        }
        const auto slice = std::min<Clock::duration>(kCancelPollInterval, deadline - now);
        // Rounded up: with 0.4 ms left, truncation would pass 0 to poll, and the loop would spin
        // until the deadline.
        const auto sliceMs = std::chrono::ceil<std::chrono::milliseconds>(slice).count();
        pollfd entry{descriptor, events, 0};
        const int ready = poll(&entry, 1, static_cast<int>(sliceMs));
        if (ready > 0) {
            return WaitEnd::Ready;  // errors and hang-ups show in the next send, recv or SO_ERROR
        }
        // A poll that timed out or was interrupted by a signal starts another round, with a fresh
        // look at flag and clock.
        if (ready < 0 && errno != EINTR) {
            return WaitEnd::Failed;
        }
    }
}

enum class ConnectEnd { Connected, NoSocket, Failed, Cancelled };

// Tries one address. The socket moves into `connected` only on success; otherwise `candidate`
// closes it on return and `connected` stays as it was.
ConnectEnd ConnectTo(const ResolvedAddress& address, Clock::time_point deadline, const CancelFlag* cancel,
                     SocketHandle& connected)
{
    SocketHandle candidate(socket(address.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!candidate.IsOpen()) {
        return ConnectEnd::NoSocket;
    }
    if (connect(candidate.Get(), reinterpret_cast<const sockaddr*>(&address.address), address.length) != 0) {
        // A non-blocking connect normally reports EINPROGRESS, and after EINTR it goes on in the
        // background. Both are waited for instead of calling connect again.
        if (errno != EINPROGRESS && errno != EINTR) {
            return ConnectEnd::Failed;
        }
        switch (WaitFor(candidate.Get(), POLLOUT, deadline, cancel)) {
        case WaitEnd::Ready:
            break;
        case WaitEnd::Cancelled:
            return ConnectEnd::Cancelled;
        // Running out of time counts as a failure of this address, so the caller can go on to the
        // next one.
        case WaitEnd::TimedOut:
        case WaitEnd::Failed:
            return ConnectEnd::Failed;
        }
        // Writable means only that the attempt has ended. SO_ERROR tells how: 0 for connected,
        // otherwise an error such as ECONNREFUSED.
        int error = 0;
        socklen_t errorLength = sizeof error;
        if (getsockopt(candidate.Get(), SOL_SOCKET, SO_ERROR, &error, &errorLength) != 0 || error != 0) {
            return ConnectEnd::Failed;
        }
    }
    connected = std::move(candidate);
    return ConnectEnd::Connected;
}

// Sends the whole query; false when it could not all go.
bool SendAll(int descriptor, std::string_view query, Clock::time_point deadline, const CancelFlag* cancel)
{
    while (!query.empty()) {
        // Without MSG_NOSIGNAL, sending to a closed connection would raise SIGPIPE, which by
        // default ends the process.
        const ssize_t sent = send(descriptor, query.data(), query.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            // The socket may take only a part: when 12 of 20 bytes went, the next round sends the
            // other 8.
            query.remove_prefix(static_cast<size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (WaitFor(descriptor, POLLOUT, deadline, cancel) != WaitEnd::Ready) {
                return false;
            }
            continue;
        }
        return false;
    }
    return true;
}

}  // namespace

WhoisExchangeResult RunWhoisExchange(const std::vector<ResolvedAddress>& addresses, std::string_view query,
                                     const WhoisExchangeLimits& limits, const CancelFlag* cancel,
                                     WhoisAnswerParser& parser)
{
    WhoisExchangeResult result;
    const auto exchangeDeadline = Clock::now() + limits.exchange;

    SocketHandle connection(-1);
    bool anySocket = false;
    for (const ResolvedAddress& address : addresses) {
        // Connecting uses up the exchange's time as well: with a connect limit of 5 s but 3 s left
        // overall, this address gets 3 s.
        const auto connectDeadline = std::min(exchangeDeadline, Clock::now() + limits.connect);
        const ConnectEnd end = ConnectTo(address, connectDeadline, cancel, connection);
        // One address that got a socket is enough to rule out NoSocket; an empty address list ends
        // as NoSocket.
        anySocket = anySocket || end != ConnectEnd::NoSocket;
        if (end == ConnectEnd::Connected || end == ConnectEnd::Cancelled) {
            break;
        }
    }
    if (!connection.IsOpen()) {
        result.end = anySocket ? WhoisExchangeEnd::NoConnection : WhoisExchangeEnd::NoSocket;
        return result;
    }

    // Set ahead for the early returns below; only an orderly close by the server changes it to
    // Complete.
    result.end = WhoisExchangeEnd::Incomplete;
    if (!SendAll(connection.Get(), query, exchangeDeadline, cancel)) {
        return result;
    }

    std::array<char, 4096> buffer{};
    for (;;) {
        // A server that never stops sending ends here too: at the size cap or the time limit.
        if (result.answerBytes >= limits.maxAnswerBytes || IsCancelled(cancel) ||
            Clock::now() >= exchangeDeadline) {
            return result;
        }
        const ssize_t received = recv(connection.Get(), buffer.data(), buffer.size(), 0);
        // Zero bytes mean that the server closed its side, which is how a whois answer ends.
        if (received == 0) {
            result.end = WhoisExchangeEnd::Complete;
            return result;
        }
        if (received > 0) {
            // The subtraction cannot wrap, since the loop's head returns once the cap is reached.
            // With a cap of 10000 and 8192 bytes already handed over, a piece of 4096 is cut to
            // 1808.
            const size_t kept = std::min(static_cast<size_t>(received), limits.maxAnswerBytes - result.answerBytes);
            parser.Feed(std::string_view(buffer.data(), kept));
            result.answerBytes += kept;
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        if ((errno != EAGAIN && errno != EWOULDBLOCK) ||
            WaitFor(connection.Get(), POLLIN, exchangeDeadline, cancel) != WaitEnd::Ready) {
            return result;
        }
    }
}

}  // namespace zarvel
