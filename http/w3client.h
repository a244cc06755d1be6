#pragma once
// W3Client: a small synchronous HTTP client. One client holds at most one connection and
// one request at a time; it belongs to the thread that uses it.
//
// States: Idle (nothing open) -> Connect -> Connected -> Request -> Requested. A failed
// Request returns to Connected, a failed ReadBody closes the request (Connected), and
// CloseHandles returns to Idle from any state. After CloseHandles the client may connect again.
//
// Connecting does no network work: it chooses the service, checks the host and prepares the
// handles. The request opens the connection, sends the GET and returns as soon as the status
// line and headers of the answer are in; the body is read only by ReadBody, on demand.
//
// Failures are results (false, 404, nothing, 0); no exception leaves an operation. Each
// failure is handed to ReportFailure, which is silent unless a subclass overrides it.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "http/connection_pool.h"
#include "http/curl_handles.h"
#include "http/http_exchange.h"
#include "platform/cancel_flag.h"

namespace zarvel {

enum class ServiceKind : std::int32_t { FTP = 0, HTTP = 1, HTTPS = 2 };

// Request flag: hand a redirect answer back instead of following it.
inline constexpr std::uint32_t INTERNET_FLAG_NO_AUTO_REDIRECT = 0x00200000;

// Header query levels understood by QueryHeader.
inline constexpr int HTTP_QUERY_CONTENT_TYPE = 1;
inline constexpr int HTTP_QUERY_CONTENT_LENGTH = 5;
inline constexpr int HTTP_QUERY_STATUS_CODE = 19;
inline constexpr int HTTP_QUERY_STATUS_TEXT = 20;
inline constexpr int HTTP_QUERY_RAW_HEADERS_CRLF = 22;
inline constexpr int HTTP_QUERY_CONTENT_ENCODING = 29;
inline constexpr int HTTP_QUERY_LOCATION = 33;

// What a failed operation hands to ReportFailure.
struct W3FailureReport {
    std::string_view host;
    int port = 0;
    std::optional<ServiceKind> service;      // none when the scheme named no service
    std::optional<std::string_view> path;    // none for connect failures
    std::string_view text;                   // "connect failed...", "request failed...", ...
};

class W3Client {
public:
    // `cancel`, when given, ends a blocking call at once when raised; it must outlive the client.
    explicit W3Client(const CancelFlag* cancel = nullptr) noexcept;
    virtual ~W3Client();
    W3Client(const W3Client&) = delete;
    W3Client& operator=(const W3Client&) = delete;

    // Splits the URL and connects to its server: schemes beginning with "https", "http" or
    // "ftp" (ASCII case ignored) choose the service; any other scheme fails. A handed user or
    // password wins over the one written in the URL.
    [[nodiscard]] bool Connect(std::string_view url, std::optional<std::string_view> user,
                               std::optional<std::string_view> password, std::string_view agent);
    // Port 0 means the service's default port; the port travels as 16 bits.
    [[nodiscard]] virtual bool ConnectServer(std::string_view host, int port, std::optional<std::string_view> user,
                                             std::optional<std::string_view> password, ServiceKind service,
                                             std::string_view agent);

    // Sends "GET path HTTP/1.0" and waits for the answer's headers. With flags 0 redirects are
    // followed; with INTERNET_FLAG_NO_AUTO_REDIRECT the redirect answer itself comes back.
    [[nodiscard]] bool Request(std::string_view path, std::optional<std::string_view> referrer,
                               std::uint32_t flags);

    // The answer's status code; 404 when it cannot be read.
    [[nodiscard]] int QueryStatusCode();
    // Value of the header named by the level (see the HTTP_QUERY_ constants), or nothing when
    // the answer has no such header, its value holds 1024 bytes or more, or no request is open.
    [[nodiscard]] std::optional<std::string> QueryHeader(int level);
    // Copies the status line and header lines of the final answer, each ending in CR LF, into
    // `buffer` and returns their length; `size` is the usable size on entry and the length
    // written on exit. When they do not fit (or no request is open) the result is 0, the buffer
    // is untouched and `size` says how many bytes would be needed. No zero byte is written.
    [[nodiscard]] size_t QueryRawHeaders(char* buffer, size_t& size);
    // Reads up to `wanted` body bytes; 0 at the end of the body or on failure.
    [[nodiscard]] size_t ReadBody(char* buffer, size_t wanted);
    // The open request's body is read by this time point at the latest, however steadily it
    // trickles in; a read after it fails as a stalled body does.
    void EndBodyBy(std::chrono::steady_clock::time_point deadline) noexcept;
    // Closes the request, the connection and the session, in that order.
    void CloseHandles() noexcept;
    // Requests sent from now on end by this time point, whatever their own limits say (every
    // redirect they follow and the reading of their body included); nothing lifts it.
    void SetDeadline(std::optional<std::chrono::steady_clock::time_point> deadline) noexcept { m_deadline = deadline; }

    // The user's additions to every request sent from now on (none: the plain request). They
    // outlive the client as long as anyone holds them; the client never changes them.
    void SetRequestOptions(std::shared_ptr<const RequestOptions> options) noexcept { m_requestOptions = std::move(options); }
    // Connections from now on come from this pool (none: one connection of the client's own,
    // HTTP/1.0). With a pool the GET goes as HTTP/1.1 (HTTP/2 where a TLS server offers it),
    // and closing gives the connection back when its answer was read to its end (a small rest
    // is read here). The pool must outlive the client.
    void SetConnectionPool(ConnectionPool* pool) noexcept { m_pool = pool; }
    [[nodiscard]] bool IsConnected() const noexcept { return m_easy != nullptr; }
    [[nodiscard]] bool HasRequest() const noexcept { return m_request != nullptr; }
    [[nodiscard]] const std::string& Host() const noexcept { return m_host; }
    [[nodiscard]] int Port() const noexcept { return m_port; }
    [[nodiscard]] ServiceKind Service() const noexcept { return m_service; }
    [[nodiscard]] const std::string& User() const noexcept { return m_user; }
    [[nodiscard]] const std::string& Password() const noexcept { return m_password; }
    [[nodiscard]] const std::string& Path() const noexcept { return m_path; }
    // Why the last Request found no answer; kind None when it found one.
    [[nodiscard]] const TransferFailureReport& LastTransferFailure() const noexcept { return m_lastFailure; }
    // Body bytes of the open request that the network layer has taken in, read or not.
    [[nodiscard]] std::uint64_t ReceivedBodyBytes() const noexcept;

    // For tests only: trust this PEM certificate (or bundle) instead of the system's store,
    // and use these time limits; an empty text and nothing restore the defaults. Clients
    // read both when a request starts.
    static void SetTestTrustedCaPem(std::string pem);
    static void SetTestTimeLimits(std::optional<W3TimeLimits> limits);

protected:
    // Opens and sends the GET on the open connection. Returns true, or throws the failure's text
    // as W3Failure; Request turns that into its result.
    virtual bool SendGet(std::string_view path, std::optional<std::string_view> referrer, std::uint32_t flags);
    // The report hook. This client reports nowhere.
    virtual void ReportFailure(const W3FailureReport& report) noexcept;

    struct W3Failure {
        const char* text;
    };

private:
    void CloseRequest() noexcept;
    void CloseConnection() noexcept;
    // The pool's handles for the connection's server, in place of handles of the client's own.
    [[nodiscard]] bool TakePooledHandles(ServiceKind service);

    const CancelFlag* m_cancel;
    ConnectionPool* m_pool = nullptr;
    std::string m_poolServer;  // the pool's key of the connection's server
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
    std::shared_ptr<const RequestOptions> m_requestOptions;

    // The three handles: session (multi), connection (easy) and the open request.
    CurlMultiHandle m_multi;
    CurlEasyHandle m_easy;
    std::unique_ptr<HttpExchange> m_request;

    // What the open connection uses.
    std::string m_connectionHost;
    std::uint16_t m_connectionPort = 0;
    std::optional<std::string> m_connectionUser;
    std::optional<std::string> m_connectionPassword;
    std::string m_agent;

    std::string m_host;
    std::string m_user;
    std::string m_password;
    std::string m_path;
    int m_port = 0;
    ServiceKind m_service = ServiceKind::HTTP;
    TransferFailureReport m_lastFailure;
};

}  // namespace zarvel
