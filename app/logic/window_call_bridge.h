#pragma once
// Lets a worker run a function on the window thread and wait until it has run, the way a
// window message sent between threads does, but without the dead lock such a message causes
// at shut-down: Shutdown releases every waiting worker (its function is then not run) and
// refuses all later calls, so the window thread may then wait for the workers to end.
//
// The view only has to post a task to its thread; the waiting lives here.

#include <functional>
#include <memory>
#include <thread>

namespace zarvel {

class MainWindowView;

class WindowCallBridge {
public:
    // Built on the window thread; the view must outlive the bridge.
    explicit WindowCallBridge(MainWindowView& view);
    ~WindowCallBridge();
    WindowCallBridge(const WindowCallBridge&) = delete;
    WindowCallBridge& operator=(const WindowCallBridge&) = delete;

    // Any thread: runs `work` on the window thread and returns after it has run; on the window
    // thread itself it runs at once. False when the bridge is shut down: `work` did not run.
    [[nodiscard]] bool Call(const std::function<void()>& work);

    // Window thread: releases the waiting workers and refuses later calls.
    void Shutdown();

    [[nodiscard]] bool IsWindowThread() const noexcept;

private:
    struct State;
    static void RunPending(State& state);

    MainWindowView& m_view;
    std::shared_ptr<State> m_state;
};

}  // namespace zarvel
