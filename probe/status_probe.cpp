#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "probe/check_url.h"
#include "net/host_name.h"
#include "net/probe_limits.h"
#include "net/server_text.h"
#include "net/url_resolver.h"
#include "net/url_text.h"
#include "http/body_front.h"
#include "http/inflate_body.h"
#include "http/w3client.h"
#include "platform/text.h"

namespace zarvel {

namespace {

constexpr std::string_view kAgent = "Mozilla/4.0 (compatible; )";
constexpr std::string_view kLocation = "Location: ";
constexpr std::string_view kLineEnd = "\r\n";
// The raw headers are read into a zeroed buffer of this size, of which one byte always stays 0.
constexpr size_t kHeaderBufferSize = 4096;
// How much of a bot wall's page is read for its markers; challenge pages show them early.
constexpr size_t kBodyStartBytes = 4096;

// The answers a bot wall gives a program; only for these the body's start is worth reading.
bool MayBeBotWall(int code) noexcept
{
    return code == 403 || code == 429 || code == 503 || code == 999;
}

std::string ReadBodyStart(W3Client& client)
{
    // A server that trickles its refusal must not hold the row for a body-stall limit per byte.
    client.EndBodyBy(std::chrono::steady_clock::now() + limits::kHttpBodyStart);
    return ReadBodyFront(client, kBodyStartBytes);
}

// A 200 answer whose page may say in words that it is not there: text, not compressed (the
// probe asks for no coding, but a server may send one anyway).
bool MayBeNotFoundPage(int code, W3Client& client)
{
    if (code != 200)
        return false;
    if (const std::optional<std::string> coding = client.QueryHeader(HTTP_QUERY_CONTENT_ENCODING);
        coding && !coding->empty() && !EqualsIgnoreAsciiCase(*coding, "identity"))
        return false;
    const std::string type = AsciiLowerCopy(client.QueryHeader(HTTP_QUERY_CONTENT_TYPE).value_or(""));
    return type.empty() || type.find("html") != std::string::npos || type.starts_with("text/");
}

// The first `size` bytes of the body at most, read within `limit`.
std::string ReadBodyFrontWithin(W3Client& client, size_t size, std::chrono::milliseconds limit)
{
    client.EndBodyBy(std::chrono::steady_clock::now() + limit);
    return ReadBodyFront(client, size);
}

bool ReportsRedirect(int code) noexcept
{
    return code == 301 || code == 302 || code == 303 || code == 307 || code == 308 || code == 201;
}

// The value of the first "Location: " in the header text (a plain search, so a
// "Content-Location: " line before it counts too), or the empty text.
std::string FindLocation(std::string_view headers)
{
    const size_t name = headers.find(kLocation);
    if (name == std::string_view::npos)
        return {};
    const size_t start = name + kLocation.size();
    const size_t end = headers.find(kLineEnd, start);
    if (end == std::string_view::npos)
        return {};
    return std::string(headers.substr(start, end - start));
}

// An answer of HTTP/2 or later: its status line carries no reason phrase and its header
// names come in small letters.
bool IsHttp2OrLater(std::string_view headers)
{
    return headers.starts_with("HTTP/2") || headers.starts_with("HTTP/3");
}

// Every header line of the answer, however long the block (the client bounds it).
std::string ReadWholeRawHeaders(W3Client& client)
{
    char probe = 0;
    size_t size = 0;
    (void)client.QueryRawHeaders(&probe, size);  // too small on purpose: asks for the length only
    std::string headers(size, '\0');
    const size_t length = client.QueryRawHeaders(headers.data(), size);
    headers.resize(length);
    return headers;
}

// A page read for its links: up to its limit, within the page download's time, its content
// coding undone within the same limit (a small body that inflates without end is cut).
void ReadPageBody(W3Client& client, PageBody& page)
{
    page.bytes.clear();
    page.read = true;
    page.cut = false;
    page.contentType = client.QueryHeader(HTTP_QUERY_CONTENT_TYPE).value_or("");
    if (page.onlyHtml && !page.contentType.empty() &&
        AsciiLowerCopy(page.contentType).find("html") == std::string::npos)
        return;  // an image, a style sheet, a download: nothing to read links from
    const std::string encoding = client.QueryHeader(HTTP_QUERY_CONTENT_ENCODING).value_or("");
    client.EndBodyBy(std::chrono::steady_clock::now() + limits::kPageDownloadTotal);
    std::string raw;
    std::string chunk(65536, '\0');
    for (;;) {
        const size_t count = client.ReadBody(chunk.data(), chunk.size());
        if (count == 0)
            break;
        const size_t room = page.maxBytes - raw.size();
        raw.append(chunk.data(), std::min(count, room));
        if (count >= room) {
            page.cut = true;
            break;
        }
    }
    if (encoding.empty() || EqualsIgnoreAsciiCase(encoding, "identity")) {
        page.bytes = std::move(raw);
        return;
    }
    const InflateFormat format =
        EqualsIgnoreAsciiCase(encoding, "gzip") ? InflateFormat::GzipOrZlib : InflateFormat::Zlib;
    if (InflateBodyStart(raw.data(), raw.size(), page.bytes, format, page.maxBytes))
        page.cut = true;  // the start is kept, as for a plain page
}

}  // namespace

int CCheckUrl::ProbeStatus(std::optional<std::string_view> url, std::string& redirect) const
{
    return ProbeStatus(url, redirect, nullptr);
}

int CCheckUrl::ProbeStatus(std::optional<std::string_view> url, std::string& redirect, StatusEvidence* evidence) const
{
    return ProbeStatus(url, redirect, evidence, nullptr);
}

int CCheckUrl::ProbeStatus(std::optional<std::string_view> url, std::string& redirect, StatusEvidence* evidence,
                           PageBody* page) const
{
    redirect.clear();
    if (evidence != nullptr) {
        const bool readPage = evidence->readPage;  // what the caller asked for stays
        *evidence = {};
        evidence->readPage = readPage;
    }
    if (!url)
        return -1;
    try {
        // The same trimmed text the host probe takes its host from.
        const std::string requestUrl(TrimUrlSpaces(*url));
        if (requestUrl.empty())
            return -1;
        const UrlParts parts = CrackUrl(requestUrl);

        W3Client client(Cancel());
        client.SetRequestOptions(m_requestOptions);
        client.SetConnectionPool(m_pool);
        if (!client.Connect(requestUrl, std::nullopt, std::nullopt, kAgent)) {
            if (evidence != nullptr)
                evidence->failure.kind = TransferFailure::Other;
            return -1;
        }
        if (!client.Request(parts.path, std::nullopt, INTERNET_FLAG_NO_AUTO_REDIRECT)) {
            if (evidence != nullptr)
                evidence->failure = client.LastTransferFailure();
            client.CloseHandles();
            return -1;
        }
        const int code = client.QueryStatusCode();
        if (evidence != nullptr) {
            evidence->rawHeaders = ReadWholeRawHeaders(client);
            evidence->notHttp = evidence->rawHeaders.empty();
            if (MayBeBotWall(code))
                evidence->bodyStart = ReadBodyStart(client);
            // The page of a 200 answer, for telling a dead page that still answers 200. Read
            // after the headers, so the request and the cells stay what they were.
            // A page the caller reads anyway gives its start from what was read.
            if (evidence->readPage && page == nullptr && MayBeNotFoundPage(code, client)) {
                evidence->pageStart = ReadBodyFrontWithin(client, limits::kHttpPageStartBytes, limits::kHttpPageStart);
                evidence->contentType = client.QueryHeader(HTTP_QUERY_CONTENT_TYPE).value_or("");
            }
        }
        if (page != nullptr && code == 200) {
            const bool mayBeNotFound = evidence != nullptr && evidence->readPage && MayBeNotFoundPage(code, client);
            ReadPageBody(client, *page);
            if (mayBeNotFound) {
                evidence->pageStart = page->bytes.substr(0, limits::kHttpPageStartBytes);
                evidence->contentType = page->contentType;
            }
        }
        if (ReportsRedirect(code)) {
            std::string headers(kHeaderBufferSize, '\0');
            size_t size = kHeaderBufferSize - 1;
            const size_t length = client.QueryRawHeaders(headers.data(), size);
            headers.resize(length);
            // The target goes into the table and onto terminals: no control byte of the
            // server's may come with it.
            std::string location = FindLocation(headers);
            // HTTP/2 names its header fields in small letters.
            if (location.empty() && IsHttp2OrLater(headers))
                location = client.QueryHeader(HTTP_QUERY_LOCATION).value_or("");
            redirect = EscapeControlBytesInUrl(location);
            if (evidence != nullptr)
                evidence->location = redirect;
            if (std::optional<std::string> target = ResolveSchemeRelative(parts.scheme, redirect))
                redirect = std::move(*target);  // "//host/path" names another server, not a path here
            else if (!redirect.empty())
                MakeAbsoluteUrl(&requestUrl, redirect, KeepMailto::No);
        }
        client.CloseHandles();
        return code;
    } catch (...) {
        // Only memory exhaustion can get here; the probe then has no answer to give.
        redirect.clear();
        return -1;
    }
}

}  // namespace zarvel
