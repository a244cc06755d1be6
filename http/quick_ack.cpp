#include "http/quick_ack.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <mutex>
#include <unordered_map>

namespace zarvel {

namespace {

// The open sockets libcurl made for each easy handle. The handle is a key only, never used:
// a connection may close after its handle has gone.
struct SocketRegistry {
    std::mutex mutex;
    std::unordered_multimap<const void*, curl_socket_t> byHandle;
};

SocketRegistry& Registry()
{
    // Never destroyed: a connection may close while the process ends.
    static auto* registry = new SocketRegistry;
    return *registry;
}

void SetQuickAck(curl_socket_t socket) noexcept
{
#ifdef TCP_QUICKACK
    const int on = 1;
    (void)setsockopt(socket, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#else
    (void)socket;
#endif
}

int LocalPortOf(curl_socket_t socket) noexcept
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return -1;
}

int OnSocketMade(void* easy, curl_socket_t socket, curlsocktype purpose) noexcept
{
    if (purpose != CURLSOCKTYPE_IPCXN)
        return CURL_SOCKOPT_OK;
    SetQuickAck(socket);
    try {
        SocketRegistry& registry = Registry();
        const std::lock_guard lock(registry.mutex);
        registry.byHandle.emplace(easy, socket);
    } catch (...) {
        // A socket left unknown only misses being set again.
    }
    return CURL_SOCKOPT_OK;
}

int OnSocketClosing(void* easy, curl_socket_t socket) noexcept
{
    try {
        // Forgotten before it closes, as its number may go to another socket at once.
        SocketRegistry& registry = Registry();
        const std::lock_guard lock(registry.mutex);
        auto [it, end] = registry.byHandle.equal_range(easy);
        for (; it != end; ++it) {
            if (it->second == socket) {
                registry.byHandle.erase(it);
                break;
            }
        }
    } catch (...) {
        // The socket is closed all the same; only the entry stays behind.
    }
    return close(socket);
}

}  // namespace

void UseQuickAck(CURL* easy) noexcept
{
    // Without both callbacks a socket would stay known after it closed.
    if (curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &OnSocketMade) != CURLE_OK ||
        curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, easy) != CURLE_OK ||
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &OnSocketClosing) != CURLE_OK ||
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, easy) != CURLE_OK) {
        (void)curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, nullptr);
        (void)curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, nullptr);
    }
}

void RearmQuickAck(CURL* easy) noexcept
{
    long localPort = 0;
    if (curl_easy_getinfo(easy, CURLINFO_LOCAL_PORT, &localPort) != CURLE_OK || localPort <= 0)
        return;
    // Usually one socket; more when a redirect went to another server over the same handle.
    std::array<curl_socket_t, 8> sockets{};
    std::size_t count = 0;
    try {
        SocketRegistry& registry = Registry();
        const std::lock_guard lock(registry.mutex);
        auto [it, end] = registry.byHandle.equal_range(easy);
        for (; it != end && count < sockets.size(); ++it)
            sockets[count++] = it->second;
    } catch (...) {
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (LocalPortOf(sockets[i]) == localPort) {
            SetQuickAck(sockets[i]);
            return;
        }
    }
}

}  // namespace zarvel
