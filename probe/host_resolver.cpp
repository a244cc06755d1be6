/*
 * Resolves names with getaddrinfo under a time limit that getaddrinfo itself does not offer. The
 * caller first tries the name as a numeric address, then queues a PendingLookup that it shares
 * with a detached pool thread, and waits on that lookup's condition variable until it is finished,
 * cancelled or late. Two kinds of mutex are in play: the pool's guards the queue, the thread count
 * and the replacement lookup, while each lookup's own guards its result and its abandoned flag.
 * Neither is held while a name is being looked up.
 */
#include "probe/host_resolver.h"

#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace zarvel {

namespace {

struct AddrInfoDeleter {
    void operator()(addrinfo* list) const noexcept { freeaddrinfo(list); }
};

// Runs getaddrinfo; `found` tells a definite answer with addresses from everything else, and
// `failed` a resolver that could not answer at all from a definite "no such name".
std::vector<ResolvedAddress> LookUp(const std::string& name, int flags, bool& found, bool& failed)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;  // one entry per address instead of one per socket type
    hints.ai_flags = flags;
    addrinfo* raw = nullptr;
    const int error = getaddrinfo(name.c_str(), nullptr, &hints, &raw);
    found = error == 0;
    // Other errors, EAI_NONAME among them, leave both flags false and so end as NotFound.
    failed = error == EAI_AGAIN || error == EAI_FAIL || error == EAI_SYSTEM || error == EAI_MEMORY;
    // unique_ptr skips its deleter for a null pointer, so a failed call that left no list does not
    // reach freeaddrinfo.
    const std::unique_ptr<addrinfo, AddrInfoDeleter> list(raw);
    std::vector<ResolvedAddress> addresses;
    for (const addrinfo* entry = found ? raw : nullptr; entry != nullptr; entry = entry->ai_next) {
        // The length check keeps the memcpy below inside sockaddr_storage.
        if ((entry->ai_family != AF_INET && entry->ai_family != AF_INET6) || entry->ai_addr == nullptr ||
            entry->ai_addrlen > sizeof(sockaddr_storage)) {
            continue;
        }
        ResolvedAddress address;
        std::memcpy(&address.address, entry->ai_addr, entry->ai_addrlen);
        address.length = entry->ai_addrlen;
        addresses.push_back(address);
    }
    // A successful call whose entries were all skipped counts as not found, with `failed` still
    // false.
    found = !addresses.empty();
    return addresses;
}

// What a lookup thread and its caller share; the caller may leave before the thread ends.
struct PendingLookup {
    explicit PendingLookup(std::string looked) : name(std::move(looked)) {}
    const std::string name;
    // Guards the fields below; `name` is const and is read without it.
    std::mutex mutex;
    std::condition_variable done;
    bool abandoned = false;  // the caller left: a lookup not begun yet is not made
    bool finished = false;
    bool found = false;
    bool failed = false;
    std::vector<ResolvedAddress> addresses;
};

// `failed` matters only when nothing was found; it separates a resolver that gave no answer from a
// name that does not exist.
ResolveResult Finished(bool found, bool failed, std::vector<ResolvedAddress> addresses)
{
    if (!found) {
        return {failed ? ResolveStatus::Failed : ResolveStatus::NotFound, {}};
    }
    return {ResolveStatus::Resolved, std::move(addresses)};
}

using NameLookup = std::function<ResolveResult(const std::string& name)>;

// The lookup threads and the lookups waiting for one. Never destroyed: a thread stuck in
// getaddrinfo may outlive main().
class LookupPool {
public:
    static LookupPool& Shared()
    {
        // The pointer is static but the pool is leaked on purpose, so its mutex and queue stay
        // valid for detached threads during exit.
        static LookupPool* const pool = new LookupPool;
        return *pool;
    }

    // Hands the lookup to a thread; false when no thread could be made for it and none is
    // there to take it later (then the caller looks the name up itself).
    bool Submit(const std::shared_ptr<PendingLookup>& lookup)
    {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back(lookup);
        // At the limit the lookup just waits in the queue: each running thread looks there again
        // before it ends.
        if (m_threads >= m_most)
            return true;
        try {
            std::thread([this] { Work(); }).detach();
            // Counted only once the thread exists, and still under m_mutex, which the new thread
            // needs before it can lower the count again.
            ++m_threads;
        } catch (const std::system_error&) {
            // With other threads running, one of them will take the lookup. With none, it has to
            // leave the queue again; it is still the last entry, since the lock was held
            // throughout.
            if (m_threads == 0) {
                m_queue.pop_back();
                return false;
            }
        }
        return true;
    }

    void SetMost(int most)
    {
        const std::lock_guard lock(m_mutex);
        // A limit of 0 would make Submit accept lookups that no thread ever takes.
        m_most = std::max(most, 1);
    }
    int Threads()
    {
        const std::lock_guard lock(m_mutex);
        return m_threads;
    }
    void SetLookUp(std::shared_ptr<const NameLookup> lookUp)
    {
        const std::lock_guard lock(m_mutex);
        m_lookUp = std::move(lookUp);
    }

private:
    LookupPool() = default;

    void Work()
    {
        for (;;) {
            std::shared_ptr<PendingLookup> lookup;
            std::shared_ptr<const NameLookup> lookUp;
            {
                const std::lock_guard lock(m_mutex);
                // The count drops under the same lock that saw the queue, so Submit cannot rely on
                // a thread that is already leaving. After the limit falls from 32 to 8, 24 of 32
                // threads end here even if lookups are waiting, and the other 8 serve the queue.
                if (m_queue.empty() || m_threads > m_most) {
                    --m_threads;
                    return;
                }
                lookup = std::move(m_queue.front());
                m_queue.pop_front();
                // A copy of the pointer keeps this function alive if SetLookUp replaces it during
                // the call.
                lookUp = m_lookUp;
            }
            {
                // Held only for this check, so the caller can still give up while the lookup below
                // runs.
                const std::lock_guard lock(lookup->mutex);
                if (lookup->abandoned)
                    continue;
            }
            bool found = false;
            bool failed = false;
            std::vector<ResolvedAddress> addresses;
            if (lookUp) {
                ResolveResult result = (*lookUp)(lookup->name);
                found = result.status == ResolveStatus::Resolved;
                failed = result.status == ResolveStatus::Failed || result.status == ResolveStatus::TimedOut;
                addresses = std::move(result.addresses);
            } else {
                addresses = LookUp(lookup->name, 0, found, failed);
            }
            // The result is stored even if the caller has left; it is freed with the last
            // shared_ptr to the lookup.
            const std::lock_guard lock(lookup->mutex);
            lookup->found = found;
            lookup->failed = failed;
            lookup->addresses = std::move(addresses);
            lookup->finished = true;
            lookup->done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::deque<std::shared_ptr<PendingLookup>> m_queue;
    int m_threads = 0;
    int m_most = kDefaultSystemResolverThreads;
    std::shared_ptr<const NameLookup> m_lookUp;
};

}  // namespace

ResolveResult ResolveWithSystemResolver(const std::string& name, std::chrono::milliseconds timeout,
                                        const CancelFlag* cancel)
{
    // getaddrinfo reads a C string, so an embedded NUL would make it look up only the part in
    // front. The default result is NotFound.
    if (name.empty() || name.find('\0') != std::string::npos) {
        return {};
    }
    if (IsCancelled(cancel)) {
        return {ResolveStatus::Cancelled, {}};
    }
    bool found = false;
    bool failed = false;
    // AI_NUMERICHOST rules out any name service query, so this cannot block on the network; an
    // ordinary host name fails here and goes on to the pool.
    std::vector<ResolvedAddress> numeric = LookUp(name, AI_NUMERICHOST, found, failed);
    if (found) {
        return Finished(true, false, std::move(numeric));
    }

    auto pending = std::make_shared<PendingLookup>(name);
    if (!LookupPool::Shared().Submit(pending)) {
        // No thread to spare: look the name up here, without the time limit.
        std::vector<ResolvedAddress> addresses = LookUp(name, 0, found, failed);
        return Finished(found, failed, std::move(addresses));
    }

    // Time spent waiting in the queue counts against the limit too.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(pending->mutex);
    // `finished` is tested before the deadline, so a result that is already there wins over a
    // time-out or a cancel.
    while (!pending->finished) {
        const bool cancelled = IsCancelled(cancel);
        const auto now = std::chrono::steady_clock::now();
        if (cancelled || now >= deadline) {
            pending->abandoned = true;
            return {cancelled ? ResolveStatus::Cancelled : ResolveStatus::TimedOut, {}};
        }
        // Setting the cancel flag does not signal `done`, so each wait is capped at the poll
        // interval. The wait releases the mutex, which lets the thread store its result.
        pending->done.wait_for(lock, std::min<std::chrono::steady_clock::duration>(kCancelPollInterval,
                                                                                   deadline - now));
    }
    return Finished(pending->found, pending->failed, std::move(pending->addresses));
}

void SetMostSystemResolverThreads(int most)
{
    LookupPool::Shared().SetMost(most);
}

int SystemResolverThreads()
{
    return LookupPool::Shared().Threads();
}

ScopedSystemNameLookup::ScopedSystemNameLookup(std::function<ResolveResult(const std::string& name)> lookUp)
{
    LookupPool::Shared().SetLookUp(std::make_shared<const NameLookup>(std::move(lookUp)));
}

// Goes back to getaddrinfo, not to an earlier replacement, so the lifetimes of two such objects
// must not overlap. A lookup already running finishes with the function it took.
ScopedSystemNameLookup::~ScopedSystemNameLookup()
{
    LookupPool::Shared().SetLookUp(nullptr);
}

ResolvedAddress WithPort(const ResolvedAddress& address, unsigned short port) noexcept
{
    // Works on a copy, and returns an address of another family unchanged.
    ResolvedAddress result = address;
    if (result.address.ss_family == AF_INET) {
        reinterpret_cast<sockaddr_in*>(&result.address)->sin_port = htons(port);
    } else if (result.address.ss_family == AF_INET6) {
        reinterpret_cast<sockaddr_in6*>(&result.address)->sin6_port = htons(port);
    }
    return result;
}

}  // namespace zarvel
