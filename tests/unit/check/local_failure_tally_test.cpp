// When a run's results say more about the machine's network than about its links: over all
// links, and over the links outside a crawled site alone.

#include <gtest/gtest.h>

#include <vector>

#include "check/local_failure_tally.h"

namespace zarvel {
namespace {

Verdict Of(VerdictKind kind, GoneProof proof = GoneProof::None)
{
    Verdict verdict;
    verdict.kind = kind;
    verdict.proof = proof;
    return verdict;
}

TEST(LocalFailureTally, MostLinksFailingOnTheMachineMeanTheNetworkIsDown)
{
    const Verdict resolverFailed = Of(VerdictKind::LocalResolverFailed);
    const Verdict unconfirmedNoSuchHost = Of(VerdictKind::NoSuchHost);
    const Verdict provenNoSuchHost = Of(VerdictKind::NoSuchHost, GoneProof::Authoritative);
    const Verdict ok = Of(VerdictKind::Ok);
    struct Case {
        const char* name;
        std::vector<Verdict> verdicts;
        bool down;
    };
    const Case cases[] = {
        {"the resolver failed for most", {resolverFailed, resolverFailed, ok}, true},
        {"only the resolver said no such name, nothing outside confirmed",
         {unconfirmedNoSuchHost, unconfirmedNoSuchHost, ok}, true},
        {"the domains' own name servers said no such name", {provenNoSuchHost, provenNoSuchHost, ok}, false},
        {"half is not most", {resolverFailed, resolverFailed, ok, ok}, false},
        {"one link is no pattern", {resolverFailed}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalFailureTally tally;
        for (const Verdict& verdict : c.verdicts)
            tally.Add(verdict);
        EXPECT_EQ(tally.NetworkSeemsDown(), c.down);
    }
}

// A site on this machine answers while the world is out of reach: the run as a whole looks
// fine, its outside links do not.
TEST(LocalFailureTally, TheLinksOutsideACrawledSiteAreJudgedApart)
{
    LocalFailureTally tally;
    for (int i = 0; i < 10; ++i)
        tally.Add(Of(VerdictKind::Ok), false);
    tally.Add(Of(VerdictKind::Ok), true);
    for (int i = 0; i < 3; ++i)
        tally.Add(Of(VerdictKind::LocalResolverFailed), true);
    EXPECT_FALSE(tally.NetworkSeemsDown());
    EXPECT_TRUE(tally.OutsideNetworkSeemsDown());
    EXPECT_EQ(tally.OutsideLocalFailures(), 3);
}

}  // namespace
}  // namespace zarvel
