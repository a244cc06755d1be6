/*
 * Binds a loopback socket on a port the kernel picks and answers one connection at a time on a
 * single background thread. The constructor opens the listener and a wake pipe before it starts
 * that thread; from there each accepted connection is read up to its line feed, handed to the
 * script, recorded, and then treated as the script's reply asks. The mutex guards the recorded
 * queries and the count of finished connections, and the condition variable tells waiting test
 * threads about both. The destructor writes to the wake pipe, which ends each poll on it, and
 * joins the thread before closing the descriptors.
 */
#include "support/whois_test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>

namespace zarvel::test {

namespace {

// Bounds a query that never brings a line feed. The size is checked before each read of up to 1024
// bytes, so a query can end slightly above it.
constexpr std::size_t kMaxQueryBytes = 64 * 1024;

int BindLoopback(int type, WhoisTestServer::Family family, unsigned short& port)
{
    const int domain = family == WhoisTestServer::Family::V4 ? AF_INET : AF_INET6;
    const int descriptor = socket(domain, type | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        throw std::runtime_error("test server: no socket");
    }
    // The zeroed port field asks the kernel for a free ephemeral port.
    sockaddr_storage address{};
    socklen_t length = 0;
    if (domain == AF_INET) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        v4->sin_family = AF_INET;
        v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof(sockaddr_in);
    } else {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        v6->sin6_family = AF_INET6;
        v6->sin6_addr = in6addr_loopback;
        length = sizeof(sockaddr_in6);
    }
    // getsockname overwrites the address with the bound one, which is how the chosen port becomes
    // known.
    if (bind(descriptor, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(descriptor);
        throw std::runtime_error("test server: cannot bind to loopback");
    }
    port = ntohs(domain == AF_INET ? reinterpret_cast<sockaddr_in*>(&address)->sin_port
                                   : reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    return descriptor;
}

}  // namespace

WhoisTestServer::WhoisTestServer(Script script, Family family) : m_script(std::move(script))
{
    m_listener = BindLoopback(SOCK_STREAM, family, m_port);
    std::array<int, 2> wake{};
    // Connections queue in the backlog from here on, so a client can connect before the thread
    // first accepts.
    if (listen(m_listener, 8) != 0 || pipe2(wake.data(), O_CLOEXEC) != 0) {
        // The destructor does not run when the constructor throws, so the listener is closed here.
        close(m_listener);
        throw std::runtime_error("test server: cannot listen");
    }
    m_wakeRead = wake[0];
    m_wakeWrite = wake[1];
    // Started last, because Run uses the listener and the wake pipe at once.
    m_thread = std::thread([this] { Run(); });
}

WhoisTestServer::~WhoisTestServer()
{
    const char stop = 1;
    (void)!write(m_wakeWrite, &stop, 1);
    // The thread still polls these descriptors until it ends, so they are closed only after the
    // join.
    m_thread.join();
    close(m_listener);
    close(m_wakeRead);
    close(m_wakeWrite);
}

std::vector<std::string> WhoisTestServer::Queries() const
{
    const std::lock_guard lock(m_mutex);
    return m_queries;
}

bool WhoisTestServer::WaitForQueries(std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    // The predicate is tested before sleeping, so queries that arrived earlier count too.
    return m_arrived.wait_for(lock, limit, [&] { return m_queries.size() >= count; });
}

bool WhoisTestServer::WaitForFinishedConnections(std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    return m_arrived.wait_for(lock, limit, [&] { return m_finished >= count; });
}

// Waits until the descriptor is readable; false when the server is being stopped.
bool WhoisTestServer::WaitReadable(int descriptor) const
{
    std::array<pollfd, 2> entries{{{descriptor, POLLIN, 0}, {m_wakeRead, POLLIN, 0}}};
    for (;;) {
        if (poll(entries.data(), entries.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // A stop wins even when the descriptor is readable as well. The wake byte is never read,
        // so every later call returns false too.
        return entries[1].revents == 0;
    }
}

bool WhoisTestServer::SendAll(int connection, std::string_view bytes) const
{
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a client that has gone into an error return instead of a SIGPIPE that
        // would end the test program.
        const ssize_t sent = send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

void WhoisTestServer::Run()
{
    while (WaitReadable(m_listener)) {
        const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0) {
            Serve(connection);
        }
    }
}

void WhoisTestServer::Serve(int connection)
{
    // The query ends with its line feed (or when the client stops sending).
    std::string query;
    std::array<char, 1024> buffer{};
    while (query.find('\n') == std::string::npos && query.size() < kMaxQueryBytes && WaitReadable(connection)) {
        const ssize_t received = recv(connection, buffer.data(), buffer.size(), 0);
        if (received <= 0) {
            break;
        }
        query.append(buffer.data(), static_cast<std::size_t>(received));
    }
    // The script runs outside the lock and before the query is recorded, so once WaitForQueries
    // sees a query, its script call has returned.
    const Reply reply = m_script(query);
    {
        const std::lock_guard lock(m_mutex);
        m_queries.push_back(query);
    }
    m_arrived.notify_all();

    switch (reply.kind) {
    case Reply::Kind::Answer: {
        // With 10 bytes and a piece size of 4 the sends are 4, 4 and 2 bytes. An empty text makes
        // the piece 0, but then the loop body never runs.
        const std::size_t piece = reply.pieceSize == 0 ? reply.text.size() : reply.pieceSize;
        bool sent = true;
        for (std::size_t at = 0; sent && at < reply.text.size(); at += piece) {
            sent = SendAll(connection, std::string_view(reply.text).substr(at, piece));
        }
        if (sent && shutdown(connection, SHUT_WR) == 0) {
            while (WaitReadable(connection) && recv(connection, buffer.data(), buffer.size(), 0) > 0) {
            }
        }
        break;
    }
    case Reply::Kind::CloseOnly:
        break;
    case Reply::Kind::Reset: {
        // Lingering for zero seconds makes the close below send a reset instead of an orderly end.
        const linger abort{1, 0};
        setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        break;
    }
    case Reply::Kind::Silent:
        // Until the client closes its end (or the server stops).
        while (WaitReadable(connection) && recv(connection, buffer.data(), buffer.size(), 0) > 0) {
        }
        break;
    case Reply::Kind::Endless: {
        // Non-blocking, so that a client that stops reading cannot hold the server's stop.
        fcntl(connection, F_SETFL, fcntl(connection, F_GETFL) | O_NONBLOCK);
        std::string_view rest = reply.text;
        std::array<pollfd, 2> entries{{{connection, POLLOUT, 0}, {m_wakeRead, POLLIN, 0}}};
        while (!reply.text.empty() && poll(entries.data(), entries.size(), -1) > 0 && entries[1].revents == 0) {
            const ssize_t sent = send(connection, rest.data(), rest.size(), MSG_NOSIGNAL);
            if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                break;
            }
            // A full socket buffer gives -1; nothing is removed then, and the loop polls again.
            rest.remove_prefix(sent > 0 ? static_cast<std::size_t>(sent) : 0);
            if (rest.empty()) {
                rest = reply.text;
            }
        }
        break;
    }
    }
    close(connection);
    {
        // Counted after the close, so a finished connection has no open descriptor left here.
        const std::lock_guard lock(m_mutex);
        ++m_finished;
    }
    m_arrived.notify_all();
}

unsigned short ClosedLoopbackPort()
{
    // The socket is bound but never put into listening.
    unsigned short port = 0;
    const int descriptor = BindLoopback(SOCK_STREAM, WhoisTestServer::Family::V4, port);
    close(descriptor);
    return port;
}

}  // namespace zarvel::test
