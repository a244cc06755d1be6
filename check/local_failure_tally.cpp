#include "check/local_failure_tally.h"

namespace zarvel {

namespace {

// The verdict kinds that speak of the machine rather than the link.
bool IsLocalFailure(const Verdict& verdict) noexcept
{
    return verdict.kind == VerdictKind::LocalResolverFailed;
}

}  // namespace

void LocalFailureTally::Add(const Verdict& verdict) noexcept
{
    ++m_decided;
    if (IsLocalFailure(verdict))
        ++m_local;
}

bool LocalFailureTally::NetworkSeemsDown() const noexcept
{
    return m_local >= 2 && m_local * 2 > m_decided;
}

}  // namespace zarvel
