#pragma once
// Connections kept open between the requests of one run (a whole-site check), so that the
// links and pages of one server do not each pay for a new connection and TLS handshake.
//
// A pooled connection is a pair of libcurl handles: a multi handle whose connection cache
// holds at most one connection, and the easy handle that drives its requests. A client takes
// a pair for the server it asks (scheme, host, port and proxy), uses it alone, and gives it
// back only when its last answer was read to its end (or the connection multiplexes its
// answers, as HTTP/2 does); any other pair is dropped, and its connection closed with it. So
// the next request on a connection never sees bytes of an earlier answer.
//
// libcurl's own shared connection cache is not safe between threads; each pair here belongs to
// one thread at a time, and only the DNS cache and the TLS sessions are shared (under locks),
// so that a new connection to a known server skips the lookup and resumes its TLS session.
//
// No more idle connections are kept per server than the run's per-host limit; as a connection
// is only opened when none is idle, a server sees no more connections at once than requests.
// The pool must outlive every client that uses it. All operations are thread-safe.

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "http/curl_handles.h"

namespace zarvel {

// The rest of an answer that is read (and dropped) so that its connection can serve the next
// request; a longer or slower rest closes the connection instead.
inline constexpr std::size_t kMostDrainedBytes = 64 * 1024;
inline constexpr std::chrono::milliseconds kMostDrainTime{500};
// Idle connections of the whole pool, and how long one may stay idle before it is dropped.
inline constexpr std::size_t kMostIdleConnections = 256;
inline constexpr std::chrono::seconds kMostIdleTime{60};

struct CurlShareDeleter {
    void operator()(CURLSH* share) const noexcept { curl_share_cleanup(share); }
};
using CurlShareHandle = std::unique_ptr<CURLSH, CurlShareDeleter>;

// The handles of one pooled connection; `reused` says it served an earlier request.
struct PooledHandles {
    CurlMultiHandle multi;
    CurlEasyHandle easy;
    bool reused = false;
};

class ConnectionPool {
public:
    // `mostPerServer`: idle connections kept for one server (at least 1).
    explicit ConnectionPool(int mostPerServer);
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // The key a connection is kept under: "scheme://host:port", plus the proxy when one is named.
    [[nodiscard]] static std::string ServerKey(std::string_view scheme, std::string_view host, int port,
                                               std::string_view proxy);

    // An idle connection to the server, or new handles that connect on their first request.
    // Nothing when libcurl cannot make handles.
    [[nodiscard]] std::optional<PooledHandles> Take(const std::string& server);
    // Keeps handles whose last answer was read to its end, for the next request to `server`.
    void GiveBack(const std::string& server, PooledHandles handles);

    // The DNS cache and TLS sessions shared by every pooled handle; null when unavailable.
    [[nodiscard]] CURLSH* Share() const noexcept { return m_share.get(); }

    // Figures: connections opened through the pool's handles, and requests sent on them.
    void CountTransfer(long newConnections) noexcept;
    [[nodiscard]] std::uint64_t ConnectionsOpened() const noexcept { return m_opened.load(); }
    [[nodiscard]] std::uint64_t Requests() const noexcept { return m_requests.load(); }
    [[nodiscard]] std::size_t IdleCount() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Idle {
        std::string server;
        PooledHandles handles;
        Clock::time_point since;
    };

    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) noexcept;
    static void Unlock(CURL*, curl_lock_data data, void* self) noexcept;

    const std::size_t m_mostPerServer;
    // One lock per kind of shared data, as libcurl asks.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> m_shareLocks;
    CurlShareHandle m_share;

    mutable std::mutex m_mutex;
    std::list<Idle> m_idle;  // most recently given back first
    std::atomic<std::uint64_t> m_opened{0};
    std::atomic<std::uint64_t> m_requests{0};
};

}  // namespace zarvel
