// What a verdict proves about a page being gone: only a dead page's own answer (to be
// confirmed), the registry, the domain's own name servers or a parking service; never a
// silence, a time-out, a TLS failure, a 5xx or the machine's resolver.

#include <gtest/gtest.h>

#include <string>

#include "verdict/parking_list.h"
#include "verdict/verdict.h"

namespace zarvel {
namespace {

// Builds the evidence of a host that was probed and found dead. The single name server is the same
// for every caller, so the cases differ only in the three findings passed in.
HostEvidence DeadHost(WhoisFinding whois, NameServerFinding nameServer, ResolverFinding resolver)
{
    HostEvidence host;
    host.probed = true;
    host.alive = false;
    host.whois = whois;
    host.nameServers = {"ns1.example.net"};
    host.nameServer = nameServer;
    host.resolver = resolver;
    return host;
}

TEST(GoneProof, OnlyAnAnswerThatSaysSoCounts)
{
    // Only the probe's result is set here and the other findings keep their defaults, so rows that
    // use this host are judged by their code, failure, redirect or dead page alone.
    const HostEvidence alive = [] {
        HostEvidence host;
        host.probed = true;
        host.alive = true;
        return host;
    }();
    // The list must stay owned here for the whole test, because each input below takes only a raw
    // pointer from it.
    const std::shared_ptr<const ParkingList> parking = BuiltInParkingList();
    ASSERT_TRUE(parking);
    // Evidence that the page answering 200 has the same text as the page at a made-up path. Only
    // the row with soft404 set receives it.
    NotFoundPageFinding deadPage;
    deadPage.sign.place = "title";
    deadPage.madeUpUrl = "http://a.example/zarvel-made-up";
    deadPage.madeUpCode = 200;
    deadPage.sharedText = 0.99;

    struct Case {
        const char* name;
        int code;
        TransferFailure failure;
        HostEvidence host;
        std::string redirect;
        bool soft404;
        // The proof expected straight from DecideVerdict, before any confirmation.
        GoneProof proof;
    };
    // Several rows differ in one finding only. With NameServerFinding::NotAsked and
    // ResolverFinding::NotFound, a registry that lists no name servers gives Authoritative, while
    // an unreachable registry gives None, which shows that the resolver's own "not found" adds
    // nothing.
    const Case cases[] = {
        {"404", 404, TransferFailure::None, alive, "", false, GoneProof::Unconfirmed},
        {"410", 410, TransferFailure::None, alive, "", false, GoneProof::Unconfirmed},
        {"dead page answering 200", 200, TransferFailure::None, alive, "", true, GoneProof::Unconfirmed},
        {"400", 400, TransferFailure::None, alive, "", false, GoneProof::None},
        {"500", 500, TransferFailure::None, alive, "", false, GoneProof::None},
        {"503", 503, TransferFailure::None, alive, "", false, GoneProof::None},
        {"refused", -1, TransferFailure::Refused, alive, "", false, GoneProof::None},
        {"timed out", -1, TransferFailure::TimedOut, alive, "", false, GoneProof::None},
        {"reset", -1, TransferFailure::Reset, alive, "", false, GoneProof::None},
        {"expired certificate", -1, TransferFailure::TlsCertificateExpired, alive, "", false, GoneProof::None},
        {"not registered", -1, TransferFailure::NoSuchHost,
         DeadHost(WhoisFinding::NoNameServers, NameServerFinding::NotAsked, ResolverFinding::NotFound), "", false,
         GoneProof::Authoritative},
        {"NXDOMAIN from the domain's name server", -1, TransferFailure::NoSuchHost,
         DeadHost(WhoisFinding::NameServers, NameServerFinding::NoSuchName, ResolverFinding::NotFound), "", false,
         GoneProof::Authoritative},
        {"no such name from the machine's resolver only", -1, TransferFailure::NoSuchHost,
         DeadHost(WhoisFinding::Unreachable, NameServerFinding::NotAsked, ResolverFinding::NotFound), "", false,
         GoneProof::None},
        {"name servers silent", -1, TransferFailure::NoSuchHost,
         DeadHost(WhoisFinding::NameServers, NameServerFinding::Silent, ResolverFinding::Failed), "", false,
         GoneProof::None},
        {"the machine's resolver failed", -1, TransferFailure::NoSuchHost,
         DeadHost(WhoisFinding::Unreachable, NameServerFinding::NotAsked, ResolverFinding::Failed), "", false,
         GoneProof::None},
        {"parked", 302, TransferFailure::None, alive, "https://www.sedo.com/search/?domain=a.example", false,
         GoneProof::Authoritative},
        {"200", 200, TransferFailure::None, alive, "", false, GoneProof::None},
    };
    for (const Case& c : cases) {
        // The input keeps pointers to this status, to the row's host and to the parking list, so
        // they must all outlive the call to DecideVerdict.
        StatusEvidence status;
        status.failure.kind = c.failure;
        VerdictInput input;
        input.url = "http://a.example/page";
        input.code = c.code;
        input.redirect = c.redirect;
        input.status = &status;
        input.host = &c.host;
        input.parking = parking.get();
        // A null finding means no dead page was recognised. This alone separates the last row, 200
        // with proof None, from "dead page answering 200", which is Unconfirmed.
        input.notFoundPage = c.soft404 ? &deadPage : nullptr;
        const Verdict verdict = DecideVerdict(input);
        EXPECT_EQ(verdict.proof, c.proof) << c.name << " (" << KindName(verdict) << ")";
        // Confirmation is applied to every verdict, whatever its proof. It has to turn Unconfirmed
        // into a proof, keep Authoritative as one, and never make a proof out of None: a confirmed
        // 404 proves the page gone, a confirmed 503 still does not.
        EXPECT_EQ(ProvesGone(ConfirmedGoneVerdict(verdict).proof), c.proof != GoneProof::None) << c.name;
    }
}

}  // namespace
}  // namespace zarvel
