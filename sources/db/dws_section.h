#pragma once
// A lock that remembers whether its owner holds it.

#include <mutex>

namespace zarvel {

class CDwsSection {
public:
    CDwsSection() = default;
    CDwsSection(const CDwsSection&) = delete;
    CDwsSection& operator=(const CDwsSection&) = delete;
    // Leaves the section first if its owner still holds it.
    virtual ~CDwsSection();

    void Enter();
    void Leave();
    [[nodiscard]] bool IsEntered() const noexcept { return m_entered != 0; }

    // For std::lock_guard and its kin.
    void lock() { Enter(); }
    void unlock() { Leave(); }

private:
    std::mutex m_section;
    int m_entered = 0;  // 1 while the owner holds the section; changed only under it
};

}  // namespace zarvel
