#include "http/http_exchange.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "http/connection_pool.h"
#include "http/quick_ack.h"
#include "net/host_name.h"
#include "net/url_resolver.h"
#include "platform/text.h"

namespace zarvel {

namespace {

// Unread body bytes beyond which libcurl is paused until the reader catches up.
constexpr size_t kBodyWindow = 64 * 1024;

bool IsFollowedRedirect(int code) noexcept
{
    return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

template <typename Value>
bool SetOption(CURL* easy, CURLoption option, Value value) noexcept
{
    return curl_easy_setopt(easy, option, value) == CURLE_OK;
}

std::string UrlPart(CURLU* url, CURLUPart part)
{
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK)
        return {};
    const CurlText owned(text);
    return owned ? std::string(owned.get()) : std::string();
}

std::string OriginOfUrl(CURLU* url)
{
    return OriginOf(UrlPart(url, CURLUPART_URL));
}

long Milliseconds(std::chrono::milliseconds duration) noexcept
{
    return static_cast<long>(std::max<std::chrono::milliseconds::rep>(duration.count(), 1));
}

}  // namespace

HttpExchange::HttpExchange(CURLM* multi, CURL* easy, ExchangeSettings settings)
    : m_multi(multi), m_easy(easy), m_settings(std::move(settings))
{
}

HttpExchange::~HttpExchange()
{
    Detach();
}

void HttpExchange::Detach() noexcept
{
    if (m_attached) {
        if (m_settings.pool != nullptr) {
            long newConnections = 0;
            (void)curl_easy_getinfo(m_easy, CURLINFO_NUM_CONNECTS, &newConnections);
            m_settings.pool->CountTransfer(newConnections);
        }
        curl_multi_remove_handle(m_multi, m_easy);
        m_attached = false;
    }
}

bool HttpExchange::SetAcceptHeader()
{
    // Given explicitly, it replaces libcurl's own Accept line, so exactly one goes out.
    m_requestHeaders.reset(curl_slist_append(nullptr, "Accept: */*"));
    return m_requestHeaders != nullptr;
}

bool HttpExchange::Send(CurlUrlHandle url)
{
    if (!url || !m_requestHeaders)
        return false;
    m_firstOrigin = OriginOfUrl(url.get());
    if (!StartHop(std::move(url)))
        return false;

    for (;;) {
        if (IsCancelled(m_settings.cancel) || !Perform())
            return false;
        if (m_nextUrl) {
            ++m_hops;
            if (!StartHop(std::move(m_nextUrl)))
                return false;
            continue;
        }
        if (m_finalHeaders || m_sawBody)
            return true;
        if (m_done) {
            if (!m_triedFreshConnection && EndedEarlyOnReusedConnection()) {
                // The same request once more, on a connection of its own: what the kept one
                // brought is no answer to this request.
                m_triedFreshConnection = true;
                CurlUrlHandle again(curl_url_dup(m_url.get()));
                if (!again || !StartHop(std::move(again), true))
                    return false;
                continue;
            }
            // The connection ended before the blank line behind the headers; what came counts.
            if (m_result == CURLE_OK)
                return !m_block.Empty();
            // The server did answer, but libcurl could not read it (a broken status line, say):
            // an answer whose status is unreadable.
            if (m_result == CURLE_UNSUPPORTED_PROTOCOL || m_result == CURLE_WEIRD_SERVER_REPLY) {
                m_block.Clear();
                return true;
            }
            return false;
        }
        StartHeadersClockAtConnection();
        if (!Poll(m_headersDeadline)) {
            m_deadlinePassed = Clock::now() >= m_headersDeadline;
            return false;
        }
    }
}

bool HttpExchange::EndedEarlyOnReusedConnection() const
{
    if (m_settings.pool == nullptr || !m_done || m_finalHeaders || m_sawBody || m_headerLimitHit ||
        IsCancelled(m_settings.cancel))
        return false;
    switch (m_result) {
    case CURLE_OK:  // closed before the headers ended
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        break;
    default:
        return false;  // time limits, refusals, certificates: a new connection would not help
    }
    long newConnections = 0;
    return curl_easy_getinfo(m_easy, CURLINFO_NUM_CONNECTS, &newConnections) == CURLE_OK && newConnections == 0;
}

bool HttpExchange::ServerClosesAfterAnswer() const
{
    const std::string connection = AsciiLowerCopy(m_block.Field("Connection").value_or(""));
    if (connection.find("close") != std::string::npos)
        return true;
    // HTTP/1.0 keeps a connection open only when the server says so.
    return StartsWithIgnoreAsciiCase(m_block.Raw(), "HTTP/1.0 ") &&
           connection.find("keep-alive") == std::string::npos;
}

bool HttpExchange::EndForReuse(size_t mostBytes, std::chrono::milliseconds mostTime)
{
    if (!m_attached)
        return false;
    if (m_done)
        return m_result == CURLE_OK && (m_finalHeaders || m_sawBody);
    if (!m_finalHeaders || IsCancelled(m_settings.cancel))
        return false;
    long version = 0;
    if (curl_easy_getinfo(m_easy, CURLINFO_HTTP_VERSION, &version) == CURLE_OK && version == CURL_HTTP_VERSION_2_0)
        return true;  // the stream ends alone; the connection carries on
    if (ServerClosesAfterAnswer())
        return false;  // nothing to keep: reading the rest would only cost time
    // What is left of the body, when the server said it, must be small enough to read.
    curl_off_t length = -1;
    if (curl_easy_getinfo(m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0 &&
        static_cast<std::uint64_t>(length) > BodyBytesTaken() + mostBytes)
        return false;
    m_draining = true;
    m_bodyWanted = true;
    m_drainedBytes = 0;
    m_pending.clear();
    m_pendingRead = 0;
    const Clock::time_point deadline = Within(Clock::now() + mostTime);
    for (;;) {
        if (m_paused) {
            m_paused = false;
            if (curl_easy_pause(m_easy, CURLPAUSE_CONT) != CURLE_OK)
                return false;
        }
        if (!Perform())
            return false;
        if (m_done)
            return m_result == CURLE_OK;
        if (m_drainedBytes > mostBytes || IsCancelled(m_settings.cancel) || !Poll(deadline))
            return false;
    }
}

TransferFailureReport HttpExchange::Failure() const
{
    TransferFailureReport report;
    const bool failed = m_deadlinePassed || m_headerLimitHit || (m_done && m_result != CURLE_OK);
    if (!failed) {
        // The connection ended cleanly before a single header line came.
        if (m_done && m_block.Empty() && !m_sawBody)
            report.kind = TransferFailure::ClosedWithoutAnswer;
        return report;
    }
    report.curlCode = static_cast<int>(m_result);
    long verifyResult = 0;
    if (curl_easy_getinfo(m_easy, CURLINFO_SSL_VERIFYRESULT, &verifyResult) == CURLE_OK)
        report.tlsVerifyResult = verifyResult;
    report.errorText = m_errorText.data();
    report.kind = ClassifyTransferFailure(report.curlCode, report.tlsVerifyResult, report.errorText,
                                          m_deadlinePassed, m_headerLimitHit);
    return report;
}

std::optional<size_t> HttpExchange::Read(char* buffer, size_t wanted)
{
    if (wanted == 0)
        return 0;
    m_bodyWanted = true;
    const Clock::time_point stallDeadline = Within(Clock::now() + m_settings.limits.bodyStall);
    for (;;) {
        if (m_pendingRead < m_pending.size()) {
            const size_t count = std::min(wanted, m_pending.size() - m_pendingRead);
            std::memcpy(buffer, m_pending.data() + m_pendingRead, count);
            m_pendingRead += count;
            if (m_pendingRead == m_pending.size()) {
                m_pending.clear();
                m_pendingRead = 0;
            }
            return count;
        }
        if (m_done)
            return m_result == CURLE_OK ? std::optional<size_t>(0) : std::nullopt;
        if (IsCancelled(m_settings.cancel))
            return std::nullopt;
        if (m_paused) {
            // Unpausing hands the held bytes to WriteCallback at once.
            m_paused = false;
            if (curl_easy_pause(m_easy, CURLPAUSE_CONT) != CURLE_OK)
                return std::nullopt;
            continue;
        }
        if (!Perform())
            return std::nullopt;
        if (m_pendingRead < m_pending.size() || m_done || m_paused)
            continue;
        if (!Poll(stallDeadline))
            return std::nullopt;
    }
}

bool HttpExchange::StartHop(CurlUrlHandle url, bool freshConnection)
{
    Detach();
    m_url = std::move(url);
    m_nextUrl.reset();
    m_block.Clear();
    m_headerBytes = 0;
    m_blockComplete = false;
    m_finalHeaders = false;
    m_sawBody = false;
    m_paused = false;
    m_draining = false;
    m_drainedBytes = 0;
    m_freshConnection = freshConnection;
    m_done = false;
    m_result = CURLE_OK;
    m_deadlinePassed = false;
    m_headerLimitHit = false;
    m_errorText.fill('\0');
    m_heldBytes = 0;
    m_hopStarted = Clock::now();
    m_headersClockFromConnect = false;
    m_headersDeadline = Within(m_hopStarted + m_settings.limits.connect + m_settings.limits.headers);

    curl_easy_reset(m_easy);
    if (!ConfigureHop() || curl_multi_add_handle(m_multi, m_easy) != CURLM_OK)
        return false;
    m_attached = true;
    return true;
}

bool HttpExchange::ConfigureHop()
{
    CURL* easy = m_easy;
    // A kept-open connection speaks HTTP/1.1, or HTTP/2 with a TLS server that offers it.
    const long version = m_settings.pool != nullptr ? CURL_HTTP_VERSION_2TLS : CURL_HTTP_VERSION_1_0;
    bool ok = SetOption(easy, CURLOPT_CURLU, m_url.get()) && SetOption(easy, CURLOPT_HTTPGET, 1L) &&
              SetOption(easy, CURLOPT_HTTP_VERSION, version) &&
              SetOption(easy, CURLOPT_HTTPHEADER, m_requestHeaders.get()) &&
              SetOption(easy, CURLOPT_PROTOCOLS_STR, "http,https") &&
              SetOption(easy, CURLOPT_FOLLOWLOCATION, 0L) && SetOption(easy, CURLOPT_PATH_AS_IS, 1L) &&
              // An answer without a status line counts as an answer whose status is unreadable.
              SetOption(easy, CURLOPT_HTTP09_ALLOWED, 1L) &&
              SetOption(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) && SetOption(easy, CURLOPT_NOSIGNAL, 1L) &&
              SetOption(easy, CURLOPT_CONNECTTIMEOUT_MS, Milliseconds(m_settings.limits.connect)) &&
              SetOption(easy, CURLOPT_SSL_VERIFYPEER, 1L) && SetOption(easy, CURLOPT_SSL_VERIFYHOST, 2L) &&
              SetOption(easy, CURLOPT_HEADERFUNCTION, &HttpExchange::HeaderCallback) &&
              SetOption(easy, CURLOPT_HEADERDATA, this) &&
              SetOption(easy, CURLOPT_WRITEFUNCTION, &HttpExchange::WriteCallback) &&
              SetOption(easy, CURLOPT_WRITEDATA, this) &&
              SetOption(easy, CURLOPT_XFERINFOFUNCTION, &HttpExchange::ProgressCallback) &&
              SetOption(easy, CURLOPT_XFERINFODATA, this) && SetOption(easy, CURLOPT_NOPROGRESS, 0L) &&
              SetOption(easy, CURLOPT_ERRORBUFFER, m_errorText.data());
    // Ending a transfer while the host name is still being resolved must not wait for the
    // resolver; its thread is left to finish on its own.
    if (ok)
        (void)SetOption(easy, CURLOPT_QUICK_EXIT, 1L);
    if (ok)
        UseQuickAck(easy);
    if (ok && m_settings.pool != nullptr) {
        if (CURLSH* share = m_settings.pool->Share())
            ok = SetOption(easy, CURLOPT_SHARE, share);
        if (ok && m_freshConnection)
            ok = SetOption(easy, CURLOPT_FRESH_CONNECT, 1L);
    }
    if (ok && !m_settings.agent.empty())
        ok = SetOption(easy, CURLOPT_USERAGENT, m_settings.agent.c_str());
    if (ok && m_settings.request)
        ok = ConfigureRequestOptions(UrlPart(m_url.get(), CURLUPART_URL));
    if (ok && m_settings.referrer)
        ok = SetOption(easy, CURLOPT_REFERER, m_settings.referrer->c_str());
    if (ok && !m_settings.trustedCaPem.empty()) {
        curl_blob blob{m_settings.trustedCaPem.data(), m_settings.trustedCaPem.size(), CURL_BLOB_COPY};
        ok = SetOption(easy, CURLOPT_CAINFO_BLOB, &blob);
    }
    // Credentials written for one server never travel to another one a redirect names.
    if (ok && !m_firstOrigin.empty() && OriginOfUrl(m_url.get()) == m_firstOrigin) {
        if (m_settings.user)
            ok = SetOption(easy, CURLOPT_USERNAME, m_settings.user->c_str());
        if (ok && m_settings.password)
            ok = SetOption(easy, CURLOPT_PASSWORD, m_settings.password->c_str());
    }
    return ok;
}

bool HttpExchange::ConfigureRequestOptions(const std::string& hopUrl)
{
    const RequestOptions& request = *m_settings.request;
    bool ok = true;
    if (request.userAgent)
        ok = SetOption(m_easy, CURLOPT_USERAGENT, request.userAgent->c_str());
    if (ok && request.proxy)
        ok = SetOption(m_easy, CURLOPT_PROXY, request.proxy->c_str());
    // Each hop is judged on its own URL: a redirect that leaves the scope takes nothing along.
    if (!ok || !request.SendsPrivatePartTo(hopUrl))
        return ok;
    // A header of the user's own name replaces the built-in Accept line.
    const bool ownAccept = std::any_of(request.headers.begin(), request.headers.end(), [](const std::string& line) {
        return EqualsIgnoreAsciiCase(HeaderLineName(line), "Accept");
    });
    CurlList lines(ownAccept ? nullptr : curl_slist_append(nullptr, "Accept: */*"));
    if (!ownAccept && !lines)
        return false;
    for (const std::string& line : request.headers) {
        // libcurl drops a header written "Name:" and sends one written "Name;" with no value.
        std::string_view value = std::string_view(line).substr(line.find(':') + 1);
        const bool empty = value.find_first_not_of(" \t") == std::string_view::npos;
        const std::string text = empty ? std::string(HeaderLineName(line)) + ";" : line;
        curl_slist* longer = curl_slist_append(lines.get(), text.c_str());
        if (longer == nullptr)
            return false;
        (void)lines.release();
        lines.reset(longer);
    }
    m_hopHeaders = std::move(lines);
    ok = SetOption(m_easy, CURLOPT_HTTPHEADER, m_hopHeaders.get()) &&
         SetOption(m_easy, CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
    m_hopCookie = CookieHeaderValue(request.cookies, UrlPart(m_url.get(), CURLUPART_SCHEME),
                                    UrlPart(m_url.get(), CURLUPART_HOST), UrlPart(m_url.get(), CURLUPART_PATH),
                                    static_cast<std::int64_t>(std::time(nullptr)));
    if (ok && !m_hopCookie.empty())
        ok = SetOption(m_easy, CURLOPT_COOKIE, m_hopCookie.c_str());
    if (ok && request.user) {
        ok = SetOption(m_easy, CURLOPT_USERNAME, request.user->c_str()) &&
             SetOption(m_easy, CURLOPT_PASSWORD, request.password.value_or("").c_str());
    }
    return ok;
}

void HttpExchange::StartHeadersClockAtConnection() noexcept
{
    // The header limit runs from the moment the connection (TLS included) stands, so a server
    // that accepts at once and then stays silent holds a row for the header limit, not for the
    // connect and header limits together.
    if (m_headersClockFromConnect)
        return;
    curl_off_t connectedAfter = 0;
    if (curl_easy_getinfo(m_easy, CURLINFO_PRETRANSFER_TIME_T, &connectedAfter) != CURLE_OK || connectedAfter <= 0)
        return;
    m_headersClockFromConnect = true;
    m_headersDeadline =
        Within(m_hopStarted + std::chrono::microseconds(connectedAfter) + m_settings.limits.headers);
}

HttpExchange::Clock::time_point HttpExchange::Within(Clock::time_point deadline) const noexcept
{
    return m_settings.deadline ? std::min(deadline, *m_settings.deadline) : deadline;
}

bool HttpExchange::Perform()
{
    int running = 0;
    if (curl_multi_perform(m_multi, &running) != CURLM_OK)
        return false;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == m_easy) {
            m_done = true;
            m_result = message->data.result;
        }
    }
    return true;
}

bool HttpExchange::Poll(Clock::time_point deadline)
{
    const Clock::time_point now = Clock::now();
    if (now >= deadline)
        return false;
    const auto wait = std::min(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now),
                               std::chrono::milliseconds(kCancelPollInterval));
    return curl_multi_poll(m_multi, nullptr, 0, static_cast<int>(std::max<long long>(wait.count(), 1)),
                           nullptr) == CURLM_OK;
}

void HttpExchange::OnHeaderBlockEnd()
{
    m_blockComplete = true;
    const int code = m_block.StatusCode().value_or(0);
    if (code >= 100 && code < 200)
        return;  // An interim answer; the real one follows.
    if (m_settings.followRedirects && IsFollowedRedirect(code) && m_hops < limits::kHttpMaxRedirects) {
        if (const auto location = m_block.Field("Location"); location && !location->empty()) {
            m_nextUrl = ResolveRedirect(*location);
            if (m_nextUrl)
                return;
        }
    }
    m_finalHeaders = true;
}

CurlUrlHandle HttpExchange::ResolveRedirect(const std::string& location) const
{
    CurlUrlHandle next(curl_url_dup(m_url.get()));
    if (!next ||
        curl_url_set(next.get(), CURLUPART_URL, location.c_str(),
                     CURLU_ALLOW_SPACE | CURLU_URLENCODE | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return nullptr;
    const std::string scheme = UrlPart(next.get(), CURLUPART_SCHEME);
    if (!EqualsIgnoreAsciiCase(scheme, "http") && !EqualsIgnoreAsciiCase(scheme, "https"))
        return nullptr;  // The redirect answer itself is then the final one.
    // A target on an international name goes to its ASCII form, as the first request does.
    const std::string written = UrlPart(next.get(), CURLUPART_HOST);
    const std::optional<std::string> host = HostToAscii(written);
    if (!host || host->empty())
        return nullptr;
    if (*host != written && curl_url_set(next.get(), CURLUPART_HOST, host->c_str(), 0) != CURLUE_OK)
        return nullptr;
    return next;
}

size_t HttpExchange::HeaderCallback(char* data, size_t size, size_t count, void* self) noexcept
{
    auto& exchange = *static_cast<HttpExchange*>(self);
    const size_t length = size * count;
    // Trailers behind a chunked body, and anything after a redirect was decided, are not
    // part of the final answer's headers.
    if (exchange.m_finalHeaders || exchange.m_nextUrl)
        return length;
    // A server that sends header lines without end must not fill the memory.
    exchange.m_headerBytes += length;
    if (exchange.m_headerBytes > limits::kHttpMaxHeaderBytes) {
        exchange.m_headerLimitHit = true;
        return 0;
    }
    try {
        std::string_view line(data, length);
        if (line.ends_with('\n'))
            line.remove_suffix(1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (exchange.m_blockComplete) {
            exchange.m_block.Clear();
            exchange.m_blockComplete = false;
        }
        if (line.empty()) {
            // The server may hold the body back until these headers are acknowledged.
            RearmQuickAck(exchange.m_easy);
            exchange.OnHeaderBlockEnd();
        } else {
            exchange.m_block.AddLine(line);
        }
        return length;
    } catch (...) {
        return 0;  // Ends the transfer with an error.
    }
}

size_t HttpExchange::WriteCallback(char* data, size_t size, size_t count, void* self) noexcept
{
    auto& exchange = *static_cast<HttpExchange*>(self);
    const size_t length = size * count;
    exchange.m_sawBody = true;
    if (exchange.m_draining) {
        exchange.m_drainedBytes += length;
        return length;
    }
    if (!exchange.m_bodyWanted || exchange.m_pending.size() - exchange.m_pendingRead >= kBodyWindow) {
        // libcurl keeps these bytes and offers them again once the transfer is unpaused.
        exchange.m_paused = true;
        exchange.m_heldBytes = length;
        return CURL_WRITEFUNC_PAUSE;
    }
    try {
        exchange.m_pending.append(data, length);
    } catch (...) {
        return 0;
    }
    exchange.m_heldBytes = 0;
    exchange.m_bodyBytesTaken += length;
    return length;
}

int HttpExchange::ProgressCallback(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept
{
    const auto& exchange = *static_cast<const HttpExchange*>(self);
    return IsCancelled(exchange.m_settings.cancel) ? 1 : 0;
}

}  // namespace zarvel
