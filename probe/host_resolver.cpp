#include "probe/host_resolver.h"

#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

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
    failed = error == EAI_AGAIN || error == EAI_FAIL || error == EAI_SYSTEM || error == EAI_MEMORY;
    const std::unique_ptr<addrinfo, AddrInfoDeleter> list(raw);
    std::vector<ResolvedAddress> addresses;
    for (const addrinfo* entry = found ? raw : nullptr; entry != nullptr; entry = entry->ai_next) {
        if ((entry->ai_family != AF_INET && entry->ai_family != AF_INET6) || entry->ai_addr == nullptr ||
            entry->ai_addrlen > sizeof(sockaddr_storage)) {
            continue;
        }
        ResolvedAddress address;
        std::memcpy(&address.address, entry->ai_addr, entry->ai_addrlen);
        address.length = entry->ai_addrlen;
        addresses.push_back(address);
    }
    found = !addresses.empty();
    return addresses;
}

// What a lookup thread and its caller share; the caller may leave before the thread ends.
struct PendingLookup {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool found = false;
    bool failed = false;
    std::vector<ResolvedAddress> addresses;
};

ResolveResult Finished(bool found, bool failed, std::vector<ResolvedAddress> addresses)
{
    if (!found) {
        return {failed ? ResolveStatus::Failed : ResolveStatus::NotFound, {}};
    }
    return {ResolveStatus::Resolved, std::move(addresses)};
}

}  // namespace

ResolveResult ResolveWithSystemResolver(const std::string& name, std::chrono::milliseconds timeout,
                                        const CancelFlag* cancel)
{
    if (name.empty() || name.find('\0') != std::string::npos) {
        return {};
    }
    if (IsCancelled(cancel)) {
        return {ResolveStatus::Cancelled, {}};
    }
    bool found = false;
    bool failed = false;
    std::vector<ResolvedAddress> numeric = LookUp(name, AI_NUMERICHOST, found, failed);
    if (found) {
        return Finished(true, false, std::move(numeric));
    }

    auto pending = std::make_shared<PendingLookup>();
    try {
        std::thread([pending, name] {
            bool threadFound = false;
            bool threadFailed = false;
            std::vector<ResolvedAddress> addresses = LookUp(name, 0, threadFound, threadFailed);
            const std::lock_guard lock(pending->mutex);
            pending->found = threadFound;
            pending->failed = threadFailed;
            pending->addresses = std::move(addresses);
            pending->finished = true;
            pending->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: look the name up here, without the time limit.
        std::vector<ResolvedAddress> addresses = LookUp(name, 0, found, failed);
        return Finished(found, failed, std::move(addresses));
    }

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(pending->mutex);
    while (!pending->finished) {
        if (IsCancelled(cancel)) {
            return {ResolveStatus::Cancelled, {}};
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return {ResolveStatus::TimedOut, {}};
        }
        pending->done.wait_for(lock, std::min<std::chrono::steady_clock::duration>(kCancelPollInterval,
                                                                                   deadline - now));
    }
    return Finished(pending->found, pending->failed, std::move(pending->addresses));
}

ResolvedAddress WithPort(const ResolvedAddress& address, unsigned short port) noexcept
{
    ResolvedAddress result = address;
    if (result.address.ss_family == AF_INET) {
        reinterpret_cast<sockaddr_in*>(&result.address)->sin_port = htons(port);
    } else if (result.address.ss_family == AF_INET6) {
        reinterpret_cast<sockaddr_in6*>(&result.address)->sin6_port = htons(port);
    }
    return result;
}

}  // namespace zarvel
