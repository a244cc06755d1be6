#pragma once
// A scripted HTTP (or HTTPS) server for tests, in-process on 127.0.0.1 with an ephemeral
// port. Each connection runs on a thread of its own: the server reads the request head (up to
// and including the blank line), records the bytes exactly as received, then hands the
// connection to the test's handler, which sends whatever raw bytes it likes. When the handler
// returns, the server closes the connection gracefully. Destroying the server ends every
// connection at once (blocked sends and waits included) and joins all threads.
//
//     HttpTestServer server;
//     server.SetAnswer("HTTP/1.0 302 Found\r\nLocation: /x\r\n\r\n");
//     ... probe server.Url("/a/b.html") ...
//     EXPECT_EQ(server.Requests().at(0).Target(), "/a/b.html");

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/tls_test_cert.h"

namespace zarvel::testing {

// The request head a connection brought, exactly as received.
struct HttpTestRequest {
    std::string bytes;  // up to and including the blank line; all bytes when the head never ended
    size_t connection = 0;  // which connection brought it: 1 for the first the server accepted

    [[nodiscard]] std::string_view RequestLine() const;  // without its line end
    [[nodiscard]] std::string Method() const;            // "GET"
    [[nodiscard]] std::string Target() const;            // "/a/b?x=1"
    [[nodiscard]] std::string Version() const;           // "HTTP/1.0"
    // Values of every header line with this name (ASCII case ignored), in order, blanks trimmed.
    [[nodiscard]] std::vector<std::string> HeaderValues(std::string_view name) const;
    // The first such value, or nothing.
    [[nodiscard]] std::optional<std::string> Header(std::string_view name) const;
};

class HttpTestConnection {
public:
    [[nodiscard]] const HttpTestRequest& Request() const noexcept { return m_request; }

    // Sends every byte; false once the client has gone away or the server is stopping.
    bool Send(std::string_view bytes);
    // Sends the bytes as separate writes of 1 to `maxPiece` bytes (lengths drawn from `seed`),
    // so that the client receives them in small pieces.
    bool SendInPieces(std::string_view bytes, std::uint32_t seed, size_t maxPiece = 7);
    // Sends `piece` again and again until the client goes away or the server stops: an endless body.
    void SendForever(std::string_view piece);
    // Blocks until the client closes the connection (or the server stops), reading and
    // dropping whatever the client sends.
    void WaitForClientToClose();
    // Keep-alive: waits for the next request head on this connection, records it and makes it
    // Request(). False when the client closed the connection (or the server stops) instead.
    bool NextRequest();

    [[nodiscard]] std::uint64_t BytesSent() const noexcept { return m_bytesSent; }

    // Used by the server.
    class Channel;
    HttpTestConnection(Channel& channel, HttpTestRequest request,
                       std::function<void(const HttpTestRequest&)> record = {});

private:
    Channel& m_channel;
    HttpTestRequest m_request;
    std::function<void(const HttpTestRequest&)> m_record;
    std::uint64_t m_bytesSent = 0;
};

using HttpTestHandler = std::function<void(HttpTestConnection&)>;

class HttpTestServer {
public:
    HttpTestServer();                                         // HTTP
    explicit HttpTestServer(const TlsTestCertificates& tls);  // HTTPS with the server certificate
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    // The handler for connections whose request arrives after this call.
    void SetHandler(HttpTestHandler handler);
    // Every request gets these bytes, then the connection closes. (The default answer is
    // "HTTP/1.0 200 OK" with an empty body.)
    void SetAnswer(std::string rawAnswer);
    // The answer for each request target; any other target gets `otherwise`.
    void SetAnswers(std::map<std::string, std::string> byTarget,
                    std::string otherwise = "HTTP/1.0 404 Not Found\r\n\r\n");

    [[nodiscard]] std::uint16_t Port() const noexcept { return m_port; }
    // "http://127.0.0.1:PORT" (or https) followed by `pathAndQuery`.
    [[nodiscard]] std::string Url(std::string_view pathAndQuery = "/") const;

    // Request heads in the order they arrived. A head is recorded before the handler runs, so
    // it is there by the time the client sees any answer.
    [[nodiscard]] std::vector<HttpTestRequest> Requests() const;
    [[nodiscard]] size_t ConnectionCount() const;
    // Bytes sent by connections that have ended.
    [[nodiscard]] std::uint64_t BytesSent() const;
    // Blocks until every accepted connection has ended.
    void WaitUntilIdle() const;

private:
    struct Worker;
    struct TlsContext;

    void Start();
    void AcceptLoop();
    void Serve(int socket, size_t ordinal);
    void ReapFinishedWorkers();

    std::unique_ptr<TlsContext> m_tls;
    int m_listenSocket = -1;
    std::uint16_t m_port = 0;
    std::thread m_acceptThread;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_idle;
    bool m_stopping = false;
    HttpTestHandler m_handler;
    std::vector<int> m_openSockets;
    std::vector<std::unique_ptr<Worker>> m_workers;
    std::vector<HttpTestRequest> m_requests;
    size_t m_connectionCount = 0;
    size_t m_activeConnections = 0;
    std::uint64_t m_bytesSent = 0;
};

}  // namespace zarvel::testing
