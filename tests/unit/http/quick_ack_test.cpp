// Label: threaded
// The HTTP client's sockets acknowledge at once after every answer, on a kept-open connection
// too, where the kernel would otherwise hold the acknowledgement back (and a server that
// writes its body behind the headers would wait for it).

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <array>
#include <optional>
#include <string>

#include "http/connection_pool.h"
#include "http/http_exchange.h"
#include "support/http_test_server.h"

namespace zarvel {
namespace {

using testing::HttpTestConnection;
using testing::HttpTestServer;

#ifdef TCP_QUICKACK

struct AnswerSeen {
    curl_socket_t socket = CURL_SOCKET_BAD;
    long newConnections = -1;
    int quickAck = -1;
};

// One GET on the pooled handles, its body read to the end; the socket's state is taken while
// the finished transfer still names its connection.
AnswerSeen Fetch(ConnectionPool& pool, PooledHandles& handles, const std::string& url)
{
    ExchangeSettings settings;
    settings.pool = &pool;
    HttpExchange exchange(handles.multi.get(), handles.easy.get(), settings);
    CurlUrlHandle request(curl_url());
    AnswerSeen seen;
    if (!exchange.SetAcceptHeader() || !request ||
        curl_url_set(request.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK || !exchange.Send(std::move(request)))
        return seen;
    std::array<char, 256> buffer{};
    for (std::optional<size_t> count; (count = exchange.Read(buffer.data(), buffer.size())) && *count > 0;) {
    }
    (void)curl_easy_getinfo(handles.easy.get(), CURLINFO_ACTIVESOCKET, &seen.socket);
    (void)curl_easy_getinfo(handles.easy.get(), CURLINFO_NUM_CONNECTS, &seen.newConnections);
    int value = 0;
    socklen_t length = sizeof value;
    if (seen.socket != CURL_SOCKET_BAD && getsockopt(seen.socket, IPPROTO_TCP, TCP_QUICKACK, &value, &length) == 0)
        seen.quickAck = value;
    return seen;
}

// The server keeps the connection open for two answers, then closes it: the client's requests
// after the first reuse its connection, and the fourth opens a new one.
TEST(QuickAck, EveryAnswerLeavesTheSocketAcknowledgingAtOnce)
{
    HttpTestServer server;
    server.SetHandler([](HttpTestConnection& connection) {
        for (int nth = 1;; ++nth) {
            const bool last = nth == 3;
            // One write: headers and body arrive together, and nothing holds the
            // acknowledgement but the client's kernel.
            if (!connection.Send(std::string("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n") +
                                 (last ? "Connection: close\r\n" : "") + "\r\nfine") ||
                last || !connection.NextRequest())
                return;
        }
    });
    ConnectionPool pool(1);
    std::optional<PooledHandles> handles = pool.Take(ConnectionPool::ServerKey("http", "127.0.0.1", server.Port(), ""));
    ASSERT_TRUE(handles);

    struct Case {
        const char* what;
        long newConnections;
        bool closedBehind;  // the connection is gone after the answer, and with it its socket
    };
    const std::array<Case, 5> cases{{{"first request, new connection", 1, false},
                                     {"second, kept-open connection", 0, false},
                                     {"third, the server closes behind it", 0, true},
                                     {"fourth, a new connection", 1, false},
                                     {"fifth, kept open again", 0, false}}};
    curl_socket_t previous = CURL_SOCKET_BAD;
    for (const Case& expected : cases) {
        SCOPED_TRACE(expected.what);
        const AnswerSeen seen = Fetch(pool, *handles, server.Url("/page"));
        EXPECT_EQ(seen.newConnections, expected.newConnections);
        if (expected.closedBehind) {
            EXPECT_EQ(seen.socket, CURL_SOCKET_BAD);
            continue;
        }
        ASSERT_NE(seen.socket, CURL_SOCKET_BAD);
        if (expected.newConnections == 0) {
            EXPECT_EQ(seen.socket, previous);
        }
        EXPECT_EQ(seen.quickAck, 1);
        previous = seen.socket;
    }
    EXPECT_EQ(server.ConnectionCount(), 2u);
}

#endif

}  // namespace
}  // namespace zarvel
