#pragma once
// Tells from the verdicts of a run whether the machine's network seemed down: most of its
// links failed the same local way (the machine's resolver could not answer for them, or said
// "no such name" while nothing outside the machine could be asked to confirm it). Such a run
// says nothing about its links, and the user is told so once. A whole-site check judges the
// links outside the site apart: a site on this machine or the local network answers while
// the rest of the world is out of reach.

#include <string_view>

#include "verdict/verdict.h"

namespace zarvel {

inline constexpr std::string_view kNetworkDownNotice =
    "The network seems to be down: these results are not about the links 网络似乎不通：这些结果与链接本身无关";

inline constexpr std::string_view kOutsideNetworkDownNotice =
    "External links could not be checked: the network seems down 外部链接无法检查：网络似乎不通";

// True for a verdict that speaks of the machine rather than of the link.
[[nodiscard]] bool IsLocalFailure(const Verdict& verdict) noexcept;

class LocalFailureTally {
public:
    // Counts one decided row of the run; `outside`: a link outside the site a crawl checks.
    void Add(const Verdict& verdict, bool outside = false) noexcept;
    // True when at least two rows were decided and more than half of them failed locally.
    [[nodiscard]] bool NetworkSeemsDown() const noexcept;
    // The same rule over the links outside the site alone.
    [[nodiscard]] bool OutsideNetworkSeemsDown() const noexcept;
    // The links outside the site that failed locally.
    [[nodiscard]] int OutsideLocalFailures() const noexcept { return m_outside.local; }

private:
    struct Group {
        int decided = 0;
        int local = 0;

        [[nodiscard]] bool MostlyLocal() const noexcept { return local >= 2 && local * 2 > decided; }
    };

    Group m_all;
    Group m_outside;
};

}  // namespace zarvel
