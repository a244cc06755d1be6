#include "verdict/verdict.h"

#include "verdict/bot_wall.h"
#include "probe/host_text.h"
#include "verdict/parking_list.h"
#include "net/host_name.h"
#include "net/url_text.h"
#include "platform/text.h"

namespace zarvel {

namespace {

// The texts of the Detail column, English first as in the column headings.
constexpr std::string_view kTextOk = "OK 正常";
constexpr std::string_view kTextMovedPermanently = "Moved permanently 永久重定向";
constexpr std::string_view kTextRedirectedTemporarily = "Redirected temporarily 临时重定向";
constexpr std::string_view kTextRedirect = "Redirect 重定向";
constexpr std::string_view kTextToHttps = " to https 至https";
constexpr std::string_view kTextToHomePage = " to the site's home page 至网站首页";
constexpr std::string_view kTextNotFound = "Not found 页面不存在";
constexpr std::string_view kTextGone = "Gone 已删除";
constexpr std::string_view kTextClientError = "Client error 客户端错误";
constexpr std::string_view kTextRequestTimeout = "Request timed out 请求超时";
constexpr std::string_view kTextServerError = "Server error 服务器错误";
constexpr std::string_view kTextServerUnavailable = "Server unavailable 服务器暂不可用";
constexpr std::string_view kTextBlocked = "Blocked by bot protection 被反爬虫防护拦截";
constexpr std::string_view kTextRateLimited = "Rate limited 请求过于频繁";
constexpr std::string_view kTextParked = "Parked domain 停放域名";
constexpr std::string_view kTextUnexpected = "Unexpected answer 意外应答";
constexpr std::string_view kTextNotHttp = "Not an HTTP answer 非HTTP应答";
constexpr std::string_view kTextNotRegistered = "Domain not registered 域名未注册";
constexpr std::string_view kTextNameServersSilent = "Name servers not answering 域名服务器无应答";
constexpr std::string_view kTextNameServersFailing = "Name servers failing 域名服务器故障";
constexpr std::string_view kTextNoSuchHost = "Host name does not exist 主机名不存在";
constexpr std::string_view kTextNoAddress = "Host name has no address 主机名无地址";
constexpr std::string_view kTextResolverFailed = "Local DNS resolver failed 本机域名解析失败";
constexpr std::string_view kTextWhoisUnreachable = " · whois unreachable, resolver decided whois不可达，由本机解析判断";
constexpr std::string_view kTextRefused = "Connection refused 连接被拒绝";
constexpr std::string_view kTextTimedOut = "Connection timed out 连接超时";
constexpr std::string_view kTextReset = "Connection reset 连接被重置";
constexpr std::string_view kTextClosed = "Closed without an answer 未应答即断开";
constexpr std::string_view kTextCertExpired = "Certificate expired 证书已过期";
constexpr std::string_view kTextCertNotYetValid = "Certificate not yet valid 证书尚未生效";
constexpr std::string_view kTextCertOtherName = "Certificate for another name 证书与域名不符";
constexpr std::string_view kTextCertUntrusted = "Certificate self-signed or untrusted 证书自签名或不受信任";
constexpr std::string_view kTextTlsHandshake = "TLS handshake failed TLS握手失败";
constexpr std::string_view kTextHeadersTooLarge = "Answer headers too large 应答头过大";
constexpr std::string_view kTextConnectionFailed = "Connection failed 连接失败";
constexpr std::string_view kTextParkingUnknown = " · parking check unknown 停放检查未知";
// Whole-site checks.
constexpr std::string_view kTextRobotsExcluded = "Not checked: robots.txt 按robots.txt未检查";
constexpr std::string_view kTextAnchorNotFound = "Anchor not found 锚点不存在";

// Dead pages that still answer 200.
constexpr std::string_view kTextSoftNotFound = "Page not found (answers 200) 页面不存在（返回200）";
// The run's own rules: links left out, and answer codes the user counts as OK.
constexpr std::string_view kTextExcluded = "Excluded 已排除";

Verdict Make(VerdictClass verdictClass, std::string_view kind, std::string_view detail, CheckOutcome outcome)
{
    Verdict verdict;
    verdict.verdictClass = verdictClass;
    verdict.kind = kind;
    verdict.detail = detail;
    verdict.outcome = outcome;
    return verdict;
}

Verdict Failed(VerdictClass verdictClass, std::string_view kind, std::string_view detail)
{
    return Make(verdictClass, kind, detail, CheckOutcome::Failure);
}

std::string HostOfUrl(std::string_view url)
{
    return AsciiLowerCopy(ResolverNameOfHost(ProbeHostName(url)));
}

// The verdict a dead host gets from the host probe's findings; nothing when they do not say
// why (the probe was not run, or the host counts as alive).
std::optional<Verdict> HostVerdict(const HostEvidence& host)
{
    if (!host.probed || host.alive)
        return std::nullopt;
    std::optional<Verdict> verdict;
    if (host.whois == WhoisFinding::NoNameServers) {
        verdict = Failed(VerdictClass::Broken, "dns.not-registered", kTextNotRegistered);
        verdict->evidence.push_back("whois: the registry lists no name server");
    } else if (host.nameServer == NameServerFinding::Failing) {
        // The domain's own name servers were asked and failed: a resolver that fails after
        // them only repeats what they said.
        verdict = Failed(VerdictClass::Broken, "dns.name-servers-failing", kTextNameServersFailing);
        verdict->evidence.push_back("name server " + host.nameServers.front() + ": SERVFAIL or REFUSED");
    } else if (host.nameServer == NameServerFinding::Silent) {
        verdict = Failed(VerdictClass::Broken, "dns.name-servers-silent", kTextNameServersSilent);
        verdict->evidence.push_back("name server " + host.nameServers.front() + ": no answer");
    } else if (host.resolver == ResolverFinding::Failed) {
        // The machine's own resolver gave no answer: that says nothing about the link.
        verdict = Make(VerdictClass::Transient, "dns.local-resolver-failed", kTextResolverFailed,
                       CheckOutcome::Inconclusive);
        verdict->evidence.push_back("system resolver: no answer");
    } else if (host.nameServer == NameServerFinding::NoAddress) {
        verdict = Failed(VerdictClass::Broken, "dns.no-address", kTextNoAddress);
        verdict->evidence.push_back("name server " + host.nameServers.front() + ": no address record");
    } else {
        verdict = Failed(VerdictClass::Broken, "dns.no-such-host", kTextNoSuchHost);
        verdict->evidence.push_back(host.nameServer == NameServerFinding::NoSuchName
                                        ? "name server " + host.nameServers.front() + ": NXDOMAIN"
                                        : std::string("system resolver: no such name"));
    }
    if (host.whois == WhoisFinding::Unreachable && verdict->kind != "dns.not-registered") {
        verdict->detail += kTextWhoisUnreachable;
        verdict->evidence.push_back("whois: unreachable");
    }
    return verdict;
}

Verdict NoAnswerVerdict(const StatusEvidence& status)
{
    const TransferFailureReport& failure = status.failure;
    Verdict verdict;
    switch (failure.kind) {
    case TransferFailure::NoSuchHost:
        // libcurl could not resolve the name, for whatever reason (a resolver out of reach,
        // "try again"): only the host probe's NXDOMAIN proves that a name does not exist.
        verdict = Make(VerdictClass::Transient, "dns.local-resolver-failed", kTextResolverFailed,
                       CheckOutcome::Inconclusive);
        break;
    case TransferFailure::Refused:
        verdict = Failed(VerdictClass::Broken, "connection.refused", kTextRefused);
        break;
    case TransferFailure::TimedOut:
        verdict = Failed(VerdictClass::Transient, "connection.timed-out", kTextTimedOut);
        break;
    case TransferFailure::Reset:
        verdict = Failed(VerdictClass::Transient, "connection.reset", kTextReset);
        break;
    case TransferFailure::ClosedWithoutAnswer:
        verdict = Failed(VerdictClass::Transient, "connection.closed", kTextClosed);
        break;
    case TransferFailure::TlsCertificateExpired:
        verdict = Failed(VerdictClass::Broken, "tls.expired", kTextCertExpired);
        break;
    case TransferFailure::TlsCertificateNotYetValid:
        verdict = Failed(VerdictClass::Broken, "tls.not-yet-valid", kTextCertNotYetValid);
        break;
    case TransferFailure::TlsCertificateOtherName:
        verdict = Failed(VerdictClass::Broken, "tls.other-name", kTextCertOtherName);
        break;
    case TransferFailure::TlsCertificateUntrusted:
        verdict = Failed(VerdictClass::Broken, "tls.untrusted", kTextCertUntrusted);
        break;
    case TransferFailure::TlsHandshake:
        verdict = Failed(VerdictClass::Broken, "tls.handshake", kTextTlsHandshake);
        break;
    case TransferFailure::HeadersTooLarge:
        verdict = Failed(VerdictClass::Broken, "http.headers-too-large", kTextHeadersTooLarge);
        break;
    case TransferFailure::None:
    case TransferFailure::Other:
        verdict = Failed(VerdictClass::Broken, "connection.failed", kTextConnectionFailed);
        break;
    }
    if (failure.curlCode != 0) {
        std::string fact = "libcurl error " + std::to_string(failure.curlCode);
        if (!failure.errorText.empty())
            fact += ": " + ToValidUtf8(failure.errorText);
        verdict.evidence.push_back(std::move(fact));
    }
    if (failure.tlsVerifyResult != 0 && verdict.kind.starts_with("tls.") && verdict.kind != "tls.handshake")
        verdict.evidence.push_back("certificate verify result " + std::to_string(failure.tlsVerifyResult));
    return verdict;
}

// The path and query of a URL, "/" when it has none.
std::string PathOfUrl(std::string_view url)
{
    const UrlParts parts = CrackUrl(url);
    return parts.path.empty() ? std::string("/") : parts.path;
}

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
    Verdict verdict = Make(VerdictClass::Redirect, permanent ? "http.redirect-permanent" : "http.redirect-temporary",
                           permanent ? kTextMovedPermanently : temporary ? kTextRedirectedTemporarily : kTextRedirect,
                           CheckOutcome::Success);
    if (input.redirect.empty())
        return verdict;
    verdict.evidence.push_back("location: " + std::string(input.redirect));
    const std::string from = SchemeOfUrl(input.url);
    const std::string to = SchemeOfUrl(input.redirect);
    const bool sameHost = EqualsIgnoreAsciiCase(HostOfUrl(input.url), HostOfUrl(input.redirect));
    if (from == "http" && to == "https" && EqualsIgnoreAsciiCase(AfterScheme(input.url), AfterScheme(input.redirect))) {
        verdict.detail += kTextToHttps;
        verdict.kind += ".https";
    } else if (PathOfUrl(input.redirect) == "/" && PathOfUrl(input.url) != "/") {
        // A deep link sent to the home page: the page it named is most likely gone.
        verdict.detail += kTextToHomePage;
        verdict.kind += ".home-page";
        if (!sameHost)
            verdict.evidence.push_back("home page of another host");
    }
    return verdict;
}

std::optional<Verdict> ParkedVerdict(const VerdictInput& input)
{
    if (input.parking == nullptr)
        return std::nullopt;
    const HostEvidence* host = input.host;
    if (host != nullptr && host->probed) {
        for (const std::string& nameServer : host->nameServers) {
            if (const auto service = input.parking->ServiceOfNameServer(nameServer)) {
                Verdict verdict = Failed(VerdictClass::Broken, "parked.name-servers", kTextParked);
                verdict.detail += " (" + *service + ")";
                verdict.evidence.push_back("name server " + nameServer + " belongs to " + *service);
                return verdict;
            }
        }
    }
    if (!input.redirect.empty()) {
        if (const auto service = input.parking->ServiceOfSite(HostOfUrl(input.redirect))) {
            Verdict verdict = Failed(VerdictClass::Broken, "parked.redirect", kTextParked);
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
    Verdict verdict = Failed(VerdictClass::Broken, "http.soft-not-found", kTextSoftNotFound);
    const int percent = static_cast<int>(finding.sharedText * 100.0 + 0.5);
    const std::string sign = finding.sign.place + " \"" + finding.sign.shown + "\"";
    verdict.detail += " (" + sign + "; a made-up path answers 200 with " + std::to_string(percent) +
                      "% the same text)";
    verdict.evidence.push_back(sign + " says \"" + finding.sign.phrase + "\"");
    verdict.evidence.push_back("made-up path " + finding.madeUpUrl + " answers 200, " + std::to_string(percent) +
                               "% the same text");
    return verdict;
}

Verdict AnswerVerdict(const VerdictInput& input, const StatusEvidence& status)
{
    const int code = input.code;
    if (const auto wall = FindBotWall(code, status.rawHeaders, status.bodyStart)) {
        Verdict verdict = Make(VerdictClass::Blocked, code == 429 ? "http.rate-limited" : "http.blocked",
                               code == 429 ? kTextRateLimited : kTextBlocked, CheckOutcome::Inconclusive);
        verdict.detail += " (" + wall->service + ": " + wall->evidence + ")";
        verdict.evidence.push_back(wall->service + ": " + wall->evidence);
        return verdict;
    }
    if (code == 429) {
        Verdict verdict = Make(VerdictClass::Blocked, "http.rate-limited", kTextRateLimited, CheckOutcome::Inconclusive);
        if (const auto retry = RawHeaderValue(status.rawHeaders, "Retry-After"); retry && !retry->empty()) {
            const std::string value = ToValidUtf8(Utf8Front(*retry, 40));
            verdict.detail += " (Retry-After " + value + ")";
            verdict.evidence.push_back("retry-after: " + value);
        }
        return verdict;
    }
    if (code == 200 && input.notFoundPage != nullptr && input.notFoundPage->IsDeadPage())
        return SoftNotFoundVerdict(*input.notFoundPage);
    if (code >= 200 && code < 300)
        return Make(VerdictClass::Ok, "http.ok", kTextOk, CheckOutcome::Success);
    if (code == 304)
        return Make(VerdictClass::Ok, "http.ok", kTextOk, CheckOutcome::Success);
    if (code >= 300 && code < 400)
        return RedirectVerdict(input);
    if (code == 404)
        return Failed(VerdictClass::Broken, "http.client-error", kTextNotFound);
    if (code == 410)
        return Failed(VerdictClass::Broken, "http.client-error", kTextGone);
    if (code == 408)
        return Failed(VerdictClass::Transient, "http.client-error", kTextRequestTimeout);
    if (code >= 400 && code < 500)
        return Failed(VerdictClass::Broken, "http.client-error", kTextClientError);
    if (code == 502 || code == 503 || code == 504)
        return Failed(VerdictClass::Transient, "http.server-error", kTextServerUnavailable);
    if (code >= 500 && code < 600)
        return Failed(VerdictClass::Broken, "http.server-error", kTextServerError);
    return Make(VerdictClass::Unknown, "http.unexpected", kTextUnexpected, CheckOutcome::Inconclusive);
}

}  // namespace

std::string_view VerdictClassName(VerdictClass verdictClass) noexcept
{
    switch (verdictClass) {
    case VerdictClass::Ok:
        return "ok";
    case VerdictClass::Redirect:
        return "redirect";
    case VerdictClass::Broken:
        return "broken";
    case VerdictClass::Blocked:
        return "blocked";
    case VerdictClass::Transient:
        return "transient";
    case VerdictClass::Unknown:
        return "unknown";
    case VerdictClass::None:
        break;
    }
    return {};
}

VerdictClass VerdictClassOfName(std::string_view name) noexcept
{
    for (const VerdictClass verdictClass : kVerdictClasses)
        if (VerdictClassName(verdictClass) == name)
            return verdictClass;
    return VerdictClass::None;
}

namespace {

Verdict DecideFromEvidence(const VerdictInput& input)
{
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
    if (status.notHttp)
        return Failed(VerdictClass::Broken, "http.not-http", kTextNotHttp);

    const bool answered = (input.code >= 200 && input.code < 400);
    if (answered) {
        if (std::optional<Verdict> parked = ParkedVerdict(input))
            return std::move(*parked);
    }
    Verdict verdict = AnswerVerdict(input, status);
    if (answered && input.parking == nullptr) {
        verdict.detail += kTextParkingUnknown;
        verdict.evidence.push_back("parking list unavailable");
    }
    if (host.whois == WhoisFinding::Unreachable)
        verdict.evidence.push_back("whois: unreachable");
    return verdict;
}

GoneProof ProofOf(const Verdict& verdict, const VerdictInput& input)
{
    if (verdict.verdictClass != VerdictClass::Broken)
        return GoneProof::None;
    if (verdict.kind == "dns.not-registered" || verdict.kind.starts_with("parked."))
        return GoneProof::Authoritative;
    // Only the domain's own name servers speak for a name; the machine's resolver may be a
    // captive portal's or a split-horizon one that does not know the intranet.
    if (verdict.kind == "dns.no-such-host")
        return input.host != nullptr && input.host->nameServer == NameServerFinding::NoSuchName
                   ? GoneProof::Authoritative
                   : GoneProof::None;
    if (verdict.kind == "http.soft-not-found" ||
        (verdict.kind == "http.client-error" && (input.code == 404 || input.code == 410)))
        return GoneProof::Unconfirmed;
    return GoneProof::None;
}

}  // namespace

Verdict DecideVerdict(const VerdictInput& input)
{
    Verdict verdict = DecideFromEvidence(input);
    verdict.proof = ProofOf(verdict, input);
    return verdict;
}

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
    Verdict verdict = Make(VerdictClass::None, "rule.excluded", kTextExcluded, CheckOutcome::Inconclusive);
    verdict.evidence.push_back("left out by the run's rules; not requested");
    return verdict;
}

Verdict AcceptedVerdict(const Verdict& decided, int code)
{
    Verdict verdict = Make(VerdictClass::Ok, "http.accepted", kTextOk, CheckOutcome::Success);
    verdict.evidence = decided.evidence;
    verdict.evidence.push_back("code " + std::to_string(code) + " counts as OK for this run (was " +
                               (decided.kind.empty() ? std::string("unchecked") : decided.kind) + ")");
    return verdict;
}

// Whole-site checks.
Verdict RobotsExcludedVerdict()
{
    Verdict verdict = Make(VerdictClass::Unknown, "crawl.robots-excluded", kTextRobotsExcluded,
                           CheckOutcome::Inconclusive);
    verdict.evidence.push_back("robots.txt: disallowed for zarvel");
    return verdict;
}

Verdict AnchorNotFoundVerdict(std::string_view fragment)
{
    Verdict verdict = Failed(VerdictClass::Broken, "crawl.anchor-not-found", kTextAnchorNotFound);
    verdict.detail += " #";
    verdict.detail += ToValidUtf8(fragment);
    verdict.evidence.push_back("page has no id or <a name> \"" + ToValidUtf8(fragment) + "\"");
    return verdict;
}

}  // namespace zarvel
