/*
 * Hands work from any thread to the one calling RunUntil or RunPending, through a task queue and a
 * wake counter under one mutex. Tasks run in posting order with that mutex released, so they can
 * post more. The progress range is stored without it.
 */
#include "app/logic/headless_view.h"

namespace zarvel {

void HeadlessView::SetProgressRange(int low, int high)
{
    m_progressLow = low;
    m_progressHigh = high;
}

void HeadlessView::PostToWindowThread(std::function<void()> task)
{
    {
        std::lock_guard lock(m_queueMutex);
        m_queue.push_back(std::move(task));
    }
    m_queueChanged.notify_all();
}

void HeadlessView::Wake()
{
    {
        std::lock_guard lock(m_queueMutex);
        ++m_wakeCount;
    }
    m_queueChanged.notify_all();
}

void HeadlessView::RunPending()
{
    // Swapping out the whole queue makes a task posted by one of these wait for the next call.
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard lock(m_queueMutex);
        tasks.swap(m_queue);
    }
    for (auto& task : tasks)
        task();
}

bool HeadlessView::RunUntil(const std::function<bool()>& done, std::optional<std::chrono::milliseconds> timeout)
{
    // Fixed once, so waits don't restart the timeout; unused when none is given.
    const auto deadline = std::chrono::steady_clock::now() + timeout.value_or(std::chrono::milliseconds(0));
    for (;;) {
        unsigned wakes = 0;
        {
            std::lock_guard lock(m_queueMutex);
            wakes = m_wakeCount;  // taken before done(), so a wake in between is not missed
        }
        if (done())
            return true;
        std::function<void()> task;
        {
            std::unique_lock lock(m_queueMutex);
            // If wakes is 3 and Wake runs during done(), the count is 4 and the wait returns at
            // once.
            const auto ready = [&] { return !m_queue.empty() || m_wakeCount != wakes; };
            if (!timeout)
                m_queueChanged.wait(lock, ready);
            else if (!m_queueChanged.wait_until(lock, deadline, ready))
                return done();
            if (m_queue.empty())
                continue;  // woken: check the condition again
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        task();
    }
}

}  // namespace zarvel
