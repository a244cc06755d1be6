/*
 * Passes functions from other threads to the window thread and blocks the caller until they have
 * run or been refused. Call queues a pointer to a record on its own stack and posts a task;
 * RunPending empties the queue on the window thread and wakes the callers. The queue, the shutDown
 * flag and the done flags are guarded by one mutex.
 */
#include "app/logic/window_call_bridge.h"

#include <condition_variable>
#include <deque>
#include <mutex>

#include "app/logic/main_window_view.h"

namespace zarvel {

namespace {

// Lives on the waiting caller's stack, so a pointer to it is valid until done is set under the
// mutex.
struct PendingCall {
    const std::function<void()>* work = nullptr;
    bool done = false;
    bool ran = false;
};

}  // namespace

struct WindowCallBridge::State {
    // Taken when the state is built, which is why the bridge must be constructed on the window
    // thread.
    std::thread::id windowThread = std::this_thread::get_id();
    std::mutex mutex;
    std::condition_variable finished;
    std::deque<PendingCall*> queue;
    bool shutDown = false;
};

WindowCallBridge::WindowCallBridge(MainWindowView& view) : m_view(view), m_state(std::make_shared<State>()) {}

WindowCallBridge::~WindowCallBridge()
{
    Shutdown();
}

bool WindowCallBridge::IsWindowThread() const noexcept
{
    return std::this_thread::get_id() == m_state->windowThread;
}

bool WindowCallBridge::Call(const std::function<void()>& work)
{
    State& state = *m_state;
    if (IsWindowThread()) {
        {
            std::lock_guard lock(state.mutex);
            if (state.shutDown)
                return false;
        }
        work();
        return true;
    }

    PendingCall call;
    call.work = &work;
    {
        std::lock_guard lock(state.mutex);
        if (state.shutDown)
            return false;
        state.queue.push_back(&call);
    }
    // The task holds the state weakly: a task that runs after the bridge is gone does nothing.
    m_view.PostToWindowThread([weak = std::weak_ptr<State>(m_state)] {
        if (const std::shared_ptr<State> alive = weak.lock())
            RunPending(*alive);
    });
    std::unique_lock lock(state.mutex);
    // The predicate covers a wake-up meant for another caller and a call that was done before the
    // wait began.
    state.finished.wait(lock, [&] { return call.done; });
    return call.ran;
}

void WindowCallBridge::RunPending(State& state)
{
    for (;;) {
        PendingCall* call = nullptr;
        {
            std::lock_guard lock(state.mutex);
            // One task may run several queued calls; the tasks posted for those then find nothing
            // left.
            if (state.queue.empty())
                return;
            call = state.queue.front();
            state.queue.pop_front();
        }
        bool ran = true;
        try {
            (*call->work)();
        } catch (...) {
            ran = false;  // window-thread work reports failures in its results; never let one escape
        }
        {
            std::lock_guard lock(state.mutex);
            call->ran = ran;
            call->done = true;  // the caller may destroy `call` from here on
        }
        state.finished.notify_all();
    }
}

void WindowCallBridge::Shutdown()
{
    State& state = *m_state;
    {
        std::lock_guard lock(state.mutex);
        state.shutDown = true;
        // A call that RunPending has already taken out is not released here; its caller waits
        // until the work ends.
        for (PendingCall* call : state.queue) {
            call->ran = false;
            call->done = true;
        }
        state.queue.clear();
    }
    state.finished.notify_all();
}

}  // namespace zarvel
