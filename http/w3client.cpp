/*
 * Runs one GET at a time over a pair of libcurl handles, either the client's own or taken from a
 * pool. Connect splits a URL and hands the parts to ConnectServer, which checks the host and
 * prepares the handles; Request then has SendGet start an exchange on them, and the queries and
 * ReadBody draw on that exchange. Inner steps throw W3Failure or return false, which Connect,
 * Request and ReadBody turn into a plain result and a call of ReportFailure. The exchange is
 * handed the handles without owning them, so it is closed before they are released or given back.
 * The test settings are shared by all clients behind a mutex.
 */
#include "http/w3client.h"

#include <cstring>
#include <mutex>

#include "net/host_name.h"
#include "net/url_text.h"
#include "http/request_url.h"
#include "platform/text.h"

namespace zarvel {

namespace {

// These texts are literals with static lifetime, so W3Failure can carry a bare pointer and a
// report can view the text after the exception is gone.
constexpr const char* kOpenInternetFailed = "open internet failed...";
constexpr const char* kConnectFailed = "connect failed...";
constexpr const char* kHandleNotOpened = "handle not opened...";
constexpr const char* kRequestFailed = "request failed...";
constexpr const char* kAdditionalHeaderFailed = "additional header failed...";
constexpr const char* kQueryStatusCodeFailed = "query status code failed...";
constexpr const char* kQueryHeaderFailed = "query Respose Head failed...";
constexpr const char* kConnectionFailed = "connection failed...";
constexpr const char* kResponseFailed = "response failed...";
constexpr const char* kUnknownException = "unknown exception...";

// Header values of 1024 bytes or more are refused, as the query buffer holds 1023 and a zero.
constexpr size_t kHeaderValueLimit = 1024;

// HTTP and any value outside the enum end at 80, so the result is never 0; ConnectServer relies on
// that when it replaces a zero port.
int DefaultPort(ServiceKind service) noexcept
{
    switch (service) {
    case ServiceKind::FTP:
        return 21;
    case ServiceKind::HTTPS:
        return 443;
    case ServiceKind::HTTP:
        break;
    }
    return 80;
}

// The test is by prefix, so "https" must come before "http": the other way round, every HTTPS
// address would be taken for plain HTTP.
std::optional<ServiceKind> ServiceOfScheme(std::string_view scheme) noexcept
{
    if (StartsWithIgnoreAsciiCase(scheme, "https"))
        return ServiceKind::HTTPS;
    if (StartsWithIgnoreAsciiCase(scheme, "http"))
        return ServiceKind::HTTP;
    if (StartsWithIgnoreAsciiCase(scheme, "ftp"))
        return ServiceKind::FTP;
    return std::nullopt;
}

// Makes an owned copy, as the view may end with the call, and keeps "not given" apart from an
// empty text.
std::optional<std::string> ToOptionalString(std::optional<std::string_view> text)
{
    return text ? std::optional<std::string>(std::string(*text)) : std::nullopt;
}

// The test-only settings, read by every client when a request starts.
struct TestSettings {
    std::mutex mutex;
    std::string trustedCaPem;
    std::optional<W3TimeLimits> limits;
};

// A local static is built on first use, once even when several threads arrive together; its fields
// are then guarded by its mutex.
TestSettings& Settings()
{
    static TestSettings settings;
    return settings;
}

}  // namespace

W3Client::W3Client(const CancelFlag* cancel) noexcept : m_cancel(cancel) {}

// Plain member destruction would close a pooled connection; going through CloseHandles gives it
// back when it can be reused.
W3Client::~W3Client()
{
    // Whatever the owner left open is closed here, so no handle outlives its client.
    CloseHandles();
}

void W3Client::SetTestTrustedCaPem(std::string pem)
{
    TestSettings& settings = Settings();
    const std::lock_guard lock(settings.mutex);
    settings.trustedCaPem = std::move(pem);
}

void W3Client::SetTestTimeLimits(std::optional<W3TimeLimits> limits)
{
    TestSettings& settings = Settings();
    const std::lock_guard lock(settings.mutex);
    settings.limits = limits;
}

bool W3Client::Connect(std::string_view url, std::optional<std::string_view> user,
                       std::optional<std::string_view> password, std::string_view agent)
{
    // Declared outside the try so that the catch can still report the host and port when a later
    // step throws.
    std::string host;
    int port = 0;
    try {
        const UrlParts parts = CrackUrl(url);
        host = parts.host;
        port = parts.port;
        const std::optional<ServiceKind> service = ServiceOfScheme(parts.scheme);
        if (!service) {
            CloseHandles();
            ReportFailure({host, port, std::nullopt, std::nullopt, kConnectFailed});
            return false;
        }
        m_path = parts.path;
        // An empty user or password in the URL counts as none, while a handed one wins even when
        // it is empty. The views point into `parts`, which lives until ConnectServer returns.
        if (!user && !parts.user.empty())
            user = parts.user;
        if (!password && !parts.password.empty())
            password = parts.password;
        return ConnectServer(parts.host, parts.port, user, password, *service, agent);
    } catch (...) {
        CloseHandles();
        ReportFailure({host, port, std::nullopt, std::nullopt, kUnknownException});
        return false;
    }
}

bool W3Client::ConnectServer(std::string_view host, int port, std::optional<std::string_view> user,
                             std::optional<std::string_view> password, ServiceKind service, std::string_view agent)
{
    try {
        // A client that is still connected starts afresh; nothing of the old connection stays open.
        CloseHandles();
        if (!EnsureCurlReady())
            throw W3Failure{kOpenInternetFailed};
        // An FTP connection takes no request, so it is never one of the pool's.
        const bool pooled = m_pool != nullptr && service != ServiceKind::FTP;
        if (!pooled) {
            m_multi.reset(curl_multi_init());
            if (!m_multi)
                throw W3Failure{kOpenInternetFailed};
        }

        const int defaultPort = DefaultPort(service);
        // The cast keeps the low 16 bits: 65616 becomes 80, and 65536 becomes 0, which the next
        // check turns into the default port, 443 for HTTPS.
        auto wirePort = static_cast<std::uint16_t>(port == 0 ? defaultPort : port);
        if (wirePort == 0)
            wirePort = static_cast<std::uint16_t>(defaultPort);
        // An international name travels in its ASCII form, converted here rather than by
        // libcurl, whose conversion depends on the process locale.
        const std::optional<std::string> asciiHost = HostToAscii(host);
        if (!asciiHost || !IsUsableHost(*asciiHost))
            throw W3Failure{kConnectFailed};
        // Set before TakePooledHandles, which builds the pool's key from these two members.
        m_connectionHost = *asciiHost;
        m_connectionPort = wirePort;
        if (pooled) {
            if (!TakePooledHandles(service))
                throw W3Failure{kOpenInternetFailed};
        } else {
            m_easy.reset(curl_easy_init());
        }
        if (!m_easy)
            throw W3Failure{kConnectFailed};

        m_connectionUser = ToOptionalString(user);
        m_connectionPassword = ToOptionalString(password);
        m_agent = agent;

        // These come after the checks, so a refused host or missing handle leaves Host, Port and
        // Service as they were. Port keeps the number as handed, not its 16-bit form.
        m_host = host;
        m_port = port != 0 ? port : defaultPort;
        m_service = service;
        if (user)
            m_user = *user;
        if (password)
            m_password = *password;
        return true;
    } catch (const W3Failure& failure) {
        CloseHandles();
        ReportFailure({host, port, service, std::nullopt, failure.text});
    } catch (...) {
        CloseHandles();
        ReportFailure({host, port, service, std::nullopt, kUnknownException});
    }
    return false;
}

bool W3Client::Request(std::string_view path, std::optional<std::string_view> referrer, std::uint32_t flags)
{
    const char* text = kUnknownException;
    try {
        if (SendGet(path, referrer, flags)) {
            // Only a request that got its answer changes the path; a failed one is reported with
            // its own path while Path keeps the earlier one.
            m_path = path;
            return true;
        }
        text = kRequestFailed;
    } catch (const W3Failure& failure) {
        text = failure.text;
    } catch (...) {
        text = kUnknownException;
    }
    CloseRequest();
    ReportFailure({m_host, m_port, m_service, path, text});
    return false;
}

bool W3Client::SendGet(std::string_view path, std::optional<std::string_view> referrer, std::uint32_t flags)
{
    // Cleared first, so a failure before anything is sent, such as a bad URL, does not show the
    // reason of an earlier request.
    m_lastFailure = {};
    if (!m_multi || !m_easy)
        throw W3Failure{kHandleNotOpened};
    // The earlier exchange must be gone before a new one is built on the same handles.
    CloseRequest();
    // A connection to an FTP server takes no HTTP request.
    if (m_service == ServiceKind::FTP)
        throw W3Failure{kRequestFailed};
    CurlUrlHandle url = MakeRequestUrl(m_service == ServiceKind::HTTPS ? Secure::Yes : Secure::No,
                                       m_connectionHost, m_connectionPort, path);
    if (!url)
        throw W3Failure{kRequestFailed};

    ExchangeSettings settings;
    settings.agent = m_agent;
    settings.user = m_connectionUser;
    settings.password = m_connectionPassword;
    settings.referrer = ToOptionalString(referrer);
    // Only this bit is looked at; other flags have no effect here.
    settings.followRedirects = (flags & INTERNET_FLAG_NO_AUTO_REDIRECT) == 0;
    settings.cancel = m_cancel;
    settings.deadline = m_deadline;
    settings.request = m_requestOptions;
    // A filled m_poolServer marks handles that came from the pool. A pool set after connecting
    // therefore does not change how the current connection is used.
    settings.pool = m_pool != nullptr && !m_poolServer.empty() ? m_pool : nullptr;
    {
        TestSettings& test = Settings();
        // Held only while the settings are read, not during the transfer, so a slow request does
        // not block other clients.
        const std::lock_guard lock(test.mutex);
        settings.trustedCaPem = test.trustedCaPem;
        if (test.limits)
            settings.limits = *test.limits;
    }
    m_request = std::make_unique<HttpExchange>(m_multi.get(), m_easy.get(), std::move(settings));
    if (!m_request->SetAcceptHeader())
        throw W3Failure{kAdditionalHeaderFailed};
    if (!m_request->Send(std::move(url))) {
        // Copied now, because Request destroys the exchange as soon as it catches the throw.
        m_lastFailure = m_request->Failure();
        throw W3Failure{kRequestFailed};
    }
    return true;
}

// A real 404 and an unreadable status look the same to the caller; only the second calls
// ReportFailure.
int W3Client::QueryStatusCode()
{
    if (m_request) {
        if (const std::optional<int> code = m_request->Headers().StatusCode())
            return *code;
    }
    ReportFailure({m_host, m_port, m_service, m_path, kQueryStatusCodeFailed});
    return 404;
}

// An unknown level, a missing field and a refused value all end as nothing, with one report.
std::optional<std::string> W3Client::QueryHeader(int level)
{
    std::optional<std::string> value;
    try {
        if (m_request) {
            const HeaderBlock& headers = m_request->Headers();
            switch (level) {
            case HTTP_QUERY_CONTENT_TYPE:
                value = headers.Field("Content-Type");
                break;
            case HTTP_QUERY_CONTENT_LENGTH:
                value = headers.Field("Content-Length");
                break;
            case HTTP_QUERY_STATUS_CODE:
                if (const std::optional<int> code = headers.StatusCode())
                    value = std::to_string(*code);
                break;
            case HTTP_QUERY_STATUS_TEXT:
                value = headers.StatusText();
                break;
            case HTTP_QUERY_RAW_HEADERS_CRLF:
                if (!headers.Empty())
                    value = headers.Raw();
                break;
            case HTTP_QUERY_CONTENT_ENCODING:
                value = headers.Field("Content-Encoding");
                break;
            case HTTP_QUERY_LOCATION:
                value = headers.Field("Location");
                break;
            default:
                break;
            }
        }
        // A value of 1023 bytes passes and one of 1024 does not. The limit also covers the raw
        // header block, for which QueryRawHeaders has no such limit.
        if (value && value->size() >= kHeaderValueLimit)
            value.reset();
    } catch (...) {
        value.reset();
    }
    if (!value)
        ReportFailure({m_host, m_port, m_service, m_path, kQueryHeaderFailed});
    return value;
}

size_t W3Client::QueryRawHeaders(char* buffer, size_t& size)
{
    if (!m_request || buffer == nullptr)
        return 0;
    const std::string& raw = m_request->Headers().Raw();
    if (raw.empty())
        return 0;
    // With 300 bytes of headers and a `size` of 100, `size` becomes 300 and the result is 0; a
    // second call with room for 300 copies them.
    if (raw.size() > size) {
        size = raw.size();
        return 0;
    }
    std::memcpy(buffer, raw.data(), raw.size());
    size = raw.size();
    return raw.size();
}

// Both the end of the body and a failure give 0. A failure also closes the request, so HasRequest
// tells them apart: it stays true after a normal end.
size_t W3Client::ReadBody(char* buffer, size_t wanted)
{
    const char* text = kUnknownException;
    try {
        if (!m_request)
            throw W3Failure{kConnectionFailed};
        if (const std::optional<size_t> count = m_request->Read(buffer, wanted))
            return *count;
        text = kResponseFailed;
    } catch (const W3Failure& failure) {
        text = failure.text;
    } catch (...) {
        text = kUnknownException;
    }
    CloseRequest();
    ReportFailure({m_host, m_port, m_service, m_path, text});
    return 0;
}

// Applies to the open exchange alone; without one the call does nothing, and later requests take
// their limit from SetDeadline.
void W3Client::EndBodyBy(std::chrono::steady_clock::time_point deadline) noexcept
{
    if (m_request)
        m_request->EndReadingBy(deadline);
}

// A repeated call finds nothing left to release, so the destructor may follow an explicit close.
void W3Client::CloseHandles() noexcept
{
    if (m_pool != nullptr && !m_poolServer.empty() && m_multi && m_easy) {
        // Only a connection whose answer was read to its end serves another request.
        const bool reusable = !m_request || m_request->EndForReuse(kMostDrainedBytes, kMostDrainTime);
        CloseRequest();
        if (reusable) {
            try {
                // The move empties both members, so the resets below close nothing that the pool
                // now holds.
                m_pool->GiveBack(m_poolServer, PooledHandles{std::move(m_multi), std::move(m_easy), false});
            } catch (...) {
                // Not kept: the handles below close the connection.
            }
        }
    }
    m_poolServer.clear();
    CloseRequest();
    CloseConnection();
    m_multi.reset();
}

// The proxy is part of the key's input, so the pool is asked for a connection by its route as well
// as its server. FTP never gets here, which is why anything but HTTPS is "http".
bool W3Client::TakePooledHandles(ServiceKind service)
{
    const std::string proxy = m_requestOptions && m_requestOptions->proxy ? *m_requestOptions->proxy : std::string();
    std::string server = ConnectionPool::ServerKey(service == ServiceKind::HTTPS ? "https" : "http",
                                                   m_connectionHost, m_connectionPort, proxy);
    std::optional<PooledHandles> handles = m_pool->Take(server);
    if (!handles)
        return false;
    m_multi = std::move(handles->multi);
    m_easy = std::move(handles->easy);
    // Set only once handles were taken, as CloseHandles reads a filled key as a sign that they
    // belong to the pool.
    m_poolServer = std::move(server);
    return true;
}

void W3Client::CloseRequest() noexcept
{
    m_request.reset();
}

void W3Client::CloseConnection() noexcept
{
    m_easy.reset();
}

// Falls to 0 once the request is closed, a failed ReadBody included, so a caller that needs the
// count must ask before that.
std::uint64_t W3Client::ReceivedBodyBytes() const noexcept
{
    return m_request ? m_request->BodyBytesTaken() : 0;
}

// The report holds views that may end with the failing call, so an override that keeps a text must
// copy it. It must also be noexcept, as it is called from catch blocks.
void W3Client::ReportFailure(const W3FailureReport&) noexcept {}

}  // namespace zarvel
