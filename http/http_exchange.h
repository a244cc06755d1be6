#pragma once
// One GET request driven through libcurl's multi interface, so that the caller decides how
// much of the answer is read: sending returns as soon as the headers of the final answer are
// in, and the body comes only when asked for, through a small window. A link to a huge or
// endless body therefore costs one network buffer, not a download.
//
// Redirects are followed here, not by libcurl, so that "the headers of the final answer" is
// decided by this code alone. Every wait is bounded by a time limit and by the owner's cancel
// flag, which is looked at least every kCancelPollInterval.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "net/probe_limits.h"
#include "http/curl_handles.h"
#include "http/header_block.h"
#include "http/request_options.h"
#include "http/transfer_failure.h"
#include "platform/cancel_flag.h"

namespace zarvel {

class ConnectionPool;

struct W3TimeLimits {
    std::chrono::milliseconds connect = limits::kHttpConnect;
    std::chrono::milliseconds headers = limits::kHttpHeaders;
    std::chrono::milliseconds bodyStall = limits::kHttpBodyStall;
};

struct ExchangeSettings {
    std::string agent;                     // empty: no User-Agent line
    std::optional<std::string> user;       // sent only to the server of the first request
    std::optional<std::string> password;
    std::optional<std::string> referrer;
    bool followRedirects = false;
    W3TimeLimits limits;
    std::string trustedCaPem;              // empty: the system's certificate store
    const CancelFlag* cancel = nullptr;
    // When set, no wait of the exchange (any hop, or the body) goes beyond it.
    std::optional<std::chrono::steady_clock::time_point> deadline;
    // The user's additions (agent, proxy, and the private part for URLs in its scope); none:
    // the request as it is without them.
    std::shared_ptr<const RequestOptions> request;
    // When set, the exchange runs on a kept-open connection of this pool: HTTP/1.1 with
    // keep-alive, HTTP/2 where a TLS server offers it, and the pool's shared DNS and TLS
    // sessions. Without it the request goes as HTTP/1.0 on a connection of its own.
    ConnectionPool* pool = nullptr;
};

class HttpExchange {
public:
    // The multi and easy handles stay owned by the caller and must outlive the exchange.
    HttpExchange(CURLM* multi, CURL* easy, ExchangeSettings settings);
    ~HttpExchange();
    HttpExchange(const HttpExchange&) = delete;
    HttpExchange& operator=(const HttpExchange&) = delete;

    // Prepares the one "Accept: */*" request header; false when it could not be made.
    [[nodiscard]] bool SetAcceptHeader();

    // Sends the GET and waits for the headers of the final answer (or for the first bytes of
    // an answer without headers). False when no answer came: refused, timed out, cancelled,
    // certificate not trusted, nothing sent back.
    [[nodiscard]] bool Send(CurlUrlHandle url);

    // Status line and headers of the final answer; empty for an answer without headers.
    [[nodiscard]] const HeaderBlock& Headers() const noexcept { return m_block; }

    // Up to `wanted` bytes of the body; 0 once the body has ended; nothing when reading failed
    // (connection lost, body stalled beyond its limit, cancelled).
    [[nodiscard]] std::optional<size_t> Read(char* buffer, size_t wanted);
    // Reading ends by this time point at the latest, from now on (an earlier end stays).
    void EndReadingBy(std::chrono::steady_clock::time_point deadline) noexcept { m_settings.deadline = Within(deadline); }

    // Ends the exchange so that its connection may serve another request: true when the
    // answer has been read to its end, here at the latest (a rest of at most `mostBytes` is
    // read and dropped within `mostTime`), or when the connection multiplexes answers (HTTP/2).
    // False when the connection cannot be trusted with another request and must be closed.
    [[nodiscard]] bool EndForReuse(size_t mostBytes, std::chrono::milliseconds mostTime);

    // Why Send found no answer (kind None after a successful Send).
    [[nodiscard]] TransferFailureReport Failure() const;

    // Body bytes libcurl has handed over so far, read or not (held back ones included).
    [[nodiscard]] std::uint64_t BodyBytesTaken() const noexcept { return m_bodyBytesTaken + m_heldBytes; }

private:
    using Clock = std::chrono::steady_clock;

    [[nodiscard]] bool StartHop(CurlUrlHandle url, bool freshConnection = false);
    // A hop on a kept-open connection that ended before its answer's headers (the server
    // closed it meanwhile, or broke off): worth one more try on a new connection.
    [[nodiscard]] bool EndedEarlyOnReusedConnection() const;
    // The final answer says the connection ends behind it (Connection: close, or HTTP/1.0
    // without keep-alive).
    [[nodiscard]] bool ServerClosesAfterAnswer() const;
    [[nodiscard]] bool ConfigureHop();
    // The agent, proxy and (inside its scope only) the private part of the request options.
    [[nodiscard]] bool ConfigureRequestOptions(const std::string& hopUrl);
    void Detach() noexcept;
    [[nodiscard]] bool Perform();
    [[nodiscard]] bool Poll(Clock::time_point deadline);
    void OnHeaderBlockEnd();
    [[nodiscard]] CurlUrlHandle ResolveRedirect(const std::string& location) const;
    // Moves the header deadline to the header limit after the connection stood, once it stands.
    void StartHeadersClockAtConnection() noexcept;
    [[nodiscard]] Clock::time_point Within(Clock::time_point deadline) const noexcept;

    static size_t HeaderCallback(char* data, size_t size, size_t count, void* self) noexcept;
    static size_t WriteCallback(char* data, size_t size, size_t count, void* self) noexcept;
    static int ProgressCallback(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept;

    CURLM* m_multi;
    CURL* m_easy;
    ExchangeSettings m_settings;
    CurlList m_requestHeaders;
    CurlList m_hopHeaders;       // this hop's header lines when the private part goes with it
    std::string m_hopCookie;     // this hop's Cookie value, kept alive while libcurl uses it
    std::string m_firstOrigin;   // credentials go only to this scheme, host and port
    int m_hops = 0;
    bool m_triedFreshConnection = false;

    // State of the current hop.
    CurlUrlHandle m_url;
    CurlUrlHandle m_nextUrl;     // set when the answer is a redirect this exchange follows
    bool m_attached = false;
    Clock::time_point m_headersDeadline;
    Clock::time_point m_hopStarted;   // when this hop's transfer was started
    bool m_headersClockFromConnect = false;  // the deadline already runs from the connection
    HeaderBlock m_block;
    size_t m_headerBytes = 0;    // of this hop, interim answers included
    bool m_blockComplete = false;
    bool m_finalHeaders = false;
    bool m_sawBody = false;
    bool m_bodyWanted = false;
    bool m_paused = false;
    bool m_draining = false;     // body bytes are dropped, only counted
    std::uint64_t m_drainedBytes = 0;
    bool m_freshConnection = false;  // this hop opens a new connection whatever is kept
    bool m_done = false;
    CURLcode m_result = CURLE_OK;
    bool m_deadlinePassed = false;
    bool m_headerLimitHit = false;
    std::array<char, CURL_ERROR_SIZE> m_errorText{};

    // Body bytes taken from libcurl and not yet read.
    std::string m_pending;
    size_t m_pendingRead = 0;
    std::uint64_t m_bodyBytesTaken = 0;
    std::uint64_t m_heldBytes = 0;
};

}  // namespace zarvel
