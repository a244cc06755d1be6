#pragma once
// An event that resets itself when a waiter sees it signalled, like a Windows auto-reset event.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zarvel {

class AutoResetEvent {
public:
    void Set();
    void Reset();
    // True when the event was signalled (it is reset by this call); false on time-out.
    // A zero time-out polls.
    [[nodiscard]] bool Wait(std::chrono::milliseconds timeout);

private:
    std::mutex m_mutex;
    std::condition_variable m_signalled;
    bool m_set = false;
};

}  // namespace zarvel
