/*
 * Keeps two counts, one of all decided rows and one of the outside links among them.
 */
#include "check/local_failure_tally.h"

namespace zarvel {

bool IsLocalFailure(const Verdict& verdict) noexcept
{
    return verdict.kind == VerdictKind::LocalResolverFailed ||
           (verdict.kind == VerdictKind::NoSuchHost && !ProvesGone(verdict.proof));
}

void LocalFailureTally::Add(const Verdict& verdict, bool outside) noexcept
{
    const bool local = IsLocalFailure(verdict);
    for (Group* group : {&m_all, outside ? &m_outside : nullptr}) {
        if (group == nullptr)
            continue;
        ++group->decided;
        if (local)
            ++group->local;
    }
}

bool LocalFailureTally::NetworkSeemsDown() const noexcept
{
    // Two local failures out of three are enough (4 > 3), two out of four are not (4 > 4), and a
    // single one never is.
    return m_all.MostlyLocal();
}

bool LocalFailureTally::OutsideNetworkSeemsDown() const noexcept
{
    return m_outside.MostlyLocal();
}

}  // namespace zarvel
