/*
 * Lends out pairs of curl handles by server key, so that a connection left open by one request can
 * serve the next to the same server. Take hands over an idle pair or makes a new one, and GiveBack
 * puts it at the front of one idle list, which is thus ordered from the newest. m_mutex guards
 * that list, and pairs are closed only after it is released. DNS answers and TLS sessions are
 * shared through a curl share with locks of its own.
 */
#include "http/connection_pool.h"

#include <algorithm>

#include "net/url_resolver.h"
#include "platform/text.h"

namespace zarvel {

namespace {

bool ValidLockIndex(curl_lock_data data) noexcept
{
    // The value serves as an index into m_shareLocks. Lock and Unlock make the same test, so a
    // kind that was not locked is not unlocked either.
    const auto index = static_cast<long>(data);
    return index >= 0 && index < static_cast<long>(CURL_LOCK_DATA_LAST);
}

}  // namespace

// A limit below 1 is raised to 1; with 0, GiveBack would drop every pair it was just given.
ConnectionPool::ConnectionPool(int mostPerServer) : m_mostPerServer(static_cast<std::size_t>(std::max(mostPerServer, 1)))
{
    if (!EnsureCurlReady())
        return;
    CurlShareHandle share(curl_share_init());
    if (!share)
        return;
    // The callbacks and their user data are set before the kinds of data to share. The share holds
    // this pool's address, so the pool must stay where it is.
    const bool ready = curl_share_setopt(share.get(), CURLSHOPT_LOCKFUNC, &ConnectionPool::Lock) == CURLSHE_OK &&
                       curl_share_setopt(share.get(), CURLSHOPT_UNLOCKFUNC, &ConnectionPool::Unlock) == CURLSHE_OK &&
                       curl_share_setopt(share.get(), CURLSHOPT_USERDATA, this) == CURLSHE_OK &&
                       curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK &&
                       curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK;
    // Without a share every connection still works; it only looks its server up itself.
    if (ready)
        m_share = std::move(share);
}

ConnectionPool::~ConnectionPool()
{
    // The handles go first: a share cannot end while handles still use it.
    std::list<Idle> idle;
    {
        const std::lock_guard lock(m_mutex);
        idle.swap(m_idle);
    }
    idle.clear();
}

std::string ConnectionPool::ServerKey(std::string_view scheme, std::string_view host, int port, std::string_view proxy)
{
    std::string key = AsciiLowerCopy(scheme) + "://" + FoldHostCase(host) + ":" + std::to_string(port);
    // A connection through a proxy cannot stand in for a direct one, so the proxy is part of the
    // key.
    if (!proxy.empty()) {
        key += " via ";
        key += proxy;
    }
    return key;
}

std::optional<PooledHandles> ConnectionPool::Take(const std::string& server)
{
    std::list<Idle> stale;  // closed outside the lock
    std::optional<PooledHandles> found;
    {
        const std::lock_guard lock(m_mutex);
        const Clock::time_point tooOld = Clock::now() - kMostIdleTime;
        for (auto it = m_idle.begin(); it != m_idle.end();) {
            if (it->since < tooOld) {
                // The successor is taken before the splice, after which the iterator belongs to
                // the other list. Splicing moves the node without closing its handles.
                auto next = std::next(it);
                stale.splice(stale.end(), m_idle, it);
                it = next;
                continue;
            }
            // The first match is the one used last. The walk goes on after it, to collect the
            // pairs of every server that have been idle too long.
            if (!found && it->server == server) {
                found = std::move(it->handles);
                it = m_idle.erase(it);
                continue;
            }
            ++it;
        }
    }
    if (found) {
        found->reused = true;
        return found;
    }
    if (!EnsureCurlReady())
        return std::nullopt;
    PooledHandles fresh;
    fresh.multi.reset(curl_multi_init());
    fresh.easy.reset(curl_easy_init());
    if (!fresh.multi || !fresh.easy)
        return std::nullopt;
    // One connection per pair: the pool, not libcurl's cache, decides how many stay open.
    if (curl_multi_setopt(fresh.multi.get(), CURLMOPT_MAXCONNECTS, 1L) != CURLM_OK)
        return std::nullopt;
    return fresh;
}

void ConnectionPool::GiveBack(const std::string& server, PooledHandles handles)
{
    if (!handles.multi || !handles.easy)
        return;
    std::list<Idle> dropped;  // closed outside the lock
    {
        const std::lock_guard lock(m_mutex);
        m_idle.push_front(Idle{server, std::move(handles), Clock::now()});
        // The oldest idle connections of this server beyond its share, then of the whole pool.
        std::size_t sameServer = 0;
        for (auto it = m_idle.begin(); it != m_idle.end();) {
            // The pair just given back is at the front and counts first: with a limit of 2, it and
            // the next newest stay and the third is dropped.
            if (it->server == server && ++sameServer > m_mostPerServer) {
                auto next = std::next(it);
                dropped.splice(dropped.end(), m_idle, it);
                it = next;
                continue;
            }
            ++it;
        }
        while (m_idle.size() > kMostIdleConnections)
            dropped.splice(dropped.end(), m_idle, std::prev(m_idle.end()));
    }
}

void ConnectionPool::CountTransfer(long newConnections) noexcept
{
    // A reused connection adds a request but no opening: three transfers reporting 1, 0 and 0 new
    // connections count as 3 requests and 1 opened.
    ++m_requests;
    if (newConnections > 0)
        m_opened += static_cast<std::uint64_t>(newConnections);
}

std::size_t ConnectionPool::IdleCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_idle.size();
}

// Each kind of shared data has its own mutex, so DNS lookups do not wait for TLS sessions. The
// access type is ignored: readers exclude each other too.
void ConnectionPool::Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) noexcept
{
    if (ValidLockIndex(data))
        static_cast<ConnectionPool*>(self)->m_shareLocks[static_cast<std::size_t>(data)].lock();
}

void ConnectionPool::Unlock(CURL*, curl_lock_data data, void* self) noexcept
{
    if (ValidLockIndex(data))
        static_cast<ConnectionPool*>(self)->m_shareLocks[static_cast<std::size_t>(data)].unlock();
}

}  // namespace zarvel
