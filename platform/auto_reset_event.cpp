/*
 * Keeps one flag under a mutex: Set leaves it raised until a Wait consumes it or Reset clears it,
 * so repeated Sets before a Wait count once.
 */
#include "platform/auto_reset_event.h"

namespace zarvel {

void AutoResetEvent::Set()
{
    {
        std::lock_guard lock(m_mutex);
        m_set = true;
    }
    m_signalled.notify_one();
}

void AutoResetEvent::Reset()
{
    std::lock_guard lock(m_mutex);
    m_set = false;
}

bool AutoResetEvent::Wait(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    if (!m_signalled.wait_for(lock, timeout, [this] { return m_set; }))
        return false;
    m_set = false;
    return true;
}

}  // namespace zarvel
