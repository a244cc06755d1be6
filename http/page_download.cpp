#include "http/page_download.h"

#include <algorithm>
#include <array>

#include "net/url_text.h"
#include "http/inflate_body.h"
#include "http/w3client.h"
#include "platform/text.h"

namespace zarvel {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kAgent = "Mozilla/4.0 (compatible; )";
constexpr std::size_t kReadChunkBytes = 8191;

// The URL without the space characters at its ends (tabs and line breaks stay).
std::string_view TrimSpaces(std::string_view text) noexcept
{
    const size_t begin = text.find_first_not_of(' ');
    if (begin == std::string_view::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

enum class BodyRead { Complete, GivenUp };

// Appends the whole body of the open answer. A read failure ends the body as its end does, so
// what arrived before it stays; a body beyond the limits, or a cancel, gives the page up.
BodyRead ReadWholeBody(W3Client& client, std::string& body, Clock::time_point deadline,
                       const PageDownloadLimits& pageLimits, const CancelFlag* cancel)
{
    std::array<char, kReadChunkBytes + 1> buffer{};
    for (;;) {
        const size_t count = client.ReadBody(buffer.data(), kReadChunkBytes);
        if (IsCancelled(cancel))
            return BodyRead::GivenUp;
        // A read that the deadline cut short is no end of the body.
        if (count == 0)
            return Clock::now() >= deadline ? BodyRead::GivenUp : BodyRead::Complete;
        if (count > pageLimits.maxBytes - std::min(body.size(), pageLimits.maxBytes))
            return BodyRead::GivenUp;
        body.append(buffer.data(), count);
        if (Clock::now() >= deadline)
            return BodyRead::GivenUp;
    }
}

bool IsRedirect(int status) noexcept
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

bool DownloadPageWithin(std::optional<std::string_view> url, std::string& body, const CancelFlag* cancel,
                        const PageDownloadLimits& pageLimits, std::string* contentType,
                        std::shared_ptr<const RequestOptions> request)
{
    body.clear();
    if (contentType != nullptr)
        contentType->clear();
    if (!url)
        return false;
    std::string current(TrimSpaces(*url));
    if (current.empty())
        return false;

    const Clock::time_point deadline = Clock::now() + pageLimits.total;
    W3Client client(cancel);
    // Every exchange, with the redirects the client follows inside it, shares the one limit.
    client.SetDeadline(deadline);
    client.SetRequestOptions(std::move(request));
    // One exchange for the URL and one more for each redirect answer followed by hand.
    for (int redirects = 0;; ++redirects) {
        body.clear();
        if (IsCancelled(cancel) || Clock::now() >= deadline)
            return false;
        const UrlParts parts = CrackUrl(current);
        if (!client.Connect(current, std::nullopt, std::nullopt, kAgent))
            return false;
        if (!client.Request(parts.path, std::nullopt, 0)) {
            client.CloseHandles();
            return false;
        }
        const int status = client.QueryStatusCode();
        if (status == 200) {
            const std::string encoding = client.QueryHeader(HTTP_QUERY_CONTENT_ENCODING).value_or("");
            const std::string type = client.QueryHeader(HTTP_QUERY_CONTENT_TYPE).value_or("");
            const BodyRead read = ReadWholeBody(client, body, deadline, pageLimits, cancel);
            client.CloseHandles();
            if (read != BodyRead::Complete) {
                body.clear();
                return false;
            }
            if (!encoding.empty()) {
                const InflateFormat format =
                    EqualsIgnoreAsciiCase(encoding, "gzip") ? InflateFormat::GzipOrZlib : InflateFormat::Zlib;
                std::string decoded;
                // A decoding error leaves nothing, which fails the download below.
                (void)InflateBody(body.data(), body.size(), decoded, format, pageLimits.maxBytes);
                body = std::move(decoded);
            }
            if (contentType != nullptr && !body.empty())
                *contentType = type;
            return !body.empty();
        }
        if (!IsRedirect(status)) {
            client.CloseHandles();
            return false;
        }
        std::optional<std::string> location = client.QueryHeader(HTTP_QUERY_LOCATION);
        client.CloseHandles();
        if (!location || redirects >= pageLimits.maxRedirectExchanges)
            return false;
        // The target is taken as it stands: the client already followed every redirect it
        // could, so this one names another scheme or ends a long chain.
        current = std::move(*location);
    }
}

}  // namespace zarvel
