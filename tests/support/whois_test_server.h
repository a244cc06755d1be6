#pragma once
// An in-process whois server for tests: TCP on an ephemeral loopback port, one connection at a
// time, a scripted reply for each query, and a record of every query it received.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zarvel::test {

class WhoisTestServer {
public:
    struct Reply {
        enum class Kind {
            Answer,     // send `text`, end the sending side, and wait until the client closes
            CloseOnly,  // close without a byte
            Reset,      // abort the connection (RST) without a byte
            Silent,     // send nothing and keep the connection open until the client leaves
            Endless,    // send `text` again and again until the client leaves
        };
        Kind kind = Kind::Answer;
        std::string text;
        std::size_t pieceSize = 0;  // send in pieces of this many bytes; 0 sends all at once
    };
    using Script = std::function<Reply(const std::string& query)>;

    static Reply Answer(std::string text, std::size_t pieceSize = 0) { return {Reply::Kind::Answer, std::move(text), pieceSize}; }
    static Reply CloseOnly() { return {Reply::Kind::CloseOnly, {}, 0}; }
    static Reply Reset() { return {Reply::Kind::Reset, {}, 0}; }
    static Reply Silent() { return {Reply::Kind::Silent, {}, 0}; }
    static Reply Endless(std::string text) { return {Reply::Kind::Endless, std::move(text), 0}; }

    enum class Family { V4, V6 };

    // Listens on 127.0.0.1 (or ::1) at once; the script runs on the server's thread.
    explicit WhoisTestServer(Script script, Family family = Family::V4);
    ~WhoisTestServer();
    WhoisTestServer(const WhoisTestServer&) = delete;
    WhoisTestServer& operator=(const WhoisTestServer&) = delete;

    [[nodiscard]] unsigned short Port() const noexcept { return m_port; }
    // Every query received so far, raw, in order of arrival.
    [[nodiscard]] std::vector<std::string> Queries() const;
    // Waits until `count` queries have arrived; false when the limit passed first.
    [[nodiscard]] bool WaitForQueries(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // Waits until `count` connections have ended; an answered connection ends when the client
    // has closed it, so the client has read the whole answer by then.
    [[nodiscard]] bool WaitForFinishedConnections(std::size_t count,
                                                  std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

private:
    void Run();
    void Serve(int connection);
    bool WaitReadable(int descriptor) const;
    bool SendAll(int connection, std::string_view bytes) const;

    Script m_script;
    int m_listener = -1;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    unsigned short m_port = 0;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_arrived;
    std::vector<std::string> m_queries;
    std::size_t m_finished = 0;
    std::thread m_thread;
};

// A loopback port on which nothing listens: connections to it are refused.
[[nodiscard]] unsigned short ClosedLoopbackPort();

}  // namespace zarvel::test
