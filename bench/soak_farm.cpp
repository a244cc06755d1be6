/*
 * Serves HTTP answers that are wrong on demand, all on one thread around a level-triggered epoll
 * loop. SoakFarm opens a listening socket per host, hands them to a Loop and starts the thread,
 * which accepts connections, collects each request head, picks the fault from its path and then
 * sends, stalls, trickles or aborts. Connections live in a map keyed by an id that also travels in
 * epoll events and timers, so one that arrives too late finds no entry. The destructor wakes the
 * loop to stop it, then joins the thread.
 */
#include "soak_farm.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <queue>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace zarvel::bench {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Indexed by the value of Fault and searched in step with kAllFaults, so all three must keep the
// same order. The compiler rejects too many names but does not check the order.
constexpr std::array<std::string_view, kAllFaults.size()> kFaultNames = {
    "ok", "notfound", "redirect", "reset", "stall", "truncheaders", "truncbody", "garbage", "tricklehead", "tricklebody"};

constexpr size_t kMostHeadBytes = 16 * 1024;
constexpr auto kTrickleTick = 250ms;
constexpr size_t kTrickleHeadBytesPerTick = 2;  // 8 bytes a second
constexpr int kMostTrickleBodyTicks = 4 * 120;  // an endless body still ends after two minutes
constexpr std::uint64_t kWakeId = 0;
// Epoll ids share one number space: 0 is the wake descriptor, 1 up to the number of hosts are the
// listeners, and connections start at 2^32, so a plain comparison tells them apart.
constexpr std::uint64_t kFirstConnectionId = std::uint64_t{1} << 32;

std::runtime_error SystemError(const std::string& what)
{
    return std::runtime_error(what + ": " + std::strerror(errno));
}

std::string OkAnswer()
{
    const std::string body = "<html><head><title>soak</title></head><body>ok</body></html>\n";
    return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// Status lines that a server broken in different ways might send.
std::string GarbageAnswer(int serial)
{
    // The serial picks the variant, so consecutive serials walk through all five: serial 7 gives 7
    // % 5 = 2, the ICY line.
    switch (serial % 5) {
    case 0:
        return "HTTP/1.0 abc Bogus\r\nContent-Length: 0\r\n\r\n";
    case 1:
        return std::string("\x01\xff\xfe\x00 binary\r\n\r\n", 14);
    case 2:
        return "ICY 200 OK\r\n\r\n";
    case 3:
        return "HTTP/1.0 99999999999 Overflow\r\n\r\n";
    default:
        return "HTTP/1.0 -5 Negative\r\nX: y\r\n\r\n";
    }
}

struct Target {
    std::optional<Fault> fault;
    int serial = 0;
};

// "GET /<fault>/<serial> HTTP/1.0\r\n..." -> the fault and the serial.
Target ParseTarget(std::string_view head)
{
    // For "GET /stall/7 HTTP/1.0" the spaces are at 3 and 12, so the path is "/stall/7", the name
    // "stall" and the serial 7. The method is not looked at, and a path without a leading slash
    // gives no fault.
    const size_t space = head.find(' ');
    if (space == std::string_view::npos) {
        return {};
    }
    const size_t end = head.find(' ', space + 1);
    std::string_view path = head.substr(space + 1, end == std::string_view::npos ? std::string_view::npos : end - space - 1);
    if (!path.starts_with('/')) {
        return {};
    }
    path.remove_prefix(1);
    const size_t slash = path.find('/');
    Target target;
    target.fault = FaultFromName(path.substr(0, slash));
    if (slash != std::string_view::npos) {
        // Digits that are missing, unreadable or too large for an int leave the serial at 0, and
        // whatever follows the digits is ignored.
        const std::string_view digits = path.substr(slash + 1);
        (void)std::from_chars(digits.data(), digits.data() + digits.size(), target.serial);
    }
    return target;
}

UniqueFd Listen(const std::string& address)
{
    UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.Valid()) {
        throw SystemError("socket");
    }
    const int on = 1;
    (void)setsockopt(socket.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // The port stays 0, which lets the kernel pick a free one; PortOf asks for it afterwards.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) {
        throw std::runtime_error("not an IPv4 address: " + address);
    }
    if (bind(socket.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        throw SystemError("bind " + address);
    }
    if (listen(socket.Get(), 1024) != 0) {
        throw SystemError("listen " + address);
    }
    return socket;
}

std::uint16_t PortOf(const UniqueFd& socket)
{
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (getsockname(socket.Get(), reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        throw SystemError("getsockname");
    }
    return ntohs(local.sin_port);
}

}  // namespace

std::string_view FaultName(Fault fault) noexcept
{
    return kFaultNames[static_cast<size_t>(fault)];
}

std::optional<Fault> FaultFromName(std::string_view name) noexcept
{
    for (size_t index = 0; index < kFaultNames.size(); ++index) {
        if (kFaultNames[index] == name) {
            return kAllFaults[index];
        }
    }
    return std::nullopt;
}

void UniqueFd::Reset(int fd) noexcept
{
    // 0 is a valid descriptor, so only negative values count as empty.
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_fd = fd;
}

// The farm's event loop. Everything below runs on the farm's thread, except Stop, the atomic
// counter of open connections and the mutex-guarded counts.
class SoakFarm::Loop {
public:
    explicit Loop(std::vector<UniqueFd> listeners)
        : m_listeners(std::move(listeners)),
          m_epoll(epoll_create1(EPOLL_CLOEXEC)),
          m_wake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
    {
        if (!m_epoll.Valid() || !m_wake.Valid()) {
            throw SystemError("epoll/eventfd");
        }
        Watch(m_wake.Get(), kWakeId, EPOLLIN);
        for (size_t index = 0; index < m_listeners.size(); ++index) {
            Watch(m_listeners[index].Get(), index + 1, EPOLLIN);
        }
    }

    // Each round handles a batch of events, then the timers that are due. A stop request ends the
    // loop only after the current batch and its timers are done.
    void Run()
    {
        std::array<epoll_event, 64> events{};
        while (!m_stopping) {
            const int ready = epoll_wait(m_epoll.Get(), events.data(), static_cast<int>(events.size()), WaitMilliseconds());
            if (ready < 0 && errno != EINTR) {
                break;
            }
            for (int index = 0; index < ready; ++index) {
                const std::uint64_t id = events[static_cast<size_t>(index)].data.u64;
                const std::uint32_t flags = events[static_cast<size_t>(index)].events;
                if (id == kWakeId) {
                    m_stopping = true;
                } else if (id < kFirstConnectionId) {
                    AcceptAll(m_listeners[id - 1]);
                } else {
                    OnConnectionEvent(id, flags);
                }
            }
            RunDueTimers();
        }
        m_connections.clear();  // closes every connection still open
        m_open.store(0);
    }

    // Called from the destroying thread, so it does not touch m_stopping: the write makes the
    // eventfd readable, epoll_wait returns at once, and the loop sets the flag itself. That is why
    // the flag needs no atomic.
    void Stop()
    {
        const std::uint64_t one = 1;
        (void)!write(m_wake.Get(), &one, sizeof one);
    }

    [[nodiscard]] std::uint64_t OpenConnections() const noexcept { return m_open.load(); }
    // The listener list does not change after construction, so other threads can read its size
    // without a lock.
    [[nodiscard]] std::uint64_t OwnDescriptors() const noexcept { return m_listeners.size() + 2; }

    [[nodiscard]] FarmCounts Counts() const
    {
        const std::lock_guard lock(m_countsMutex);
        return m_counts;
    }

private:
    // A connection leaves ReadingHead once, when its head is complete, and never returns to it, so
    // it gets one answer at most.
    enum class Phase {
        ReadingHead,
        Answering,     // sending `pending`, then closing
        Waiting,       // nothing to send: waits for the client to go
        TricklingHead, // `trickle` goes out a few bytes per tick, then the connection closes
        TricklingBody, // one byte per tick until the client goes
    };

    struct Connection {
        UniqueFd socket;
        Phase phase = Phase::ReadingHead;
        std::string head;
        std::string pending;
        size_t pendingSent = 0;
        std::string trickle;
        size_t trickleSent = 0;
        int ticks = 0;
        // Set once EPOLLOUT has been asked for, so later blocked sends skip the extra epoll_ctl.
        bool writeArmed = false;
    };

    void Watch(int fd, std::uint64_t id, std::uint32_t flags)
    {
        epoll_event event{};
        event.events = flags;
        event.data.u64 = id;
        if (epoll_ctl(m_epoll.Get(), EPOLL_CTL_ADD, fd, &event) != 0) {
            throw SystemError("epoll_ctl");
        }
    }

    // Time until the earliest timer, capped at a second. Rounding up matters: 249.3 ms left
    // becomes 250, whereas rounding down would wake the loop just before the timer is due and make
    // it spin on zero waits. An overdue timer gives 0, since a timeout of -1 would block
    // epoll_wait without limit.
    int WaitMilliseconds() const
    {
        if (m_timers.empty()) {
            return 1000;
        }
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(m_timers.top().first - Clock::now());
        return static_cast<int>(std::clamp<long long>(wait.count(), 0, 1000));
    }

    void AcceptAll(const UniqueFd& listener)
    {
        for (;;) {
            UniqueFd socket(accept4(listener.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
            if (!socket.Valid()) {
                return;  // EAGAIN, or out of descriptors: the client sees its connect fail
            }
            // Ids count upwards and are not reused, unlike descriptor numbers, which the kernel
            // hands out again once they are closed.
            const std::uint64_t id = m_nextId++;
            Watch(socket.Get(), id, EPOLLIN | EPOLLRDHUP);
            Connection connection;
            connection.socket = std::move(socket);
            m_connections.emplace(id, std::move(connection));
            const std::uint64_t open = m_open.fetch_add(1) + 1;
            const std::lock_guard lock(m_countsMutex);
            ++m_counts.accepted;
            m_counts.mostOpenAtOnce = std::max(m_counts.mostOpenAtOnce, open);
        }
    }

    void OnConnectionEvent(std::uint64_t id, std::uint32_t flags)
    {
        const auto found = m_connections.find(id);
        if (found == m_connections.end()) {
            return;
        }
        Connection& connection = found->second;
        if ((flags & (EPOLLERR | EPOLLHUP)) != 0) {
            Close(id);
            return;
        }
        // False means Flush closed the connection and erased its entry, so the reference is
        // dangling and must not reach the read below.
        if ((flags & EPOLLOUT) != 0 && !Flush(id, connection)) {
            return;
        }
        if ((flags & (EPOLLIN | EPOLLRDHUP)) != 0) {
            ReadFromClient(id, connection);
        }
    }

    void ReadFromClient(std::uint64_t id, Connection& connection)
    {
        std::array<char, 4096> buffer{};
        for (;;) {
            const ssize_t got = recv(connection.socket.Get(), buffer.data(), buffer.size(), 0);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                Close(id);  // the client went away
                return;
            }
            // Nothing more for now, or interrupted; epoll is level-triggered here, so unread bytes
            // are reported again at the next wait.
            if (got < 0) {
                return;
            }
            if (connection.phase != Phase::ReadingHead) {
                continue;  // whatever the client sends after its request is dropped
            }
            connection.head.append(buffer.data(), static_cast<size_t>(got));
            // The search covers the whole head so far, so an end marker split across two reads is
            // still found. The return after Answer is needed because Answer may have closed the
            // connection and ended the life of this reference.
            if (connection.head.find("\r\n\r\n") != std::string::npos) {
                Answer(id, connection);
                return;
            }
            if (connection.head.size() > kMostHeadBytes) {
                CountBadRequest();
                Close(id);
                return;
            }
        }
    }

    void CountBadRequest()
    {
        const std::lock_guard lock(m_countsMutex);
        ++m_counts.badRequests;
    }

    void Answer(std::uint64_t id, Connection& connection)
    {
        const Target target = ParseTarget(connection.head);
        if (!target.fault) {
            CountBadRequest();
            Send(id, connection, "HTTP/1.0 400 Bad Request\r\n\r\n");
            return;
        }
        {
            // The inner scope releases the lock before the switch: Close takes the same
            // non-recursive mutex, so holding it longer would deadlock. A request is counted
            // before its answer goes out, even if sending then fails.
            const std::lock_guard lock(m_countsMutex);
            ++m_counts.served[static_cast<size_t>(*target.fault)];
        }
        switch (*target.fault) {
        case Fault::Ok:
            Send(id, connection, OkAnswer());
            return;
        case Fault::NotFound:
            Send(id, connection, "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
            return;
        case Fault::Redirect:
            Send(id, connection,
                 "HTTP/1.0 302 Found\r\nLocation: " + SoakFarm::Path(Fault::Ok, target.serial) +
                     "\r\nContent-Length: 0\r\n\r\n");
            return;
        case Fault::Reset: {
            // A zero linger time makes close() abort the connection with a RST.
            const linger abort{1, 0};
            (void)setsockopt(connection.socket.Get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            Close(id);
            return;
        }
        case Fault::Stall:
            connection.phase = Phase::Waiting;
            return;
        case Fault::TruncatedHeaders:
            Send(id, connection,
                 target.serial % 2 == 0 ? "HTTP/1.0 200 OK\r\nContent-Ty" : "HTTP/1.");
            return;
        case Fault::TruncatedBody:
            Send(id, connection, "HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(512, 'x'));
            return;
        case Fault::GarbageStatus:
            Send(id, connection, GarbageAnswer(target.serial));
            return;
        case Fault::TrickleHeaders:
            connection.phase = Phase::TricklingHead;
            // These 33 bytes at two per tick take 17 ticks, the last with one byte, so the
            // connection closes after about 4.25 seconds. Nothing is sent before the first tick.
            connection.trickle = "HTTP/1.0 200 OK\r\nServer: soak\r\n\r\n";
            Schedule(id);
            return;
        case Fault::TrickleBody:
            connection.phase = Phase::TricklingBody;
            // Without a Content-Length the body lasts until the connection closes, so the client
            // cannot tell how much is to come.
            if (!SendNow(id, connection, "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n")) {
                return;
            }
            Schedule(id);
            return;
        }
    }

    // Sends `bytes` and closes the connection once they are out.
    void Send(std::uint64_t id, Connection& connection, std::string bytes)
    {
        // The phase has to be set before Flush, which closes a fully sent connection only when it
        // finds Answering there. The reference may be dangling after that call.
        connection.phase = Phase::Answering;
        connection.pending = std::move(bytes);
        connection.pendingSent = 0;
        (void)Flush(id, connection);
    }

    // Sends small pieces of a trickle at once; false when the connection was closed.
    bool SendNow(std::uint64_t id, Connection& connection, std::string_view bytes)
    {
        // MSG_NOSIGNAL turns a send to a departed client into an error; without it SIGPIPE would
        // by default kill the process.
        const ssize_t sent = send(connection.socket.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return true;  // the client reads nothing: the piece is dropped, as a slow line would
        }
        if (sent < 0) {
            Close(id);
            return false;
        }
        return true;
    }

    // Sends what is pending; closes the connection when all is out or the client is gone.
    // False when the connection was closed.
    bool Flush(std::uint64_t id, Connection& connection)
    {
        // Picks up where the last send stopped: if 300 of the 555 bytes of a truncated body answer
        // went out, the next send starts at offset 300. When the socket is full it asks for
        // EPOLLOUT and returns, and OnConnectionEvent calls it again.
        while (connection.pendingSent < connection.pending.size()) {
            const ssize_t sent = send(connection.socket.Get(), connection.pending.data() + connection.pendingSent,
                                      connection.pending.size() - connection.pendingSent, MSG_NOSIGNAL);
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (!connection.writeArmed) {
                    epoll_event event{};
                    event.events = EPOLLIN | EPOLLRDHUP | EPOLLOUT;
                    event.data.u64 = id;
                    (void)epoll_ctl(m_epoll.Get(), EPOLL_CTL_MOD, connection.socket.Get(), &event);
                    connection.writeArmed = true;
                }
                return true;
            }
            if (sent < 0) {
                Close(id);
                return false;
            }
            connection.pendingSent += static_cast<size_t>(sent);
        }
        if (connection.phase == Phase::Answering) {
            Close(id);
            return false;
        }
        return true;
    }

    // The timer carries the id and not a reference, since the connection may be erased before it
    // fires; RunDueTimers then drops it.
    void Schedule(std::uint64_t id) { m_timers.emplace(Clock::now() + kTrickleTick, id); }

    void RunDueTimers()
    {
        // Taken once, so timers that Tick sets anew lie beyond it and wait for a later pass, which
        // keeps this loop finite.
        const auto now = Clock::now();
        while (!m_timers.empty() && m_timers.top().first <= now) {
            const std::uint64_t id = m_timers.top().second;
            m_timers.pop();
            const auto found = m_connections.find(id);
            if (found != m_connections.end()) {
                Tick(id, found->second);
            }
        }
    }

    void Tick(std::uint64_t id, Connection& connection)
    {
        ++connection.ticks;
        if (connection.phase == Phase::TricklingHead) {
            const std::string_view rest = std::string_view(connection.trickle).substr(connection.trickleSent);
            const std::string_view piece = rest.substr(0, kTrickleHeadBytesPerTick);
            if (!SendNow(id, connection, piece)) {
                return;
            }
            // Counts the piece as gone even when SendNow dropped it, so a client that does not
            // read cannot hold the trickle up.
            connection.trickleSent += piece.size();
            if (connection.trickleSent >= connection.trickle.size()) {
                Close(id);
                return;
            }
        } else if (connection.phase == Phase::TricklingBody) {
            // Ticks 1 to 480 each offer one byte, and 480 times 250 ms is 120 seconds; the 481st
            // tick closes.
            if (connection.ticks > kMostTrickleBodyTicks) {
                Close(id);
                return;
            }
            if (!SendNow(id, connection, "x")) {
                return;
            }
        } else {
            return;
        }
        Schedule(id);
    }

    // Looks the connection up by id, so a second call does nothing. Erasing the entry closes the
    // socket and invalidates the references callers hold, which is why they return at once or
    // report false.
    void Close(std::uint64_t id)
    {
        const auto found = m_connections.find(id);
        if (found == m_connections.end()) {
            return;
        }
        (void)epoll_ctl(m_epoll.Get(), EPOLL_CTL_DEL, found->second.socket.Get(), nullptr);
        m_connections.erase(found);
        m_open.fetch_sub(1);
        const std::lock_guard lock(m_countsMutex);
        ++m_counts.closed;
    }

    std::vector<UniqueFd> m_listeners;
    UniqueFd m_epoll;
    UniqueFd m_wake;
    bool m_stopping = false;
    std::uint64_t m_nextId = kFirstConnectionId;
    std::unordered_map<std::uint64_t, Connection> m_connections;
    using Timer = std::pair<Clock::time_point, std::uint64_t>;
    // std::greater puts the earliest time on top; the default order would put the latest there.
    std::priority_queue<Timer, std::vector<Timer>, std::greater<>> m_timers;
    std::atomic<std::uint64_t> m_open{0};
    mutable std::mutex m_countsMutex;
    FarmCounts m_counts;
};

// Zero or less gives a farm without hosts, and more than 255 throws because the address no longer
// parses.
SoakFarm::SoakFarm(int hostCount)
{
    std::vector<UniqueFd> listeners;
    for (int index = 1; index <= hostCount; ++index) {
        FarmHost host;
        host.address = "127.0.1." + std::to_string(index);
        listeners.push_back(Listen(host.address));
        host.port = PortOf(listeners.back());
        m_hosts.push_back(std::move(host));
    }
    m_loop = std::make_unique<Loop>(std::move(listeners));
    m_thread = std::thread([this] { m_loop->Run(); });
}

SoakFarm::~SoakFarm()
{
    // Stop must come before join, or join would not return, and both before the members go, as the
    // thread uses m_loop.
    m_loop->Stop();
    m_thread.join();
}

std::string SoakFarm::Path(Fault fault, int serial)
{
    return "/" + std::string(FaultName(fault)) + "/" + std::to_string(serial);
}

std::string SoakFarm::Url(int host, Fault fault, int serial) const
{
    // A host index that does not exist throws std::out_of_range; a negative one becomes a huge
    // size_t and throws too.
    const FarmHost& farmHost = m_hosts.at(static_cast<size_t>(host));
    return "http://" + farmHost.address + ":" + std::to_string(farmHost.port) + Path(fault, serial);
}

std::uint64_t SoakFarm::OpenConnections() const noexcept
{
    return m_loop->OpenConnections();
}

std::uint64_t SoakFarm::DescriptorsHeld() const noexcept
{
    return m_loop->OwnDescriptors() + m_loop->OpenConnections();
}

bool SoakFarm::WaitUntilIdle(double seconds) const
{
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    // The count is checked before the clock, so an idle farm returns true even with a limit of
    // zero. Connections still in a listen backlog are not counted yet.
    while (m_loop->OpenConnections() != 0) {
        if (Clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

FarmCounts SoakFarm::Counts() const
{
    return m_loop->Counts();
}

SilentUdpPort::SilentUdpPort(const std::string& address, std::uint16_t port)
    : m_socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
{
    // Being bound is what makes the port silent: with no socket there, the kernel would answer a
    // datagram with an ICMP port unreachable and the sender could fail early instead of waiting.
    if (!m_socket.Valid()) {
        throw SystemError("socket");
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1 ||
        bind(m_socket.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        throw SystemError("bind udp " + address);
    }
}

}  // namespace zarvel::bench
