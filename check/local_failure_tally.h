#pragma once
// Tells from the verdicts of a run whether the machine's network seemed down: most of its
// links failed the same local way (the machine's resolver could not answer for them). Such a
// run says nothing about its links, and the user is told so once.

#include <string_view>

#include "verdict/verdict.h"

namespace zarvel {

inline constexpr std::string_view kNetworkDownNotice =
    "The network seems to be down: these results are not about the links 网络似乎不通：这些结果与链接本身无关";

class LocalFailureTally {
public:
    // Counts one decided row of the run.
    void Add(const Verdict& verdict) noexcept;
    // True when at least two rows were decided and more than half of them failed locally.
    [[nodiscard]] bool NetworkSeemsDown() const noexcept;

private:
    int m_decided = 0;
    int m_local = 0;
};

}  // namespace zarvel
