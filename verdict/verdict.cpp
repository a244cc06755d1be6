/*
 * Turns what the probes found about one link into a verdict: a kind with its class and outcome, a
 * Detail text and a list of evidence. DecideVerdict lets DecideFromEvidence pick the kind and then
 * has ProofOf grade how well it proves the page gone, so the proof depends on the finished
 * verdict. Without an answer the host's findings are asked first and the transfer's failure
 * second; with one, parking comes before the status code. The functions at the end build verdicts
 * that the run itself decides on, some of them from an earlier verdict's evidence.
 */
#include "verdict/verdict.h"

#include "verdict/bot_wall.h"
#include "probe/host_text.h"
#include "verdict/parking_list.h"
#include "net/host_name.h"
#include "net/url_text.h"
#include "platform/text.h"

namespace zarvel {

namespace {

// Particulars added to a kind's Detail text (verdict_kind.cpp holds the texts themselves).
constexpr std::string_view kTextWhoisUnreachable = " · whois unreachable, resolver decided whois不可达，由本机解析判断";
constexpr std::string_view kTextParkingUnknown = " · parking check unknown 停放检查未知";

// A verdict of `kind`: the class, Detail text and outcome of its row.
Verdict Make(VerdictKind kind)
{
    const VerdictKindRow& row = KindRow(kind);
    Verdict verdict;
    verdict.verdictClass = row.verdictClass;
    verdict.kind = kind;
    verdict.detail = row.detail;
    verdict.outcome = row.outcome;
    return verdict;
}

std::string HostOfUrl(std::string_view url)
{
    return AsciiLowerCopy(ResolverNameOfHost(ProbeHostName(url)));
}

// The verdict a dead host gets from the host probe's findings; nothing when they do not say
// why (the probe was not run, or the host counts as alive).
std::optional<Verdict> HostVerdict(const HostEvidence& host)
{
    // Nothing here sends DecideFromEvidence on to NoAnswerVerdict, which explains the failure from
    // the transfer instead.
    if (!host.probed || host.alive)
        return std::nullopt;
    std::optional<Verdict> verdict;
    // The order of these branches is the order of precedence. A domain without name servers at the
    // registry is settled here, whatever the name servers or the resolver answered.
    if (host.whois == WhoisFinding::NoNameServers) {
        verdict = Make(VerdictKind::NotRegistered);
        verdict->evidence.push_back("whois: the registry lists no name server");
    } else if (host.nameServer == NameServerFinding::Failing) {
        // The domain's own name servers were asked and failed: a resolver that fails after
        // them only repeats what they said.
        verdict = Make(VerdictKind::NameServersFailing);
        verdict->evidence.push_back("name server " + host.nameServers.front() + ": SERVFAIL or REFUSED");
    } else if (host.nameServer == NameServerFinding::Silent) {
        verdict = Make(VerdictKind::NameServersSilent);
        verdict->evidence.push_back("name server " + host.nameServers.front() + ": no answer");
    } else if (host.resolver == ResolverFinding::Failed) {
        // The machine's own resolver gave no answer: that says nothing about the link.
        verdict = Make(VerdictKind::LocalResolverFailed);
        verdict->evidence.push_back("system resolver: no answer");
    } else if (host.nameServer == NameServerFinding::NoAddress) {
        // Reached only when the machine's resolver did not fail; a failed resolver has already
        // taken the branch above.
        verdict = Make(VerdictKind::NoAddress);
        verdict->evidence.push_back("name server " + host.nameServers.front() + ": no address record");
    } else {
        verdict = Make(VerdictKind::NoSuchHost);
        verdict->evidence.push_back(host.nameServer == NameServerFinding::NoSuchName
                                        ? "name server " + host.nameServers.front() + ": NXDOMAIN"
                                        : std::string("system resolver: no such name"));
    }
    // The verdict keeps its kind when whois could not be reached, but the reader is told that it
    // was reached without the registry's word.
    if (host.whois == WhoisFinding::Unreachable && verdict->kind != VerdictKind::NotRegistered) {
        verdict->detail += kTextWhoisUnreachable;
        verdict->evidence.push_back("whois: unreachable");
    }
    return verdict;
}

// The kind of a transfer that got no answer, and whether the certificate check's result
// explains it.
struct NoAnswerKind {
    VerdictKind kind;
    // Stays false for the kinds that KindOfFailure returns without a second value, so
    // NoAnswerVerdict adds the verify result to certificate kinds alone.
    bool certificate = false;
};

NoAnswerKind KindOfFailure(TransferFailure failure)
{
    switch (failure) {
    case TransferFailure::NoSuchHost:
        // libcurl could not resolve the name, for whatever reason (a resolver out of reach,
        // "try again"): only the host probe's NXDOMAIN proves that a name does not exist.
        return {VerdictKind::LocalResolverFailed};
    case TransferFailure::Refused:
        return {VerdictKind::ConnectionRefused};
    case TransferFailure::TimedOut:
        return {VerdictKind::ConnectionTimedOut};
    case TransferFailure::Reset:
        return {VerdictKind::ConnectionReset};
    case TransferFailure::ClosedWithoutAnswer:
        return {VerdictKind::ConnectionClosed};
    case TransferFailure::TlsCertificateExpired:
        return {VerdictKind::CertificateExpired, true};
    case TransferFailure::TlsCertificateNotYetValid:
        return {VerdictKind::CertificateNotYetValid, true};
    case TransferFailure::TlsCertificateOtherName:
        return {VerdictKind::CertificateOtherName, true};
    case TransferFailure::TlsCertificateUntrusted:
        return {VerdictKind::CertificateUntrusted, true};
    case TransferFailure::TlsHandshake:
        return {VerdictKind::TlsHandshake};
    case TransferFailure::HeadersTooLarge:
        return {VerdictKind::HeadersTooLarge};
    // Neither value says what went wrong, so both end in the general ConnectionFailed below.
    case TransferFailure::None:
    case TransferFailure::Other:
        break;
    }
    return {VerdictKind::ConnectionFailed};
}

Verdict NoAnswerVerdict(const StatusEvidence& status)
{
    const TransferFailureReport& failure = status.failure;
    const NoAnswerKind kind = KindOfFailure(failure.kind);
    Verdict verdict = Make(kind.kind);
    // Zero is libcurl's code for success, so there is no error to quote and the verdict stands
    // without this evidence.
    if (failure.curlCode != 0) {
        std::string fact = "libcurl error " + std::to_string(failure.curlCode);
        // The error text may hold bytes that are not UTF-8, so it is converted before it joins the
        // evidence.
        if (!failure.errorText.empty())
            fact += ": " + ToValidUtf8(failure.errorText);
        verdict.evidence.push_back(std::move(fact));
    }
    if (failure.tlsVerifyResult != 0 && kind.certificate)
        verdict.evidence.push_back("certificate verify result " + std::to_string(failure.tlsVerifyResult));
    return verdict;
}

// The path and query of a URL, "/" when it has none.
std::string PathOfUrl(std::string_view url)
{
    const UrlParts parts = CrackUrl(url);
    return parts.path.empty() ? std::string("/") : parts.path;
}

// Lower case, because RedirectVerdict compares the result with "http" and "https" exactly.
std::string SchemeOfUrl(std::string_view url)
{
    return AsciiLowerCopy(CrackUrl(url).scheme);
}

// Everything behind the scheme, for telling a change of scheme alone.
std::string_view AfterScheme(std::string_view url)
{
    const size_t mark = url.find("://");
    return mark == std::string_view::npos ? url : url.substr(mark + 3);
}

Verdict RedirectVerdict(const VerdictInput& input)
{
    const bool permanent = input.code == 301 || input.code == 308;
    const bool temporary = input.code == 302 || input.code == 303 || input.code == 307;
    // Codes in neither group, such as 300, become OtherRedirect. 304 does not get here, since
    // AnswerVerdict takes it out first.
    Verdict verdict = Make(permanent   ? VerdictKind::MovedPermanently
                           : temporary ? VerdictKind::RedirectedTemporarily
                                       : VerdictKind::OtherRedirect);
    // Without a target there is nothing to compare, so the variant and the Detail text stay as
    // Make left them.
    if (input.redirect.empty())
        return verdict;
    verdict.evidence.push_back("location: " + std::string(input.redirect));
    const std::string from = SchemeOfUrl(input.url);
    const std::string to = SchemeOfUrl(input.redirect);
    const bool sameHost = EqualsIgnoreAsciiCase(HostOfUrl(input.url), HostOfUrl(input.redirect));
    if (from == "http" && to == "https" && EqualsIgnoreAsciiCase(AfterScheme(input.url), AfterScheme(input.redirect))) {
        verdict.redirectVariant = RedirectVariant::ToHttps;
    } else if (PathOfUrl(input.redirect) == "/" && PathOfUrl(input.url) != "/") {
        // Only a link that pointed deeper than "/" can be sent to a home page; a link to "/" that
        // lands on another "/" keeps the default variant.
        verdict.redirectVariant = RedirectVariant::ToHomePage;
        if (!sameHost)
            verdict.evidence.push_back("home page of another host");
    }
    verdict.detail += VariantRow(verdict.redirectVariant).detailSuffix;
    return verdict;
}

// Looks for parking first in the name servers and then in the redirect target, so a link that
// matches both is reported as parked by its name servers. Without a list it returns nothing, and
// DecideFromEvidence then marks the parking check as unknown.
std::optional<Verdict> ParkedVerdict(const VerdictInput& input)
{
    if (input.parking == nullptr)
        return std::nullopt;
    const HostEvidence* host = input.host;
    if (host != nullptr && host->probed) {
        for (const std::string& nameServer : host->nameServers) {
            // One matching name server is enough; the first in the probe's order names the
            // service.
            if (const auto service = input.parking->ServiceOfNameServer(nameServer)) {
                Verdict verdict = Make(VerdictKind::ParkedByNameServers);
                verdict.detail += " (" + *service + ")";
                verdict.evidence.push_back("name server " + nameServer + " belongs to " + *service);
                return verdict;
            }
        }
    }
    if (!input.redirect.empty()) {
        if (const auto service = input.parking->ServiceOfSite(HostOfUrl(input.redirect))) {
            Verdict verdict = Make(VerdictKind::ParkedByRedirect);
            verdict.detail += " (" + *service + ")";
            verdict.evidence.push_back("redirects to " + std::string(input.redirect));
            return verdict;
        }
    }
    return std::nullopt;
}

// A page that says it is not there, on a host that answers a made-up path with the same page.
Verdict SoftNotFoundVerdict(const NotFoundPageFinding& finding)
{
    Verdict verdict = Make(VerdictKind::SoftNotFound);
    // Adding 0.5 before the cut rounds to the nearest whole percent: 0.934 gives 93 and 0.957
    // gives 96. A share of 0.996 already shows as 100, so 100 does not mean equal texts.
    const int percent = static_cast<int>(finding.sharedText * 100.0 + 0.5);
    const std::string sign = finding.sign.place + " \"" + finding.sign.shown + "\"";
    verdict.detail += " (" + sign + "; a made-up path answers 200 with " + std::to_string(percent) +
                      "% the same text)";
    verdict.evidence.push_back(sign + " says \"" + finding.sign.phrase + "\"");
    verdict.evidence.push_back("made-up path " + finding.madeUpUrl + " answers 200, " + std::to_string(percent) +
                               "% the same text");
    return verdict;
}

// Reads the status code from the special cases to the general ones. The single codes must stay
// ahead of the range they belong to, or the range would swallow them.
Verdict AnswerVerdict(const VerdictInput& input, const StatusEvidence& status)
{
    const int code = input.code;
    // Asked before any code is looked at, so a wall found on a 200 answer gives Blocked and not
    // Ok. A wall that answers 429 still counts as rate limiting.
    if (const auto wall = FindBotWall(code, status.rawHeaders, status.bodyStart)) {
        Verdict verdict = Make(code == 429 ? VerdictKind::RateLimited : VerdictKind::Blocked);
        verdict.detail += " (" + wall->service + ": " + wall->evidence + ")";
        verdict.evidence.push_back(wall->service + ": " + wall->evidence);
        return verdict;
    }
    if (code == 429) {
        Verdict verdict = Make(VerdictKind::RateLimited);
        if (const auto retry = RawHeaderValue(status.rawHeaders, "Retry-After"); retry && !retry->empty()) {
            // The value comes from the server, so it is cut short with a limit of 40 and made
            // valid UTF-8 before it is shown.
            const std::string value = ToValidUtf8(Utf8Front(*retry, 40));
            verdict.detail += " (Retry-After " + value + ")";
            verdict.evidence.push_back("retry-after: " + value);
        }
        return verdict;
    }
    // Must come before the 2xx test, which would call the same page Ok.
    if (code == 200 && input.notFoundPage != nullptr && input.notFoundPage->IsDeadPage())
        return SoftNotFoundVerdict(*input.notFoundPage);
    if (code >= 200 && code < 300)
        return Make(VerdictKind::Ok);
    // 304 means that the page is unchanged, so it is no redirect and must be caught before the 3xx
    // range.
    if (code == 304)
        return Make(VerdictKind::Ok);
    if (code >= 300 && code < 400)
        return RedirectVerdict(input);
    if (code == 404)
        return Make(VerdictKind::NotFound);
    if (code == 410)
        return Make(VerdictKind::Gone);
    if (code == 408)
        return Make(VerdictKind::RequestTimedOut);
    if (code >= 400 && code < 500)
        return Make(VerdictKind::ClientError);
    // These three are split from the other 5xx codes, which become ServerError below.
    if (code == 502 || code == 503 || code == 504)
        return Make(VerdictKind::ServerUnavailable);
    if (code >= 500 && code < 600)
        return Make(VerdictKind::ServerError);
    // Left for codes outside 200 to 599, such as 199 or 999.
    return Make(VerdictKind::Unexpected);
}

Verdict DecideFromEvidence(const VerdictInput& input)
{
    // Stand in for null pointers, so the steps below need no null tests. They are static so that
    // the references to them stay valid.
    static const StatusEvidence kNoStatusEvidence;
    static const HostEvidence kNoHostEvidence;
    const StatusEvidence& status = input.status != nullptr ? *input.status : kNoStatusEvidence;
    const HostEvidence& host = input.host != nullptr ? *input.host : kNoHostEvidence;

    if (input.code == -1) {
        // The host's findings say more than "could not connect" when they explain it.
        if (std::optional<Verdict> verdict = HostVerdict(host))
            return std::move(*verdict);
        return NoAnswerVerdict(status);
    }
    // Tested before the code is used, so an answer that is not HTTP gets neither a parking check
    // nor a reading of its status.
    if (status.notHttp)
        return Make(VerdictKind::NotHttp);

    const bool answered = (input.code >= 200 && input.code < 400);
    if (answered) {
        // Parking wins over the code's own meaning: a 301 to a listed sales page is
        // ParkedByRedirect and not MovedPermanently.
        if (std::optional<Verdict> parked = ParkedVerdict(input))
            return std::move(*parked);
    }
    Verdict verdict = AnswerVerdict(input, status);
    // The verdict of the code stands, but it says openly that parking was not ruled out. A link
    // whose code is outside 200 to 399 gets no such note.
    if (answered && input.parking == nullptr) {
        verdict.detail += kTextParkingUnknown;
        verdict.evidence.push_back("parking list unavailable");
    }
    // Evidence only: the host answered, so the missing whois result changes neither the kind nor
    // the Detail text.
    if (host.whois == WhoisFinding::Unreachable)
        verdict.evidence.push_back("whois: unreachable");
    return verdict;
}

// Grades a finished verdict. Authoritative needs no second look, Unconfirmed rests on one answer
// of the site and can be raised by ConfirmedGoneVerdict, and None claims nothing about the page
// being gone.
GoneProof ProofOf(const Verdict& verdict, const VerdictInput& input)
{
    // The class is tested before the kind, so a kind whose row has another class never carries a
    // proof.
    if (verdict.verdictClass != VerdictClass::Broken)
        return GoneProof::None;
    switch (verdict.kind) {
    case VerdictKind::NotRegistered:
    case VerdictKind::ParkedByNameServers:
    case VerdictKind::ParkedByRedirect:
        return GoneProof::Authoritative;
    case VerdictKind::NoSuchHost:
        // Only the domain's own name servers speak for a name; the machine's resolver may be a
        // captive portal's or a split-horizon one that does not know the intranet.
        return input.host != nullptr && input.host->nameServer == NameServerFinding::NoSuchName
                   ? GoneProof::Authoritative
                   : GoneProof::None;
    case VerdictKind::NotFound:
    case VerdictKind::Gone:
    case VerdictKind::SoftNotFound:
        return GoneProof::Unconfirmed;
    // Timeouts, resets, certificate errors and the like show that the link fails now, not that the
    // page is gone.
    default:
        return GoneProof::None;
    }
}

}  // namespace

// Passes the variant along, because a redirect's name depends on it as well as on the kind.
std::string KindName(const Verdict& verdict)
{
    return KindName(verdict.kind, verdict.redirectVariant);
}

Verdict DecideVerdict(const VerdictInput& input)
{
    Verdict verdict = DecideFromEvidence(input);
    verdict.proof = ProofOf(verdict, input);
    return verdict;
}

// Takes the verdict of the second request and raises an Unconfirmed proof to Confirmed. With any
// other proof the verdict comes back unchanged, so a page that answered again is not marked as
// gone.
Verdict ConfirmedGoneVerdict(Verdict second)
{
    if (second.proof == GoneProof::Unconfirmed) {
        second.proof = GoneProof::Confirmed;
        second.evidence.push_back("a second request at the end of the run found it gone too");
    }
    return second;
}

// The run's own rules.

Verdict ExcludedVerdict()
{
    Verdict verdict = Make(VerdictKind::Excluded);
    verdict.evidence.push_back("left out by the run's rules; not requested");
    return verdict;
}

// Builds a fresh verdict and takes over only the evidence, so the class, Detail text, outcome and
// proof of `decided` do not carry over. Its former kind survives in the last evidence line, as
// "unchecked" when there was none.
Verdict AcceptedVerdict(const Verdict& decided, int code)
{
    Verdict verdict = Make(VerdictKind::Accepted);
    verdict.evidence = decided.evidence;
    verdict.evidence.push_back("code " + std::to_string(code) + " counts as OK for this run (was " +
                               (decided.kind == VerdictKind::None ? std::string("unchecked") : KindName(decided)) +
                               ")");
    return verdict;
}

// Whole-site checks.
Verdict RobotsExcludedVerdict()
{
    Verdict verdict = Make(VerdictKind::RobotsExcluded);
    verdict.evidence.push_back("robots.txt: disallowed for zarvel");
    return verdict;
}

// Replaces the link's own failure, since the fault lies with this machine's network, but keeps the
// evidence so that the first finding can still be read.
Verdict NetworkDownVerdict(const Verdict& failed)
{
    Verdict verdict = Make(VerdictKind::NetworkDown);
    verdict.evidence = failed.evidence;
    verdict.evidence.push_back("most links outside the site failed on this machine");
    return verdict;
}

// Expects the fragment without its "#", which is added here: "top" makes the Detail text end in "
// #top".
Verdict AnchorNotFoundVerdict(std::string_view fragment)
{
    Verdict verdict = Make(VerdictKind::AnchorNotFound);
    verdict.detail += " #";
    verdict.detail += ToValidUtf8(fragment);
    verdict.evidence.push_back("page has no id or <a name> \"" + ToValidUtf8(fragment) + "\"");
    return verdict;
}

}  // namespace zarvel
