#pragma once
// A flag that the owner of a blocking operation raises to end it at once. Network code polls
// it at least every kCancelPollInterval while it waits (libcurl's progress callback, poll()
// time-outs of the whois socket, the DNS query loop), so a raised flag ends the call within
// that interval. Once raised it stays raised.

#include <atomic>
#include <chrono>

namespace zarvel {

inline constexpr std::chrono::milliseconds kCancelPollInterval{50};

class CancelFlag {
public:
    CancelFlag() noexcept = default;
    // A flag that also counts as raised while either of these is: a check run's Stop joined
    // with the program's exit, so one wait honours both. The other flags must outlive it.
    explicit CancelFlag(const CancelFlag* first, const CancelFlag* second = nullptr) noexcept
        : m_first(first), m_second(second)
    {
    }
    CancelFlag(const CancelFlag&) = delete;
    CancelFlag& operator=(const CancelFlag&) = delete;

    void Raise() noexcept { m_raised.store(true, std::memory_order_release); }
    [[nodiscard]] bool IsRaised() const noexcept
    {
        return m_raised.load(std::memory_order_acquire) || (m_first != nullptr && m_first->IsRaised()) ||
               (m_second != nullptr && m_second->IsRaised());
    }

private:
    std::atomic<bool> m_raised{false};
    const CancelFlag* m_first = nullptr;
    const CancelFlag* m_second = nullptr;
};

// A null flag means "never cancelled"; callers may pass one whenever they hold none.
[[nodiscard]] inline bool IsCancelled(const CancelFlag* flag) noexcept
{
    return flag != nullptr && flag->IsRaised();
}

}  // namespace zarvel
