#pragma once
// Every kind of verdict a check can give, and one table (verdict_kind.cpp) that says, for
// each, the stable name programs read (the JSON "kind", the JUnit failure's "type"), its
// class, how it counts in the link's history and its text in the Detail column. The verdict
// function picks a kind from the evidence; everything else about the kind comes from the
// table. A kind is added there (the comment atop the table says how).
//
// Kinds that differ only in their class or Detail text share a name: a 404 and a 410 are both
// "http.client-error". Names are only written, never read back: a session file keeps the
// class and the Detail, not the kind.

#include <span>
#include <string>
#include <string_view>

#include "verdict/verdict_class.h"

namespace zarvel {

// In the order of the table's rows.
enum class VerdictKind : unsigned char {
    None,  // not checked (yet): no name, no Detail
    // The server answered.
    Ok,
    Accepted,  // an answer whose code the run's rules count as OK
    MovedPermanently,
    RedirectedTemporarily,
    OtherRedirect,  // a 3xx that says neither
    NotFound,
    Gone,
    RequestTimedOut,
    ClientError,
    ServerUnavailable,
    ServerError,
    Blocked,  // a bot wall
    RateLimited,
    SoftNotFound,  // a dead page that answers 200
    Unexpected,
    NotHttp,
    HeadersTooLarge,
    // The domain is for sale.
    ParkedByNameServers,
    ParkedByRedirect,
    // The host's name.
    NotRegistered,
    NameServersFailing,
    NameServersSilent,
    LocalResolverFailed,
    NoAddress,
    NoSuchHost,
    // No answer came.
    ConnectionRefused,
    ConnectionTimedOut,
    ConnectionReset,
    ConnectionClosed,
    ConnectionFailed,
    CertificateExpired,
    CertificateNotYetValid,
    CertificateOtherName,
    CertificateUntrusted,
    TlsHandshake,
    // The run's own rules, and whole-site checks.
    Excluded,
    RobotsExcluded,
    AnchorNotFound,
    NetworkDown,
};

struct VerdictKindRow {
    VerdictKind kind;
    std::string_view name;      // empty only for None
    VerdictClass verdictClass;
    CheckOutcome outcome;
    std::string_view detail;    // the Detail cell; the verdict may add particulars after it
};

// Where a redirect (a kind of class Redirect) leads, when that matters to the user: its name
// and Detail get a suffix ("http.redirect-permanent.https", "... 永久重定向 to https 至https").
enum class RedirectVariant : unsigned char { None, ToHttps, ToHomePage };

struct RedirectVariantRow {
    RedirectVariant variant;
    std::string_view nameSuffix;
    std::string_view detailSuffix;
};

// Every row of the table, in the enum's order.
[[nodiscard]] std::span<const VerdictKindRow> VerdictKindRows() noexcept;
[[nodiscard]] const VerdictKindRow& KindRow(VerdictKind kind) noexcept;

// Every variant, None first.
[[nodiscard]] std::span<const RedirectVariantRow> RedirectVariantRows() noexcept;
[[nodiscard]] const RedirectVariantRow& VariantRow(RedirectVariant variant) noexcept;

// The name a program reads: "http.ok", "http.redirect-temporary.home-page"; empty for None.
[[nodiscard]] std::string KindName(VerdictKind kind, RedirectVariant variant = RedirectVariant::None);

}  // namespace zarvel
