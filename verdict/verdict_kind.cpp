/*
 * Holds what is fixed about each kind of verdict and each redirect variant in two constant tables,
 * and answers lookups from them. A lookup uses the enum's value as the row number, without a
 * search, so the order of rows must match the order of enum values; static assertions check this
 * at build time. A value past the end of its table gets row 0, the None row, so a lookup always
 * yields a row. KindName joins one lookup from each table into the name that programs read.
 * Nothing here changes at run time, so no call has to come before another.
 */
#include "verdict/verdict_kind.h"

#include <cstddef>
#include <iterator>

namespace zarvel {

namespace {

using enum VerdictKind;

// To add a kind of verdict:
//   1. add its value to VerdictKind (verdict_kind.h) and its row here, at the same place;
//   2. return it from the verdict function (verdict.cpp) for the evidence that proves it;
//   3. add a case that produces it to tests/unit/verdict_kinds_test.cpp, and a new name to
//      the "kind" list of docs/zarvel-check-output.schema.json (that test compares them).
// A name, once written, is never changed: scripts read it. The Detail text is English first,
// as in the column headings.
constexpr VerdictKindRow kVerdictKinds[] = {
    // kind                  name                          class                    outcome
    //                       Detail
    {None,                   "",                           VerdictClass::None,      CheckOutcome::Inconclusive,
                             ""},
    // The server answered.
    {Ok,                     "http.ok",                    VerdictClass::Ok,        CheckOutcome::Success,
                             "OK 正常"},
    {Accepted,               "http.accepted",              VerdictClass::Ok,        CheckOutcome::Success,
                             "OK 正常"},
    {MovedPermanently,       "http.redirect-permanent",    VerdictClass::Redirect,  CheckOutcome::Success,
                             "Moved permanently 永久重定向"},
    {RedirectedTemporarily,  "http.redirect-temporary",    VerdictClass::Redirect,  CheckOutcome::Success,
                             "Redirected temporarily 临时重定向"},
    {OtherRedirect,          "http.redirect-temporary",    VerdictClass::Redirect,  CheckOutcome::Success,
                             "Redirect 重定向"},
    {NotFound,               "http.client-error",          VerdictClass::Broken,    CheckOutcome::Failure,
                             "Not found 页面不存在"},
    {Gone,                   "http.client-error",          VerdictClass::Broken,    CheckOutcome::Failure,
                             "Gone 已删除"},
    {RequestTimedOut,        "http.client-error",          VerdictClass::Transient, CheckOutcome::Failure,
                             "Request timed out 请求超时"},
    {ClientError,            "http.client-error",          VerdictClass::Broken,    CheckOutcome::Failure,
                             "Client error 客户端错误"},
    {ServerUnavailable,      "http.server-error",          VerdictClass::Transient, CheckOutcome::Failure,
                             "Server unavailable 服务器暂不可用"},
    {ServerError,            "http.server-error",          VerdictClass::Broken,    CheckOutcome::Failure,
                             "Server error 服务器错误"},
    {Blocked,                "http.blocked",               VerdictClass::Blocked,   CheckOutcome::Inconclusive,
                             "Blocked by bot protection 被反爬虫防护拦截"},
    {RateLimited,            "http.rate-limited",          VerdictClass::Blocked,   CheckOutcome::Inconclusive,
                             "Rate limited 请求过于频繁"},
    {SoftNotFound,           "http.soft-not-found",        VerdictClass::Broken,    CheckOutcome::Failure,
                             "Page not found (answers 200) 页面不存在（返回200）"},
    {Unexpected,             "http.unexpected",            VerdictClass::Unknown,   CheckOutcome::Inconclusive,
                             "Unexpected answer 意外应答"},
    {NotHttp,                "http.not-http",              VerdictClass::Broken,    CheckOutcome::Failure,
                             "Not an HTTP answer 非HTTP应答"},
    {HeadersTooLarge,        "http.headers-too-large",     VerdictClass::Broken,    CheckOutcome::Failure,
                             "Answer headers too large 应答头过大"},
    // The domain is for sale.
    {ParkedByNameServers,    "parked.name-servers",        VerdictClass::Broken,    CheckOutcome::Failure,
                             "Parked domain 停放域名"},
    {ParkedByRedirect,       "parked.redirect",            VerdictClass::Broken,    CheckOutcome::Failure,
                             "Parked domain 停放域名"},
    // The host's name. The machine's own resolver failing says nothing about the link.
    {NotRegistered,          "dns.not-registered",         VerdictClass::Broken,    CheckOutcome::Failure,
                             "Domain not registered 域名未注册"},
    {NameServersFailing,     "dns.name-servers-failing",   VerdictClass::Broken,    CheckOutcome::Failure,
                             "Name servers failing 域名服务器故障"},
    {NameServersSilent,      "dns.name-servers-silent",    VerdictClass::Broken,    CheckOutcome::Failure,
                             "Name servers not answering 域名服务器无应答"},
    {LocalResolverFailed,    "dns.local-resolver-failed",  VerdictClass::Transient, CheckOutcome::Inconclusive,
                             "Local DNS resolver failed 本机域名解析失败"},
    {NoAddress,              "dns.no-address",             VerdictClass::Broken,    CheckOutcome::Failure,
                             "Host name has no address 主机名无地址"},
    {NoSuchHost,             "dns.no-such-host",           VerdictClass::Broken,    CheckOutcome::Failure,
                             "Host name does not exist 主机名不存在"},
    // No answer came.
    {ConnectionRefused,      "connection.refused",         VerdictClass::Broken,    CheckOutcome::Failure,
                             "Connection refused 连接被拒绝"},
    {ConnectionTimedOut,     "connection.timed-out",       VerdictClass::Transient, CheckOutcome::Failure,
                             "Connection timed out 连接超时"},
    {ConnectionReset,        "connection.reset",           VerdictClass::Transient, CheckOutcome::Failure,
                             "Connection reset 连接被重置"},
    {ConnectionClosed,       "connection.closed",          VerdictClass::Transient, CheckOutcome::Failure,
                             "Closed without an answer 未应答即断开"},
    {ConnectionFailed,       "connection.failed",          VerdictClass::Broken,    CheckOutcome::Failure,
                             "Connection failed 连接失败"},
    {CertificateExpired,     "tls.expired",                VerdictClass::Broken,    CheckOutcome::Failure,
                             "Certificate expired 证书已过期"},
    {CertificateNotYetValid, "tls.not-yet-valid",          VerdictClass::Broken,    CheckOutcome::Failure,
                             "Certificate not yet valid 证书尚未生效"},
    {CertificateOtherName,   "tls.other-name",             VerdictClass::Broken,    CheckOutcome::Failure,
                             "Certificate for another name 证书与域名不符"},
    {CertificateUntrusted,   "tls.untrusted",              VerdictClass::Broken,    CheckOutcome::Failure,
                             "Certificate self-signed or untrusted 证书自签名或不受信任"},
    {TlsHandshake,           "tls.handshake",              VerdictClass::Broken,    CheckOutcome::Failure,
                             "TLS handshake failed TLS握手失败"},
    // The run's own rules: a link left out is never requested.
    {Excluded,               "rule.excluded",              VerdictClass::None,      CheckOutcome::Inconclusive,
                             "Excluded 已排除"},
    // Whole-site checks.
    {RobotsExcluded,         "crawl.robots-excluded",      VerdictClass::Unknown,   CheckOutcome::Inconclusive,
                             "Not checked: robots.txt 按robots.txt未检查"},
    {AnchorNotFound,         "crawl.anchor-not-found",     VerdictClass::Broken,    CheckOutcome::Failure,
                             "Anchor not found 锚点不存在"},
    // A link outside the site that failed on this machine while most such links did.
    {NetworkDown,            "crawl.network-down",         VerdictClass::Unknown,   CheckOutcome::Inconclusive,
                             "Not checked: the network seems down 网络似乎不通，未检查"},
};

// The suffixes carry their own separators, a dot for the name and a space for the Detail text, so
// they can be appended as they stand. The None row has empty suffixes, which lets a caller append
// them without first asking whether there is a variant.
constexpr RedirectVariantRow kRedirectVariants[] = {
    {RedirectVariant::None, "", ""},
    {RedirectVariant::ToHttps, ".https", " to https 至https"},
    // A deep link sent to the home page: the page it named is most likely gone.
    {RedirectVariant::ToHomePage, ".home-page", " to the site's home page 至网站首页"},
};

// Rows are found by the enum's value.
template <typename Row, std::size_t count, typename Key>
constexpr bool RowsFollowTheEnum(const Row (&rows)[count], Key Row::*key)
{
    // Row i must hold the enum value i. If the rows of NotFound (6) and Gone (7) changed places,
    // the loop would find 7 at i = 6 and return false, which stops the build at the assertion
    // below. A row left out or doubled in the middle shifts the ones after it and is found the
    // same way.
    for (std::size_t i = 0; i < count; ++i)
        if (static_cast<std::size_t>(rows[i].*key) != i)
            return false;
    // Only the rows present are compared, not the length of the enum. A value added at the end of
    // VerdictKind without a row still passes here, and KindRow then gives the None row for it, so
    // add the value and its row together.
    return true;
}
// KindRow relies on this order: with a misplaced row it would return another kind's name, class
// and outcome, with no error at run time.
static_assert(RowsFollowTheEnum(kVerdictKinds, &VerdictKindRow::kind), "kVerdictKinds is in VerdictKind's order");
static_assert(RowsFollowTheEnum(kRedirectVariants, &RedirectVariantRow::variant),
              "kRedirectVariants is in RedirectVariant's order");

}  // namespace

// The span views a constant table that lives as long as the program, so it may be kept. A caller
// that walks it meets the None row first, with its empty name, and meets some names more than
// once: "http.client-error" stands in four rows.
std::span<const VerdictKindRow> VerdictKindRows() noexcept
{
    return kVerdictKinds;
}

// The reference is to a row of the constant table, so it stays valid and there is no null case to
// handle.
const VerdictKindRow& KindRow(VerdictKind kind) noexcept
{
    const auto index = static_cast<std::size_t>(kind);
    // The bound is checked because an enum variable can hold a number that has no enumerator. With
    // 40 rows, NetworkDown (39) gets the last one, while a value of 200 gets row 0 and so reads as
    // not checked.
    return index < std::size(kVerdictKinds) ? kVerdictKinds[index] : kVerdictKinds[0];
}

std::span<const RedirectVariantRow> RedirectVariantRows() noexcept
{
    return kRedirectVariants;
}

// Works as KindRow does, on the smaller table: ToHomePage (2) finds the third row, and a value of
// 3 or more falls back to the row with empty suffixes.
const RedirectVariantRow& VariantRow(RedirectVariant variant) noexcept
{
    const auto index = static_cast<std::size_t>(variant);
    return index < std::size(kRedirectVariants) ? kRedirectVariants[index] : kRedirectVariants[0];
}

// The variant's suffix is added whatever the kind is, so pass a variant other than None only with
// a redirect kind. MovedPermanently with ToHttps gives "http.redirect-permanent.https"; the kind
// None with ToHttps would give just ".https", not an empty name.
std::string KindName(VerdictKind kind, RedirectVariant variant)
{
    // The table holds views, so the text is copied into a string of its own that can grow by the
    // suffix and belongs to the caller.
    std::string name(KindRow(kind).name);
    name += VariantRow(variant).nameSuffix;
    return name;
}

}  // namespace zarvel
