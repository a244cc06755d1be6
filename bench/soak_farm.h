#pragma once
// The soak benchmark's server farm: HTTP servers on several loopback addresses (127.0.1.1,
// 127.0.1.2, ...), each on an ephemeral port of its own, that answer or misbehave as the
// request path says ("/<fault>/<serial>"). One thread serves every connection with epoll and
// timers, so a stalled or trickling connection costs the farm a socket, not a thread.
//
// Beside it, SilentUdpPort: a bound UDP socket that never answers, the name server that makes
// DNS questions run into their time limit.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zarvel::bench {

enum class Fault {
    Ok,                // 200 with a short body
    NotFound,          // 404
    Redirect,          // 302 to /ok/<serial> on the same host
    Reset,             // the request is read, then the connection is aborted (RST)
    Stall,             // the request is read, then nothing is ever sent
    TruncatedHeaders,  // the connection closes in the middle of the header block
    TruncatedBody,     // whole headers, then far fewer body bytes than Content-Length says
    GarbageStatus,     // a status line that is no HTTP status line
    TrickleHeaders,    // the header block at a few bytes per second (about 4 s in all)
    TrickleBody,       // headers at once, then a body at a few bytes per second, without end
};

inline constexpr std::array kAllFaults = {Fault::Ok,
                                          Fault::NotFound,
                                          Fault::Redirect,
                                          Fault::Reset,
                                          Fault::Stall,
                                          Fault::TruncatedHeaders,
                                          Fault::TruncatedBody,
                                          Fault::GarbageStatus,
                                          Fault::TrickleHeaders,
                                          Fault::TrickleBody};

[[nodiscard]] std::string_view FaultName(Fault fault) noexcept;
[[nodiscard]] std::optional<Fault> FaultFromName(std::string_view name) noexcept;

// An owned file descriptor.
class UniqueFd {
public:
    UniqueFd() noexcept = default;
    explicit UniqueFd(int fd) noexcept : m_fd(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other) {
            Reset(other.Release());
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    [[nodiscard]] int Get() const noexcept { return m_fd; }
    [[nodiscard]] bool Valid() const noexcept { return m_fd >= 0; }
    int Release() noexcept
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void Reset(int fd = -1) noexcept;

private:
    int m_fd = -1;
};

struct FarmHost {
    std::string address;  // "127.0.1.N"
    std::uint16_t port = 0;
};

struct FarmCounts {
    std::uint64_t accepted = 0;
    std::uint64_t closed = 0;
    std::uint64_t badRequests = 0;  // no known fault in the path, or a head that never ended
    std::array<std::uint64_t, kAllFaults.size()> served{};  // by Fault
    std::uint64_t mostOpenAtOnce = 0;
};

class SoakFarm {
public:
    // Listens on 127.0.1.1 ... 127.0.1.<hostCount>. Throws std::runtime_error when a socket
    // cannot be set up.
    explicit SoakFarm(int hostCount);
    ~SoakFarm();
    SoakFarm(const SoakFarm&) = delete;
    SoakFarm& operator=(const SoakFarm&) = delete;

    [[nodiscard]] const std::vector<FarmHost>& Hosts() const noexcept { return m_hosts; }
    // "http://<address>:<port>/<fault>/<serial>"
    [[nodiscard]] std::string Url(int host, Fault fault, int serial) const;
    [[nodiscard]] static std::string Path(Fault fault, int serial);

    // Connections accepted and not yet closed.
    [[nodiscard]] std::uint64_t OpenConnections() const noexcept;
    // Descriptors the farm holds now: its listeners, its epoll and wake descriptors, and its
    // open connections.
    [[nodiscard]] std::uint64_t DescriptorsHeld() const noexcept;
    // Waits until every accepted connection has been closed; false when `seconds` passed first.
    [[nodiscard]] bool WaitUntilIdle(double seconds) const;
    // A snapshot taken on the farm's thread.
    [[nodiscard]] FarmCounts Counts() const;

private:
    class Loop;

    std::vector<FarmHost> m_hosts;
    std::unique_ptr<Loop> m_loop;
    std::thread m_thread;
};

// A UDP socket bound to `address`:`port` that never reads and never answers.
class SilentUdpPort {
public:
    SilentUdpPort(const std::string& address, std::uint16_t port);

private:
    UniqueFd m_socket;
};

}  // namespace zarvel::bench
