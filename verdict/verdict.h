#pragma once
// The verdict of one checked link: what a user can act on, decided from the evidence the
// probes gathered (never from the URL alone). A verdict has a class (what colour, what
// filter, whether a run fails), a stable kind for programs, a short bilingual text for the
// Detail column, and the facts it rests on.

#include <string>
#include <string_view>
#include <vector>

#include "probe/host_evidence.h"
#include "probe/status_evidence.h"
#include "verdict/not_found_page.h"
#include "verdict/verdict_class.h"
#include "verdict/verdict_kind.h"

namespace zarvel {

class ParkingList;

// What a verdict proves about the link's page being gone for good: changes that are hard to
// take back (a bookmark moved or deleted) are made only on proof. No answer, a time-out, a
// TLS failure, a 5xx or the machine's resolver prove nothing: a switched-off NAS, an intranet
// seen from home and a laptop offline all look like that.
enum class GoneProof {
    None,
    Unconfirmed,    // 404, 410, or a dead page that answers 200: proof once a second request agrees
    Confirmed,      // the same, said again by a second request at the end of the run
    Authoritative,  // the registry or the domain's own name servers say so, or the domain is parked
};

// True for the proofs that are enough to act on.
[[nodiscard]] constexpr bool ProvesGone(GoneProof proof) noexcept
{
    return proof == GoneProof::Confirmed || proof == GoneProof::Authoritative;
}

struct Verdict {
    VerdictClass verdictClass = VerdictClass::None;
    VerdictKind kind = VerdictKind::None;                     // its name, class and Detail text: verdict_kind.h
    RedirectVariant redirectVariant = RedirectVariant::None;  // where a redirect leads, when that matters
    std::string detail;                                       // the Detail cell: the kind's text, particulars after
    std::vector<std::string> evidence;                        // the facts behind it, one per entry
    CheckOutcome outcome = CheckOutcome::Inconclusive;
    GoneProof proof = GoneProof::None;  // known for verdicts decided in this process, not kept in files

    friend bool operator==(const Verdict&, const Verdict&) = default;
};

// The name programs read: "http.ok", "http.redirect-permanent.https", ...; empty when unchecked.
[[nodiscard]] std::string KindName(const Verdict& verdict);

struct VerdictInput {
    std::string_view url;
    int code = -1;               // -1: no answer came
    std::string_view redirect;   // the absolute target of a redirect answer
    const StatusEvidence* status = nullptr;
    const HostEvidence* host = nullptr;
    const ParkingList* parking = nullptr;  // null: the list of parking services is unavailable
    // A 200 page that says it is not there, and how its host answered a made-up path; null
    // when the page said no such thing (or was not read).
    const NotFoundPageFinding* notFoundPage = nullptr;
};

// Decides the verdict of one check, before the link's history is taken into account.
[[nodiscard]] Verdict DecideVerdict(const VerdictInput& input);

// `gone` (an Unconfirmed verdict) said again by `second`, the link's second request: the
// second verdict, Confirmed when it is again a dead page, with the fact added.
[[nodiscard]] Verdict ConfirmedGoneVerdict(Verdict second);

// The run's own rules.
// A link the run's rules leave out: it is never requested. Kind Excluded ("rule.excluded",
// class None, the Detail "Excluded 已排除").
[[nodiscard]] Verdict ExcludedVerdict();
// `decided` for an answer whose code the user counts as OK: kind Accepted ("http.accepted",
// class Ok), the facts of `decided` kept with one more that says so.
[[nodiscard]] Verdict AcceptedVerdict(const Verdict& decided, int code);

// Whole-site checks: verdicts the crawl decides by itself.
// A page of the site that its robots.txt keeps crawlers away from: not requested at all.
[[nodiscard]] Verdict RobotsExcludedVerdict();
// A link whose page came but has no element of the link's fragment (given without '#').
[[nodiscard]] Verdict AnchorNotFoundVerdict(std::string_view fragment);
// A link outside the site whose check failed on this machine (`failed`) while most links
// outside the site did: the network, not the link, is what the check found. Its facts are
// those of `failed`.
[[nodiscard]] Verdict NetworkDownVerdict(const Verdict& failed);

}  // namespace zarvel
