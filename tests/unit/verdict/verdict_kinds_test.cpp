// The table of verdict kinds: each kind decided from the least evidence that gives it, with
// the class, outcome, name and Detail text of its row; the output schema lists every name.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "verdict/parking_list.h"
#include "verdict/verdict.h"

namespace zarvel {
namespace {

constexpr const char* kUrl = "http://a.example/deep/page";

// An answer with `code`, judged with the built-in parking list (so no "parking unknown").
Verdict Answer(int code, std::string rawHeaders = {}, std::string redirect = {}, std::string url = kUrl)
{
    // An empty rawHeaders leaves the code and the redirect as the only evidence. The bot wall case
    // is the one that passes headers.
    StatusEvidence status;
    status.rawHeaders = std::move(rawHeaders);
    const std::shared_ptr<const ParkingList> parking = BuiltInParkingList();
    VerdictInput input;
    input.url = url;
    input.code = code;
    input.redirect = redirect;
    input.status = &status;
    // The shared pointer above keeps the list alive until DecideVerdict has returned, since the
    // input holds only the raw pointer.
    input.parking = parking.get();
    return DecideVerdict(input);
}

// Passes empty headers, so a redirect case is decided from its code, its target and the address it
// started from. The starting address matters for the variant: 308 from kUrl to the same address
// with https is ToHttps.
Verdict Redirect(int code, std::string target, std::string url = kUrl)
{
    return Answer(code, {}, std::move(target), std::move(url));
}

// Gives a transfer that failed before any code arrived. The code keeps its default, and neither
// host evidence nor a parking list is supplied, so the failure kind decides alone.
Verdict NoAnswer(TransferFailure failure)
{
    StatusEvidence status;
    status.failure.kind = failure;
    VerdictInput input;
    input.url = kUrl;
    input.status = &status;
    return DecideVerdict(input);
}

// A host the host probe found dead, with the findings given.
Verdict DeadHost(WhoisFinding whois, NameServerFinding nameServer, ResolverFinding resolver)
{
    // Unlike the answers above, alive is not set here, so this helper counts on its default
    // standing for a host that is not alive.
    HostEvidence host;
    host.probed = true;
    host.whois = whois;
    host.nameServers = {"ns1.example.net"};
    host.nameServer = nameServer;
    host.resolver = resolver;
    // No status and no code are given, which leaves the host's findings as the only thing that can
    // select the kind.
    VerdictInput input;
    input.url = kUrl;
    input.host = &host;
    return DecideVerdict(input);
}

// The values set here reappear in the particulars of the "200 with a dead page" row: the place
// "title", the text "Oops, not found", the made-up path's code 200, and 0.99 written as 99%.
Verdict DeadPageAnswering200()
{
    NotFoundPageFinding finding;
    // The middle string is not part of the expected Detail text. Only the place and the last
    // string, the page's own wording, are shown there.
    finding.sign = {"title", "not found", "Oops, not found"};
    finding.madeUpUrl = "http://a.example/zarvel-made-up";
    finding.madeUpCode = 200;
    finding.sharedText = 0.99;
    const std::shared_ptr<const ParkingList> parking = BuiltInParkingList();
    VerdictInput input;
    input.url = kUrl;
    input.code = 200;
    input.parking = parking.get();
    input.notFoundPage = &finding;
    return DecideVerdict(input);
}

// The host is alive and the page answers 200, so without the name server this would be Ok. The
// case shows that a parking service's name server outweighs a good answer.
Verdict ParkingNameServers()
{
    HostEvidence host;
    host.probed = true;
    host.alive = true;
    // This name has to match the built-in parking list, and the expected " (Sedo)" is the
    // service's name appended to the Detail text.
    host.nameServers = {"ns1.sedoparking.com"};
    const std::shared_ptr<const ParkingList> parking = BuiltInParkingList();
    VerdictInput input;
    input.url = kUrl;
    input.code = 200;
    input.host = &host;
    input.parking = parking.get();
    return DecideVerdict(input);
}

Verdict NoStatusLine()
{
    StatusEvidence status;
    // The flag must win over the code set below. If the code were looked at first, the verdict
    // would be NotFound and a page could be called missing by something that is not a web server.
    status.notHttp = true;
    VerdictInput input;
    input.url = kUrl;
    input.code = 404;  // what the client makes of an answer without a status line
    input.status = &status;
    return DecideVerdict(input);
}

// One way to reach one kind. The table may hold several cases for a kind, as it does for
// LocalResolverFailed, but needs at least one for each row of the program's own table.
struct KindCase {
    const char* name;
    VerdictKind kind;
    // Adds its own suffix to both the name and the Detail text. It is kPlain for everything but
    // the two redirects that test a variant.
    RedirectVariant variant;
    // A plain function pointer, so the lambdas in the table cannot capture anything. Named helpers
    // such as NoStatusLine fit the same field.
    Verdict (*decide)();
    const char* particulars;  // what the verdict adds after its row's Detail text
};

using enum VerdictKind;
// Short name for the usual variant, needed because None is also a member of VerdictKind, which the
// using declaration above brings into scope.
constexpr RedirectVariant kPlain = RedirectVariant::None;

// Redirect targets are chosen with care: from kUrl, "/new" on the same host is a plain redirect,
// while "/" on that host counts as the home page. The codes are paired too, since 301 and 308 give
// MovedPermanently and 302 and 307 give RedirectedTemporarily. A new row in the program's table
// needs an entry here, or EveryRowHasACase fails.
const KindCase kKindCases[] = {
    {"200", Ok, kPlain, [] { return Answer(200); }, ""},
    {"404 counted as OK by the run", Accepted, kPlain, [] { return AcceptedVerdict(Answer(404), 404); }, ""},
    {"301", MovedPermanently, kPlain, [] { return Redirect(301, "http://a.example/new"); }, ""},
    {"302", RedirectedTemporarily, kPlain, [] { return Redirect(302, "http://a.example/new"); }, ""},
    {"300", OtherRedirect, kPlain, [] { return Redirect(300, "http://a.example/new"); }, ""},
    {"308 to https", MovedPermanently, RedirectVariant::ToHttps,
     [] { return Redirect(308, "https://a.example/deep/page"); }, ""},
    {"307 to the home page", RedirectedTemporarily, RedirectVariant::ToHomePage,
     [] { return Redirect(307, "http://a.example/"); }, ""},
    {"404", NotFound, kPlain, [] { return Answer(404); }, ""},
    {"410", Gone, kPlain, [] { return Answer(410); }, ""},
    {"408", RequestTimedOut, kPlain, [] { return Answer(408); }, ""},
    {"400", ClientError, kPlain, [] { return Answer(400); }, ""},
    {"503", ServerUnavailable, kPlain, [] { return Answer(503); }, ""},
    {"500", ServerError, kPlain, [] { return Answer(500); }, ""},
    {"403 with a bot wall's header", Blocked, kPlain,
     [] { return Answer(403, "HTTP/1.1 403 Forbidden\r\nCF-RAY: 1\r\n\r\n"); }, " (Cloudflare: cf-ray header)"},
    {"429", RateLimited, kPlain, [] { return Answer(429); }, ""},
    {"200 with a dead page", SoftNotFound, kPlain, DeadPageAnswering200,
     " (title \"Oops, not found\"; a made-up path answers 200 with 99% the same text)"},
    {"600", Unexpected, kPlain, [] { return Answer(600); }, ""},
    {"no status line", NotHttp, kPlain, NoStatusLine, ""},
    {"headers over the limit", HeadersTooLarge, kPlain, [] { return NoAnswer(TransferFailure::HeadersTooLarge); }, ""},
    {"parking service's name servers", ParkedByNameServers, kPlain, ParkingNameServers, " (Sedo)"},
    {"redirect to a parking service", ParkedByRedirect, kPlain,
     [] { return Redirect(302, "https://www.sedo.com/search/?domain=a.example"); }, " (Sedo)"},
    {"registry lists no name server", NotRegistered, kPlain,
     [] { return DeadHost(WhoisFinding::NoNameServers, NameServerFinding::NotAsked, ResolverFinding::NotFound); }, ""},
    {"name server fails", NameServersFailing, kPlain,
     [] { return DeadHost(WhoisFinding::NameServers, NameServerFinding::Failing, ResolverFinding::Failed); }, ""},
    {"name server silent", NameServersSilent, kPlain,
     [] { return DeadHost(WhoisFinding::NameServers, NameServerFinding::Silent, ResolverFinding::NotFound); }, ""},
    {"machine's resolver fails", LocalResolverFailed, kPlain,
     [] { return DeadHost(WhoisFinding::NameServers, NameServerFinding::NotAsked, ResolverFinding::Failed); }, ""},
    {"transfer cannot resolve the name", LocalResolverFailed, kPlain,
     [] { return NoAnswer(TransferFailure::NoSuchHost); }, ""},
    {"name without an address", NoAddress, kPlain,
     [] { return DeadHost(WhoisFinding::NameServers, NameServerFinding::NoAddress, ResolverFinding::NotFound); }, ""},
    {"NXDOMAIN", NoSuchHost, kPlain,
     [] { return DeadHost(WhoisFinding::NameServers, NameServerFinding::NoSuchName, ResolverFinding::NotFound); }, ""},
    {"refused", ConnectionRefused, kPlain, [] { return NoAnswer(TransferFailure::Refused); }, ""},
    {"timed out", ConnectionTimedOut, kPlain, [] { return NoAnswer(TransferFailure::TimedOut); }, ""},
    {"reset", ConnectionReset, kPlain, [] { return NoAnswer(TransferFailure::Reset); }, ""},
    {"closed", ConnectionClosed, kPlain, [] { return NoAnswer(TransferFailure::ClosedWithoutAnswer); }, ""},
    {"other failure", ConnectionFailed, kPlain, [] { return NoAnswer(TransferFailure::Other); }, ""},
    {"expired", CertificateExpired, kPlain, [] { return NoAnswer(TransferFailure::TlsCertificateExpired); }, ""},
    {"not yet valid", CertificateNotYetValid, kPlain,
     [] { return NoAnswer(TransferFailure::TlsCertificateNotYetValid); }, ""},
    {"another name", CertificateOtherName, kPlain, [] { return NoAnswer(TransferFailure::TlsCertificateOtherName); },
     ""},
    {"untrusted", CertificateUntrusted, kPlain, [] { return NoAnswer(TransferFailure::TlsCertificateUntrusted); }, ""},
    {"handshake", TlsHandshake, kPlain, [] { return NoAnswer(TransferFailure::TlsHandshake); }, ""},
    {"left out by a rule", Excluded, kPlain, [] { return ExcludedVerdict(); }, ""},
    {"robots.txt", RobotsExcluded, kPlain, [] { return RobotsExcludedVerdict(); }, ""},
    {"missing anchor", AnchorNotFound, kPlain, [] { return AnchorNotFoundVerdict("top"); }, " #top"},
    {"outside link while the network was down", NetworkDown, kPlain,
     [] { return NetworkDownVerdict(Verdict{}); }, ""},
};

// Compares the verdict with the program's own rows rather than with copied text, so rewording a
// row needs no change here. Only the particulars are spelled out in the cases.
TEST(VerdictKinds, EachKindIsDecidedWithItsRowsClassNameAndDetail)
{
    for (const KindCase& c : kKindCases) {
        SCOPED_TRACE(c.name);
        const Verdict verdict = c.decide();
        // Both rows are looked up from the expected kind and variant, not from the verdict's, so a
        // wrong decision cannot pass by agreeing with itself.
        const VerdictKindRow& row = KindRow(c.kind);
        const RedirectVariantRow& variant = VariantRow(c.variant);
        EXPECT_EQ(verdict.kind, c.kind) << KindName(verdict);
        EXPECT_EQ(verdict.redirectVariant, c.variant);
        EXPECT_EQ(verdict.verdictClass, row.verdictClass);
        EXPECT_EQ(verdict.outcome, row.outcome);
        // A variant extends the name of its kind. For "308 to https" the expected name is that of
        // MovedPermanently followed by the suffix of ToHttps.
        EXPECT_EQ(KindName(verdict), std::string(row.name) + std::string(variant.nameSuffix));
        // The order is fixed: the row's text, then the variant's suffix, then the particulars. A
        // redirect to the parking service therefore ends in " (Sedo)".
        EXPECT_EQ(verdict.detail, std::string(row.detail) + std::string(variant.detailSuffix) + c.particulars);
    }
}

// A kind or a variant added to the table needs a case above.
TEST(VerdictKinds, EveryRowHasACase)
{
    for (const VerdictKindRow& row : VerdictKindRows()) {
        // None is the kind of a verdict not yet decided on, so no case can be asked to produce it.
        if (row.kind == VerdictKind::None)
            continue;
        // Matches by kind and not by name, so two kinds with equal names would still each need a
        // case.
        EXPECT_TRUE(std::ranges::any_of(kKindCases, [&](const KindCase& c) { return c.kind == row.kind; }))
            << row.name << " " << row.detail;
        EXPECT_FALSE(row.name.empty()) << row.detail;
    }
    // No variant is skipped here. RedirectVariant::None is covered by the many cases that use
    // kPlain.
    for (const RedirectVariantRow& row : RedirectVariantRows())
        EXPECT_TRUE(std::ranges::any_of(kKindCases, [&](const KindCase& c) { return c.variant == row.variant; }))
            << row.nameSuffix;
}

// The "kind" list of the JSON output's schema, in its order.
std::vector<std::string> SchemaKindNames()
{
    // The macro is a string literal joined to the path when compiling. If the file cannot be
    // opened, the text is empty, no names are returned, and the comparison in the schema test
    // fails.
    std::ifstream file(ZARVEL_SOURCE_DIR "/docs/zarvel-check-output.schema.json");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> names;
    // This is a text search, not a JSON parser, so it depends on the exact spacing of the schema.
    // Reformatting "kind": { or "enum": [ makes the list come back empty.
    const size_t kind = text.find("\"kind\": {");
    // Starts from the "kind" entry so that an enum belonging to an earlier property is not taken.
    // If "kind" was not found, this search starts past the end and fails as well.
    const size_t list = text.find("\"enum\": [", kind);
    if (kind == std::string::npos || list == std::string::npos)
        return names;
    // The first closing bracket ends the list, which means that no name may contain one.
    const size_t end = text.find(']', list);
    // An offset of 8 from the start of "enum": [ lands on the bracket itself, behind both quotes
    // of the word enum, so the first quote found opens the first name.
    for (size_t open = text.find('"', list + 8); open < end; open = text.find('"', open + 1)) {
        const size_t close = text.find('"', open + 1);
        // With the opening quote at 10 and the closing one at 13, the name starts at 11 and has 13
        // - 10 - 1 = 2 characters.
        names.push_back(text.substr(open + 1, close - open - 1));
        // Moves on to the closing quote, so that the loop's next search begins after it. Otherwise
        // the closing quote would be read as the start of another name.
        open = close;
    }
    return names;
}

TEST(VerdictKinds, TheOutputSchemaListsEveryNameOnce)
{
    // A set gives sorted names and holds each once, so kinds or variants that lead to the same
    // name do not ask for a second entry in the schema.
    std::set<std::string> written;
    // Unlike the test above, this loop does not skip VerdictKind::None: whatever name its row
    // yields must be listed too.
    for (const VerdictKindRow& row : VerdictKindRows()) {
        written.insert(KindName(row.kind));
        // Only kinds of the Redirect class are combined with variants, and each of them with every
        // variant, including pairs for which the table above has no case.
        if (row.verdictClass == VerdictClass::Redirect)
            for (const RedirectVariantRow& variant : RedirectVariantRows())
                written.insert(KindName(row.kind, variant.variant));
    }
    std::vector<std::string> listed = SchemaKindNames();
    // The list is sorted but its duplicates are kept. A name written twice in the schema makes it
    // longer than the set and fails the comparison, just as a missing or surplus name does.
    std::ranges::sort(listed);
    EXPECT_EQ(listed, std::vector<std::string>(written.begin(), written.end()));
}

}  // namespace
}  // namespace zarvel
