/*
 * Runs a small HTTP or HTTPS server on a loopback port, with one accept thread and one worker
 * thread for each connection. A worker reads the first request head, records it, copies the
 * current handler and runs it without the lock; the handler sends raw bytes and may ask for
 * further requests on the same connection. m_mutex guards the handler, the records, the counters
 * and the lists of sockets and workers. The destructor shuts the sockets down to wake blocked
 * threads, then joins them all.
 */
#include "support/http_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <utility>

#include "platform/text.h"

namespace zarvel::testing {

namespace {

// Checked before each read of up to 4096 bytes, so a head can grow to 65535 + 4096 = 69631 bytes.
constexpr size_t kMaxHeadBytes = 64 * 1024;

// Clients in tests reach the fake servers directly, never through a proxy that the
// environment names. This runs before main, while the process has one thread.
[[maybe_unused]] const bool kLoopbackBypassesProxies = [] {
    // Clients differ in which spelling they read, so both are set, replacing values already there.
    for (const char* name : {"no_proxy", "NO_PROXY"})
        setenv(name, "127.0.0.1,localhost,::1", 1);
    return true;
}();

std::string_view TrimBlanks(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The i-th blank-separated word of the request line.
std::string RequestLineWord(std::string_view line, int index)
{
    // For "GET /a HTTP/1.1" and index 1, the first pass ends at 3, the next word starts at 4 and
    // ends at 6: "/a". Two blanks in a row enclose an empty word, and an index past the last word
    // gives an empty string.
    size_t start = 0;
    for (int i = 0;; ++i) {
        const size_t end = std::min(line.find(' ', start), line.size());
        if (i == index)
            return std::string(line.substr(start, end - start));
        if (end == line.size())
            return {};
        start = end + 1;
    }
}

struct SslDeleter {
    void operator()(SSL* ssl) const noexcept { SSL_free(ssl); }
};

}  // namespace

// ---- request ----

std::string_view HttpTestRequest::RequestLine() const
{
    const std::string_view all = bytes;
    // Without a line end both searches give npos and the whole text is the line. The view points
    // into `bytes` and lasts no longer than they do.
    return all.substr(0, std::min(all.find("\r\n"), all.find('\n')));
}

std::string HttpTestRequest::Method() const { return RequestLineWord(RequestLine(), 0); }
std::string HttpTestRequest::Target() const { return RequestLineWord(RequestLine(), 1); }
std::string HttpTestRequest::Version() const { return RequestLineWord(RequestLine(), 2); }

std::vector<std::string> HttpTestRequest::HeaderValues(std::string_view name) const
{
    std::vector<std::string> values;
    std::string_view rest = bytes;
    bool first = true;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (std::exchange(first, false))
            continue;
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos && EqualsIgnoreAsciiCase(line.substr(0, colon), name))
            values.emplace_back(TrimBlanks(line.substr(colon + 1)));
    }
    return values;
}

std::optional<std::string> HttpTestRequest::Header(std::string_view name) const
{
    std::vector<std::string> values = HeaderValues(name);
    if (values.empty())
        return std::nullopt;
    return std::move(values.front());
}

// ---- channel: a plain or TLS byte stream over one accepted socket ----
// It keeps what came behind a request head for the next one (keep-alive).

class HttpTestConnection::Channel {
public:
    // Borrows the socket and the SSL object; Serve() owns both and outlives the channel.
    Channel(int socket, SSL* ssl) : m_socket(socket), m_ssl(ssl) {}

    // Bytes received (> 0), 0 when the peer closed, < 0 on an error.
    long Receive(char* buffer, size_t size)
    {
        if (m_ssl != nullptr) {
            const int count = SSL_read(m_ssl, buffer, static_cast<int>(std::min<size_t>(size, 1 << 20)));
            // A TLS peer that says goodbye properly gives 0; a connection that just breaks off
            // counts as an error, -1.
            return count > 0 ? count : (SSL_get_error(m_ssl, count) == SSL_ERROR_ZERO_RETURN ? 0 : -1);
        }
        for (;;) {
            const ssize_t count = recv(m_socket, buffer, size, 0);
            if (count < 0 && errno == EINTR)
                continue;
            return static_cast<long>(count);
        }
    }

    bool SendAll(std::string_view bytes)
    {
        while (!bytes.empty()) {
            long count = 0;
            if (m_ssl != nullptr) {
                count = SSL_write(m_ssl, bytes.data(), static_cast<int>(std::min<size_t>(bytes.size(), 1 << 20)));
            } else {
                // send() may take part of the bytes, so the loop goes on with the rest.
                // MSG_NOSIGNAL turns a vanished client into a failed call; SSL_write has no such
                // flag and relies on the signal mask set in Serve().
                count = static_cast<long>(send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL));
                if (count < 0 && errno == EINTR)
                    continue;
            }
            if (count <= 0)
                return false;
            bytes.remove_prefix(static_cast<size_t>(count));
        }
        return true;
    }

    // The next request head: up to and including its blank line, or all bytes that came when
    // the stream ended first (`complete` false).
    HttpTestRequest ReadHead(bool& complete)
    {
        HttpTestRequest request;
        // Bytes left from the last read come first and are searched before any receive, so a
        // second request that arrived together with the first is returned without waiting on the
        // socket.
        request.bytes = std::exchange(m_rest, {});
        char buffer[4096];
        complete = false;
        for (;;) {
            size_t end = request.bytes.find("\r\n\r\n");
            size_t endLength = 4;
            if (end == std::string::npos) {
                end = request.bytes.find("\n\n");
                endLength = 2;
            }
            if (end != std::string::npos) {
                // Save the tail before resize() cuts it off. Bodies are not parsed: what follows
                // the blank line becomes the start of the next head.
                m_rest = request.bytes.substr(end + endLength);
                request.bytes.resize(end + endLength);
                complete = true;
                return request;
            }
            if (request.bytes.size() >= kMaxHeadBytes)
                return request;
            const long count = Receive(buffer, sizeof buffer);
            if (count <= 0)
                return request;
            request.bytes.append(buffer, static_cast<size_t>(count));
        }
    }

    // Ends the sending side; the peer reads the end of the stream.
    void FinishSending()
    {
        // The TLS closing message still has to be sent, so it goes before the socket's sending
        // side is shut.
        if (m_ssl != nullptr)
            SSL_shutdown(m_ssl);
        shutdown(m_socket, SHUT_WR);
    }

private:
    int m_socket;
    SSL* m_ssl;
    std::string m_rest;
};

// ---- connection ----

HttpTestConnection::HttpTestConnection(Channel& channel, HttpTestRequest request,
                                       std::function<void(const HttpTestRequest&)> record)
    : m_channel(channel), m_request(std::move(request)), m_record(std::move(record))
{
}

bool HttpTestConnection::NextRequest()
{
    bool complete = false;
    HttpTestRequest request = m_channel.ReadHead(complete);
    // ReadHead() returns a fresh request, so the connection's number is carried over from the one
    // before.
    request.connection = m_request.connection;
    // A head cut short by the end of the stream is recorded too, though the call then returns
    // false and Request() keeps the earlier request.
    if (!request.bytes.empty() && m_record)
        m_record(request);
    if (!complete)
        return false;
    m_request = std::move(request);
    return true;
}

bool HttpTestConnection::Send(std::string_view bytes)
{
    const bool sent = m_channel.SendAll(bytes);
    // A send that fails part-way adds nothing, even if some of its bytes went out.
    if (sent)
        m_bytesSent += bytes.size();
    return sent;
}

bool HttpTestConnection::SendInPieces(std::string_view bytes, std::uint32_t seed, size_t maxPiece)
{
    std::mt19937 random(seed);
    // At least 1, because the distribution needs its lower bound to be no greater than its upper
    // one; a maxPiece of 0 thus sends single bytes.
    std::uniform_int_distribution<size_t> length(1, std::max<size_t>(maxPiece, 1));
    while (!bytes.empty()) {
        const size_t count = std::min(length(random), bytes.size());
        if (!Send(bytes.substr(0, count)))
            return false;
        bytes.remove_prefix(count);
    }
    return true;
}

void HttpTestConnection::SendForever(std::string_view piece)
{
    // An empty piece would succeed without sending, and the loop below would not end. Otherwise it
    // ends when a send fails, because the client has gone or the destructor has shut the socket.
    if (piece.empty())
        return;
    while (Send(piece)) {
    }
}

void HttpTestConnection::WaitForClientToClose()
{
    char buffer[4096];
    while (m_channel.Receive(buffer, sizeof buffer) > 0) {
    }
}

// ---- server ----

struct HttpTestServer::Worker {
    std::thread thread;
    // Set by the thread as its last act and read by ReapFinishedWorkers(); atomic because the
    // thread sets it without the mutex.
    std::atomic<bool> finished{false};
};

struct HttpTestServer::TlsContext {
    struct ContextDeleter {
        void operator()(SSL_CTX* context) const noexcept { SSL_CTX_free(context); }
    };
    std::unique_ptr<SSL_CTX, ContextDeleter> context;
};

namespace {

void RequireTls(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("HttpTestServer TLS set-up: ") + what);
}

}  // namespace

HttpTestServer::HttpTestServer()
{
    Start();
}

HttpTestServer::HttpTestServer(const TlsTestCertificates& tls) : m_tls(std::make_unique<TlsContext>())
{
    m_tls->context.reset(SSL_CTX_new(TLS_server_method()));
    RequireTls(m_tls->context != nullptr, "SSL_CTX_new");
    BIO* certificateBio = BIO_new_mem_buf(tls.serverCertificatePem.data(), static_cast<int>(tls.serverCertificatePem.size()));
    X509* certificate = PEM_read_bio_X509(certificateBio, nullptr, nullptr, nullptr);
    BIO_free(certificateBio);
    BIO* keyBio = BIO_new_mem_buf(tls.serverKeyPem.data(), static_cast<int>(tls.serverKeyPem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    BIO_free(keyBio);
    const bool loaded = certificate != nullptr && key != nullptr &&
                        SSL_CTX_use_certificate(m_tls->context.get(), certificate) == 1 &&
                        SSL_CTX_use_PrivateKey(m_tls->context.get(), key) == 1;
    // The context holds its own references, so these are dropped in either case, before RequireTls
    // can throw. Both calls accept null.
    X509_free(certificate);
    EVP_PKEY_free(key);
    RequireTls(loaded, "certificate or key");
    Start();
}

void HttpTestServer::Start()
{
    // Set before the accept thread starts, so even the first connection finds a handler.
    SetAnswer("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n");
    m_listenSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenSocket < 0)
        throw std::runtime_error("HttpTestServer: socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname() below reads back which one.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (bind(m_listenSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_listenSocket, 128) != 0 ||
        getsockname(m_listenSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The constructor is about to throw, so the destructor will not run to close the socket.
        close(m_listenSocket);
        throw std::runtime_error("HttpTestServer: cannot listen on 127.0.0.1");
    }
    m_port = ntohs(address.sin_port);
    m_acceptThread = std::thread([this] { AcceptLoop(); });
}

HttpTestServer::~HttpTestServer()
{
    {
        const std::lock_guard lock(m_mutex);
        // AcceptLoop() checks this flag under the same lock that adds a socket to the list. A new
        // connection is thus either in the list and shut down here, or it sees the flag and is
        // closed there.
        m_stopping = true;
        // Ends blocked receives and sends of every connection; each thread closes its own socket.
        for (const int socket : m_openSockets)
            shutdown(socket, SHUT_RDWR);
    }
    // Wakes the blocked accept. The descriptor is closed after the join, so its number cannot be
    // reused while the accept thread still works with it.
    shutdown(m_listenSocket, SHUT_RDWR);
    m_acceptThread.join();
    close(m_listenSocket);
    std::vector<std::unique_ptr<Worker>> workers;
    {
        const std::lock_guard lock(m_mutex);
        // With the accept thread gone, no worker can be added. They are joined outside the lock,
        // because each one needs m_mutex to finish Serve().
        workers.swap(m_workers);
    }
    for (auto& worker : workers)
        worker->thread.join();
}

void HttpTestServer::SetHandler(HttpTestHandler handler)
{
    // Serve() copies the handler after reading a connection's first head, so a change reaches
    // connections that have not come that far; running handlers keep their copy.
    const std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

void HttpTestServer::SetAnswer(std::string rawAnswer)
{
    SetHandler([answer = std::move(rawAnswer)](HttpTestConnection& connection) { connection.Send(answer); });
}

void HttpTestServer::SetAnswers(std::map<std::string, std::string> byTarget, std::string otherwise)
{
    SetHandler([byTarget = std::move(byTarget), otherwise = std::move(otherwise)](HttpTestConnection& connection) {
        // The whole target is compared, query included: "/a?x=1" does not match an entry for "/a".
        const auto found = byTarget.find(connection.Request().Target());
        connection.Send(found != byTarget.end() ? found->second : otherwise);
    });
}

std::string HttpTestServer::Url(std::string_view pathAndQuery) const
{
    return (m_tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(m_port) + std::string(pathAndQuery);
}

std::vector<HttpTestRequest> HttpTestServer::Requests() const
{
    const std::lock_guard lock(m_mutex);
    return m_requests;
}

size_t HttpTestServer::ConnectionCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_connectionCount;
}

std::uint64_t HttpTestServer::BytesSent() const
{
    // A connection's bytes are added when it ends, so call WaitUntilIdle() first to get the full
    // sum.
    const std::lock_guard lock(m_mutex);
    return m_bytesSent;
}

void HttpTestServer::WaitUntilIdle() const
{
    std::unique_lock lock(m_mutex);
    // Counts accepted connections. Called before the server has accepted one, it returns at once,
    // so let the client finish its exchange first.
    m_idle.wait(lock, [this] { return m_activeConnections == 0; });
}

void HttpTestServer::ReapFinishedWorkers()
{
    std::vector<std::unique_ptr<Worker>> finished;
    {
        const std::lock_guard lock(m_mutex);
        // Running workers move to the front and finished ones to the back, where they are cut off
        // in one piece. Their threads have already left Serve(), so the joins below are short.
        const auto split = std::stable_partition(m_workers.begin(), m_workers.end(),
                                                 [](const auto& worker) { return !worker->finished.load(); });
        std::move(split, m_workers.end(), std::back_inserter(finished));
        m_workers.erase(split, m_workers.end());
    }
    for (auto& worker : finished)
        worker->thread.join();
}

void HttpTestServer::AcceptLoop()
{
    for (;;) {
        const int socket = accept4(m_listenSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) {
            // A client that gave up before it was accepted is no reason to stop listening.
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;  // The listening socket was shut down: the server is stopping.
        }
        ReapFinishedWorkers();
        const std::lock_guard lock(m_mutex);
        if (m_stopping) {
            close(socket);
            return;
        }
        const int noDelay = 1;
        // Small sends leave at once and are not gathered, which matters to SendInPieces().
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        m_openSockets.push_back(socket);
        ++m_connectionCount;
        ++m_activeConnections;
        auto worker = std::make_unique<Worker>();
        // The worker lives on the heap, so this pointer stays good when m_workers grows or is
        // reordered. The thread may start before push_back, but it cannot finish Serve() while
        // this loop holds m_mutex.
        Worker* raw = worker.get();
        // Copied for the thread, as the count moves on with the next connection. Numbers start at
        // 1.
        const size_t ordinal = m_connectionCount;
        worker->thread = std::thread([this, socket, raw, ordinal] {
            Serve(socket, ordinal);
            raw->finished = true;
        });
        m_workers.push_back(std::move(worker));
    }
}

void HttpTestServer::Serve(int socket, size_t ordinal)
{
    // A client that goes away while a TLS write is under way raises SIGPIPE; blocked on this
    // thread, it only makes the write fail.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

    std::unique_ptr<SSL, SslDeleter> ssl;
    bool ready = true;
    if (m_tls) {
        ssl.reset(SSL_new(m_tls->context.get()));
        // A failed handshake still counts as a connection, but no request is recorded for it.
        ready = ssl && SSL_set_fd(ssl.get(), socket) == 1 && SSL_accept(ssl.get()) == 1;
    }

    std::uint64_t sent = 0;
    if (ready) {
        HttpTestConnection::Channel channel(socket, ssl.get());
        char buffer[4096];
        bool complete = false;
        HttpTestRequest request = channel.ReadHead(complete);
        request.connection = ordinal;
        HttpTestHandler handler;
        {
            const std::lock_guard lock(m_mutex);
            if (!request.bytes.empty())
                m_requests.push_back(request);
            // The copy lets the handler run without m_mutex, which the recording callback below
            // locks for each further request.
            handler = m_handler;
        }
        if (complete && handler) {
            HttpTestConnection connection(channel, std::move(request), [this](const HttpTestRequest& next) {
                const std::lock_guard lock(m_mutex);
                m_requests.push_back(next);
            });
            handler(connection);
            sent = connection.BytesSent();
        }
        // Close gracefully: the client reads the end of the stream, then closes its side.
        channel.FinishSending();
        // Closing a socket with unread data can make TCP reset the connection and lose the end of
        // the answer, so the rest is read and dropped until the client closes or the destructor
        // shuts the socket.
        while (channel.Receive(buffer, sizeof buffer) > 0) {
        }
    }
    ssl.reset();

    const std::lock_guard lock(m_mutex);
    // Removed and closed under one lock: once closed, the number can be given to a new socket, and
    // the destructor must not find the old entry and shut down a stranger.
    m_openSockets.erase(std::find(m_openSockets.begin(), m_openSockets.end(), socket));
    close(socket);
    m_bytesSent += sent;
    --m_activeConnections;
    m_idle.notify_all();
}

}  // namespace zarvel::testing
