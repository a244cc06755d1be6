// Label: threaded
// Connections kept open for a whole-site check: the status probe with a ConnectionPool against
// loopback servers that keep connections open, close them, break them off or send too much.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/connection_pool.h"
#include "http/request_options.h"
#include "http/w3client.h"
#include "net/link_scope.h"
#include "probe/check_url.h"
#include "probe/status_evidence.h"
#include "support/http_test_server.h"
#include "support/program_run.h"
#include "support/scoped_temp_dir.h"
#include "support/tls_test_cert.h"

// Runs status probes through a shared ConnectionPool against loopback servers, then compares the
// codes and redirects that come back with the connections and requests that were counted.
// ServeKeptOpen turns a Replier into a connection handler. SiteAnswer and ExpectedCode hold the
// same path-to-status rule, one for the server and one for the test, so an answer that slips to a
// neighbouring link shows as a wrong code. The TLS tests share the trusted CA set through a static
// W3Client call, which has to be set before probing and emptied afterwards. The HTTP/2 test starts
// the external program nghttpd, which is passed the environment declared here.
extern char** environ;

namespace zarvel {
namespace {

using testing::HttpTestConnection;
using testing::HttpTestRequest;
using testing::HttpTestServer;

// What a server sends for one request, and whether the connection stays open behind it.
struct Reply {
    std::string bytes;
    // True by default, so Reply{bytes} keeps the connection. False only makes the handler return
    // after sending; it adds no header, so a reply that should announce the close must carry
    // "Connection: close" in its own bytes.
    bool keepOpen = true;
};
// `nth` counts the requests of the connection, from 1.
using Replier = std::function<Reply(const HttpTestRequest& request, int nth)>;

// The replier is moved into the handler and lives as long as the server keeps it, so whatever it
// captures by reference must outlive the server. The counter is local to one handler call, so each
// new connection starts again at 1.
void ServeKeptOpen(HttpTestServer& server, Replier replier)
{
    server.SetHandler([replier = std::move(replier)](HttpTestConnection& connection) {
        for (int nth = 1;; ++nth) {
            const Reply reply = replier(connection.Request(), nth);
            // The order matters: the answer is sent first even when the connection is to end, and
            // NextRequest is asked only on a connection that stays open. When it returns false
            // there is nothing more to answer.
            if (!connection.Send(reply.bytes) || !reply.keepOpen || !connection.NextRequest())
                return;
        }
    });
}

// Content-Length is counted from the body, which lets a client find the end of the answer while
// the connection stays open; the body "fine" gives 4. Each line in moreHeaders must bring its own
// line end, because the blank line that closes the headers follows directly.
std::string Answer(int code, std::string_view phrase, std::string_view body, std::string_view moreHeaders = "")
{
    return "HTTP/1.1 " + std::to_string(code) + " " + std::string(phrase) +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + std::string(moreHeaders) + "\r\n" +
           std::string(body);
}

// The site's answers by path: /ok… 200, /moved… 301 to /ok, anything else 404; each with a
// small body.
std::string SiteAnswer(const HttpTestRequest& request, std::string_view moreHeaders = "")
{
    const std::string target = request.Target();
    if (target.starts_with("/ok"))
        return Answer(200, "OK", "<p>here</p>", moreHeaders);
    // The Location is relative while the tests expect server.Url("/ok") back, so these answers
    // also check that the probe resolves it against the link's address.
    if (target.starts_with("/moved"))
        return Answer(301, "Moved Permanently", "moved", std::string("Location: /ok\r\n") + std::string(moreHeaders));
    return Answer(404, "Not Found", "<p>not here</p>", moreHeaders);
}

// Must agree with SiteAnswer: a new kind of path has to be added to both.
int ExpectedCode(std::string_view path)
{
    if (path.starts_with("/ok"))
        return 200;
    return path.starts_with("/moved") ? 301 : 404;
}

struct Probed {
    int code = -1;
    std::string redirect;
};

// Each call makes a new CCheckUrl, so a connection shared between two calls comes from the pool
// and not from the checker. A null pool makes the probe work without one.
Probed ProbeWith(ConnectionPool* pool, const std::string& url,
                 std::shared_ptr<const RequestOptions> options = nullptr)
{
    CCheckUrl check;
    check.SetConnectionPool(pool);
    check.SetRequestOptions(std::move(options));
    Probed probed;
    probed.code = check.ProbeStatus(url, probed.redirect);
    return probed;
}

// The kinds take turns and the index makes each path unique: a count of 4 gives /ok0, /gone1,
// /moved2, /ok3. Neighbours expect different codes, so a mixed-up answer cannot pass unnoticed.
std::vector<std::string> MixedPaths(int count)
{
    std::vector<std::string> paths;
    const char* const kinds[] = {"/ok", "/gone", "/moved"};
    for (int i = 0; i < count; ++i)
        paths.push_back(std::string(kinds[i % 3]) + std::to_string(i));
    return paths;
}

TEST(ConnectionPool, LinksOfOneServerShareOneConnection)
{
    HttpTestServer server;
    ServeKeptOpen(server, [](const HttpTestRequest& request, int) { return Reply{SiteAnswer(request)}; });
    ConnectionPool pool(4);
    const std::vector<std::string> paths = MixedPaths(30);
    for (const std::string& path : paths) {
        const Probed probed = ProbeWith(&pool, server.Url(path));
        EXPECT_EQ(probed.code, ExpectedCode(path)) << path;
        EXPECT_EQ(probed.redirect, path.starts_with("/moved") ? server.Url("/ok") : "") << path;
    }
    EXPECT_EQ(server.ConnectionCount(), 1u);
    EXPECT_EQ(pool.ConnectionsOpened(), 1u);
    // Ten of the 30 links are redirects; following them would push the count above 30, so this
    // also shows that the probe only reports the target.
    EXPECT_EQ(pool.Requests(), paths.size());
    for (const HttpTestRequest& request : server.Requests())
        EXPECT_EQ(request.Version(), "HTTP/1.1");

    // Without the pool the probe sends what it always sent, on a connection of its own.
    EXPECT_EQ(ProbeWith(nullptr, server.Url("/ok-alone")).code, 200);
    // The count includes the pool's one connection from above, so 2 means exactly one more was
    // opened.
    EXPECT_EQ(server.ConnectionCount(), 2u);
    EXPECT_EQ(server.Requests().back().RequestLine(), "GET /ok-alone HTTP/1.0");
}

// Servers that do not keep connections open, or break them: every link still gets its own
// answer (never a neighbour's), and a connection is reused only where that is sound.
TEST(ConnectionPool, ServersThatCloseOrBreakConnections)
{
    struct Case {
        const char* name;
        Replier replier;
        std::vector<std::string> paths;
        // With nullopt the count is left unchecked and only the codes and redirects are compared.
        std::optional<size_t> connections;  // how many the server should see
    };
    const std::vector<std::string> mixed = MixedPaths(9);
    // Both bodies are captured by reference in the repliers below, so they are declared ahead of
    // the cases and outlive each server. The big one is 1,048,576 bytes and costs a new connection
    // per link; the 4096-byte one is read through and leaves its connection usable.
    const std::string big(1 << 20, 'x');
    const std::string small(4096, 'x');
    const std::vector<Case> cases = {
        {"says Connection: close each time",
         [](const HttpTestRequest& request, int) { return Reply{SiteAnswer(request, "Connection: close\r\n"), false}; },
         mixed, mixed.size()},
        {"answers HTTP/1.0 without keep-alive",
         [](const HttpTestRequest& request, int) {
             std::string answer = SiteAnswer(request);
             // "HTTP/1.1" is exactly 8 characters, so only the version changes; the rest of the
             // answer, Content-Length included, stays as it was.
             answer.replace(0, 8, "HTTP/1.0");
             return Reply{answer, false};
         },
         mixed, mixed.size()},
        {"closes without a word after each answer",
         [](const HttpTestRequest& request, int) { return Reply{SiteAnswer(request), false}; }, mixed, std::nullopt},
        {"breaks off the headers of a reused connection's answer",
         [](const HttpTestRequest& request, int nth) {
             // Only the second request on a connection is cut short, so a first request on a new
             // connection gets a full answer. The fragment says 200 while /gone2 expects 404, so
             // the right code can only come from asking again.
             if (nth == 2)
                 return Reply{"HTTP/1.1 200 OK\r\nContent-Le", false};
             return Reply{SiteAnswer(request)};
         },
         {"/gone1", "/gone2", "/gone3", "/gone4", "/moved5"}, std::nullopt},
        {"breaks off a reused connection's answer in its body",
         [](const HttpTestRequest& request, int nth) {
             // The status line is complete and correct here, but only 5 of the promised 100 body
             // bytes arrive. The link keeps its 404, and /ok3 behind it must still get its own 200
             // although this connection is finished.
             if (nth == 2)
                 return Reply{"HTTP/1.1 404 Not Found\r\nContent-Length: 100\r\n\r\nshort", false};
             return Reply{SiteAnswer(request)};
         },
         {"/gone1", "/gone2", "/ok3", "/gone4", "/moved5"}, std::nullopt},
        {"sends a stray answer behind the body",
         [](const HttpTestRequest& request, int) {
             // No path of this case expects 200, so if the stray answer were taken for the next
             // link's, that link's code would be wrong.
             return Reply{SiteAnswer(request) + "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"};
         },
         {"/gone1", "/gone2", "/gone3", "/moved4", "/gone5"}, std::nullopt},
        {"sends bodies too long to read to their end",
         [&big](const HttpTestRequest&, int) { return Reply{Answer(404, "Not Found", big)}; },
         {"/gone1", "/gone2", "/gone3"}, 3},
        {"sends small bodies, read to their end",
         [&small](const HttpTestRequest&, int) { return Reply{Answer(404, "Not Found", small)}; },
         {"/gone1", "/gone2", "/gone3"}, 1},
        {"sends small chunked bodies",
         [](const HttpTestRequest&, int) {
             // No Content-Length here: the end of the body is known only from the zero-sized
             // chunk, which has to be read before the connection can serve the next link.
             return Reply{"HTTP/1.1 404 Not Found\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"};
         },
         {"/gone1", "/gone2", "/gone3"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Server and pool are new for each case, so the counts start at zero and no idle
        // connection carries over from the case before.
        HttpTestServer server;
        ServeKeptOpen(server, c.replier);
        ConnectionPool pool(4);
        for (const std::string& path : c.paths) {
            const Probed probed = ProbeWith(&pool, server.Url(path));
            EXPECT_EQ(probed.code, ExpectedCode(path)) << path;
            EXPECT_EQ(probed.redirect, path.starts_with("/moved") ? server.Url("/ok") : "") << path;
        }
        if (c.connections) {
            EXPECT_EQ(server.ConnectionCount(), *c.connections);
        }
    }
}

// The body comes behind the headers in a write of its own, as most servers send it.
TEST(ConnectionPool, BodyThatComesAfterTheHeadersIsReadToItsEnd)
{
    HttpTestServer server;
    server.SetHandler([](HttpTestConnection& connection) {
        do {
            const std::string body = connection.Request().Target() == "/ok" ? "fine" : "not here";
            const std::string head = connection.Request().Target() == "/ok" ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n";
            // Two separate sends let the body arrive after the client has already seen the
            // headers; Content-Length, 4 for "fine" and 8 for "not here", tells it that more is
            // due.
            if (!connection.Send(head + "Content-Type: image/png\r\nContent-Length: " + std::to_string(body.size()) +
                                 "\r\n\r\n") ||
                !connection.Send(body))
                return;
        } while (connection.NextRequest());
    });
    ConnectionPool pool(4);
    for (const char* path : {"/ok", "/gone", "/ok", "/gone"})
        EXPECT_EQ(ProbeWith(&pool, server.Url(path)).code, std::string_view(path) == "/ok" ? 200 : 404) << path;
    // One connection for four probes means each late body was taken off it before the next
    // request; the alternating codes would expose an answer read out of step.
    EXPECT_EQ(server.ConnectionCount(), 1u);
}

TEST(ConnectionPool, PrivatePartStaysInsideItsScopeOnAReusedConnection)
{
    HttpTestServer server;
    ServeKeptOpen(server, [](const HttpTestRequest&, int) { return Reply{Answer(200, "OK", "fine")}; });
    auto options = std::make_shared<RequestOptions>();
    std::string error;
    // The scope is built from the running server's own address, so the server has to exist before
    // the options.
    options->privateScope = *LinkScope::FromPrefixes({server.Url("/private/")}, error);
    options->headers = {"X-Token: secret"};
    // The cookie's path "/" covers the public pages as well, so when it is missing there, the
    // scope is what held it back.
    options->cookies = {NetscapeCookie{"127.0.0.1", false, "/", false, 0, "session", "s3"}};
    options->user = "me";
    options->password = "pw";
    ConnectionPool pool(4);
    // Inside and outside alternate, so the one connection passes from private to public and back;
    // headers left over from the previous request would show in the public ones.
    for (const char* path : {"/private/a", "/public/b", "/private/c", "/public/d"})
        EXPECT_EQ(ProbeWith(&pool, server.Url(path), options).code, 200) << path;

    // Without this the header checks below could pass on separate connections and say nothing
    // about reuse.
    EXPECT_EQ(server.ConnectionCount(), 1u);
    const std::vector<HttpTestRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 4u);
    for (const HttpTestRequest& request : requests) {
        const bool inside = request.Target().starts_with("/private/");
        SCOPED_TRACE(request.Target());
        EXPECT_EQ(request.Header("X-Token").has_value(), inside);
        EXPECT_EQ(request.Header("Cookie").has_value(), inside);
        EXPECT_EQ(request.Header("Authorization").has_value(), inside);
    }
}

TEST(ConnectionPool, TlsConnectionIsKeptOpen)
{
    const testing::TlsTestCertificates certificates = testing::MakeTlsTestCertificates();
    HttpTestServer server(certificates);
    ServeKeptOpen(server, [](const HttpTestRequest& request, int) { return Reply{SiteAnswer(request)}; });
    // Static state shared by all clients, so it must be in place before the first probe opens its
    // TLS connection.
    W3Client::SetTestTrustedCaPem(certificates.caCertificatePem);
    ConnectionPool pool(2);
    const std::vector<std::string> paths = MixedPaths(6);
    for (const std::string& path : paths)
        EXPECT_EQ(ProbeWith(&pool, server.Url(path)).code, ExpectedCode(path)) << path;
    // Emptied so that later tests do not run with this CA. The checks above are EXPECTs, which do
    // not leave the test on failure, so this line is reached even when a probe returns a wrong
    // code.
    W3Client::SetTestTrustedCaPem({});
    EXPECT_EQ(server.ConnectionCount(), 1u);
}

// No more idle connections are kept for one server than its share, however many were open.
TEST(ConnectionPool, KeepsNoMoreIdleConnectionsThanAServersShare)
{
    HttpTestServer server;
    ServeKeptOpen(server, [](const HttpTestRequest& request, int) { return Reply{SiteAnswer(request)}; });
    ConnectionPool pool(2);
    {
        // Four requests at once, each on a connection of its own.
        std::vector<std::unique_ptr<W3Client>> clients;
        // The clients stay alive in the vector, each holding its connection, so none is free for
        // the next one and four have to be opened.
        for (int i = 0; i < 4; ++i) {
            clients.push_back(std::make_unique<W3Client>());
            clients.back()->SetConnectionPool(&pool);
            ASSERT_TRUE(clients.back()->Connect(server.Url("/ok"), std::nullopt, std::nullopt, "test"));
            ASSERT_TRUE(clients.back()->Request("/ok", std::nullopt, INTERNET_FLAG_NO_AUTO_REDIRECT));
        }
        EXPECT_EQ(server.ConnectionCount(), 4u);
    }
    // Leaving the block destroyed the four clients and handed their connections back; the pool was
    // made with a share of 2, so two stay idle and the other two are dropped.
    EXPECT_EQ(pool.IdleCount(), 2u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(ProbeWith(&pool, server.Url("/ok")).code, 200);
    // Still the four from the block: the six probes ran one after another on the kept connections
    // and opened none.
    EXPECT_EQ(server.ConnectionCount(), 4u);
}

// A whole-site check of zarvel-check keeps no more connections to the site than its per-host
// limit, and still reads each page once and finds every broken link.
TEST(ConnectionPool, SiteCrawlUsesNoMoreConnectionsThanThePerHostLimit)
{
    // Static, so that the handler can use it without capturing it, even where std::min takes it by
    // reference.
    static constexpr int kPages = 40;
    HttpTestServer server;
    ServeKeptOpen(server, [](const HttpTestRequest& request, int) {
        const std::string target = request.Target();
        if (target == "/site/" || (target.starts_with("/site/p") && target.ends_with(".html"))) {
            // "/site/p" is 7 characters long, so "/site/p12.html" leaves "12.html", and stoi stops
            // at the dot and gives 12. The start page counts as page 0.
            const int page = target == "/site/" ? 0 : std::stoi(target.substr(7));
            std::string html = "<!doctype html><title>p</title>\n";
            // Each page links to the next three, so most pages are found from three places, yet
            // each may be fetched only once. The cap ends the chain: page 39 links only to 40, and
            // page 40 to no further page.
            for (int next = page + 1; next <= std::min(page + 3, kPages); ++next)
                html += "<a href=p" + std::to_string(next) + ".html>next</a>\n";
            if (page % 4 == 0)
                html += "<a href=gone" + std::to_string(page) + ".html>gone</a>\n";
            return Reply{Answer(200, "OK", html, "Content-Type: text/html\r\n")};
        }
        return Reply{Answer(404, "Not Found", "<p>not here</p>", "Content-Type: text/html\r\n")};
    });
    // Eight jobs against a limit of two per host, so it is the limit and not a lack of workers
    // that keeps the connection count down.
    const testing::ProgramResult run = testing::RunProgram(
        {ZARVEL_CHECK_PROGRAM, "--format", "json", "--jobs", "8", "--per-host", "2", "--crawl", server.Url("/site/")});
    EXPECT_EQ(run.exitStatus, 1) << run.errors;
    size_t broken = 0;
    for (size_t at = run.output.find("\"code\":\"404\""); at != std::string::npos;
         at = run.output.find("\"code\":\"404\"", at + 1))
        ++broken;
    // Pages 0, 4, 8 and so on up to 40 each have one broken link: 40 / 4 + 1 = 11.
    EXPECT_EQ(broken, size_t{kPages / 4} + 1);  // gone0 … gone40
    EXPECT_LE(server.ConnectionCount(), 2u);
    std::map<std::string, int> fetched;
    for (const HttpTestRequest& request : server.Requests())
        ++fetched[request.Target()];
    for (const auto& [target, count] : fetched)
        EXPECT_EQ(count, 1) << target;
    // The last page can be reached only by following the chain of links, so its presence shows
    // that the crawl went all the way.
    EXPECT_EQ(fetched.count("/site/p" + std::to_string(kPages) + ".html"), 1u);
}

// Debian's nghttpd (package nghttp2-server) serving a folder over TLS on loopback: a server
// that speaks only HTTP/2. Unusable (Ready() false) when the program is not installed.
class Http2TestServer {
public:
    // Every early return leaves m_pid at -1, which makes Ready() false and gives the destructor
    // nothing to stop. The program serves from the folder, so the folder must outlive this object.
    Http2TestServer(const testing::TlsTestCertificates& certificates, const testing::ScopedTempDir& folder)
    {
        const std::string key = folder.WriteFile("key.pem", certificates.serverKeyPem).string();
        const std::string certificate = folder.WriteFile("certificate.pem", certificates.serverCertificatePem).string();
        const std::string documents = (folder.Path() / "site").string();
        m_port = FreeLoopbackPort();
        int output[2];
        // O_CLOEXEC keeps both pipe ends out of started programs. The copies that dup2 puts on
        // standard output and standard error do not carry the flag, so nghttpd still writes to the
        // pipe.
        if (m_port == 0 || pipe2(output, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        std::vector<std::string> arguments = {"nghttpd", "-v", "-a", "127.0.0.1", "-d", documents,
                                              std::to_string(m_port), key, certificate};
        std::vector<char*> argv;
        // argv only points into the strings of arguments, so that vector must stay unchanged and
        // alive until the spawn has returned. The list has to end with a null pointer.
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        const bool started = posix_spawnp(&m_pid, "nghttpd", &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        // This process must give up its own write end: while it is open, the reader never sees the
        // end of the log and the join in the destructor would wait forever.
        close(output[1]);
        if (!started) {
            close(output[0]);
            // After a failed spawn the pid's value is unspecified, and the destructor would send a
            // signal to any positive one.
            m_pid = -1;
            return;
        }
        // Its log is read to its end, so that it never waits for a full pipe; the line that
        // says it listens makes it ready.
        m_reader = std::thread([this, fd = output[0]] {
            std::string log;
            char buffer[4096];
            for (;;) {
                const ssize_t count = read(fd, buffer, sizeof buffer);
                if (count <= 0)
                    break;
                // Only this thread writes m_listening, so it may read it without the lock; the
                // write below takes the lock because Ready() reads it from another thread. Once it
                // is set the log is still drained but no longer stored.
                if (!m_listening) {
                    // One read may end in the middle of a line, so the text is gathered and
                    // searched as a whole.
                    log.append(buffer, static_cast<size_t>(count));
                    if (log.find("listen 127.0.0.1:" + std::to_string(m_port)) != std::string::npos) {
                        const std::lock_guard lock(m_mutex);
                        m_listening = true;
                        m_changed.notify_all();
                    }
                }
            }
            close(fd);
            const std::lock_guard lock(m_mutex);
            // Wakes Ready() at once when the program exits before listening, for instance because
            // it cannot use the port, instead of letting the wait run its full time.
            m_ended = true;
            m_changed.notify_all();
        });
    }
    // The program is ended before the join, because its exit closes the last write end of the pipe
    // and so ends the reader's loop; the other way round the join would block. The join must also
    // come before the mutex and condition variable are destroyed.
    ~Http2TestServer()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_reader.joinable())
            m_reader.join();
    }
    Http2TestServer(const Http2TestServer&) = delete;
    Http2TestServer& operator=(const Http2TestServer&) = delete;

    // Waits until it listens; false when it ended (or never started) instead.
    bool Ready()
    {
        if (m_pid <= 0)
            return false;
        std::unique_lock lock(m_mutex);
        // After 20 seconds with neither event m_listening is still false, so a program that hangs
        // counts as not ready.
        m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_listening || m_ended; });
        return m_listening;
    }
    [[nodiscard]] std::string Url(std::string_view path) const
    {
        return "https://127.0.0.1:" + std::to_string(m_port) + std::string(path);
    }

private:
    // The port is left at 0 in the address, so the system picks a free one, and getsockname tells
    // which. The socket is closed again so that nghttpd can bind the port itself. Returns 0 when a
    // step fails, which the constructor takes as no server.
    static std::uint16_t FreeLoopbackPort()
    {
        const int probe = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        std::uint16_t port = 0;
        if (probe >= 0 && bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        if (probe >= 0)
            close(probe);
        return port;
    }

    std::uint16_t m_port = 0;
    pid_t m_pid = -1;
    std::thread m_reader;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_listening = false;
    bool m_ended = false;
};

TEST(ConnectionPool, Http2ServerAnswersOnOneConnection)
{
    const testing::TlsTestCertificates certificates = testing::MakeTlsTestCertificates();
    const testing::ScopedTempDir folder;
    folder.WriteFile("site/page.html", "<p>a page</p>");
    folder.WriteFile("site/folder/index.html", "<p>a folder</p>");
    Http2TestServer server(certificates, folder);
    // The skip leaves the test before the trusted CA is set, so there is nothing to undo.
    if (!server.Ready())
        GTEST_SKIP() << "nghttpd (nghttp2-server) is not at hand";
    W3Client::SetTestTrustedCaPem(certificates.caCertificatePem);
    ConnectionPool pool(2);
    CCheckUrl check;
    check.SetConnectionPool(&pool);
    struct Case {
        const char* path;
        int code;
        std::string redirect;
    };
    const Case cases[] = {
        {"/page.html", 200, ""},
        {"/missing.html", 404, ""},
        // The answer names it "location", in small letters.
        {"/folder", 301, server.Url("/folder/")},
        {"/page.html?again", 200, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string redirect;
        StatusEvidence evidence;
        EXPECT_EQ(check.ProbeStatus(server.Url(c.path), redirect, &evidence), c.code);
        EXPECT_EQ(redirect, c.redirect);
        // The raw headers start with the protocol version, which shows that the answer really came
        // over HTTP/2.
        EXPECT_TRUE(evidence.rawHeaders.starts_with("HTTP/2 " + std::to_string(c.code))) << evidence.rawHeaders;
    }
    W3Client::SetTestTrustedCaPem({});
    // This server offers no connection count to the test, so the pool's own figures have to show
    // that all four requests shared one connection.
    EXPECT_EQ(pool.ConnectionsOpened(), 1u);
    EXPECT_EQ(pool.Requests(), std::size(cases));
}

}  // namespace
}  // namespace zarvel
