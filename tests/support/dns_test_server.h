#pragma once
// An in-process DNS server for tests: UDP on an ephemeral port of 127.0.0.1, answering from a
// small zone (A, AAAA, CNAME; unknown names get NXDOMAIN), or misbehaving on purpose. It records
// every question it receives.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zarvel::test {

class DnsTestServer {
public:
    enum class Behaviour {
        Answer,            // answer from the zone
        Silent,            // never answer
        Garbage,           // answer with bytes that are no DNS message (the query id kept)
        Truncated,         // a proper answer cut off in the middle of its records
        ServerFailure,     // rcode SERVFAIL, no records
        AddressOfOtherName // an A record owned by another name than the one asked
    };

    struct Question {
        std::string name;  // as sent
        std::uint16_t type = 0;
    };

    DnsTestServer();
    ~DnsTestServer();
    DnsTestServer(const DnsTestServer&) = delete;
    DnsTestServer& operator=(const DnsTestServer&) = delete;

    // Zone entries; names compare without regard to ASCII case. Set them before the questions.
    void AddA(const std::string& name, const std::string& address);
    void AddAaaa(const std::string& name, const std::string& address);
    void AddCname(const std::string& name, const std::string& target);
    void AddNameWithoutAddress(const std::string& name);  // NOERROR with no records
    void SetBehaviour(Behaviour behaviour);

    [[nodiscard]] unsigned short Port() const noexcept { return m_port; }
    [[nodiscard]] std::vector<Question> Questions() const;
    [[nodiscard]] bool WaitForQuestions(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

private:
    struct Entry {
        std::vector<std::array<std::uint8_t, 4>> a;
        std::vector<std::array<std::uint8_t, 16>> aaaa;
        std::string cname;
    };

    void Run();
    [[nodiscard]] std::string Respond(const std::string& query);

    int m_socket = -1;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    unsigned short m_port = 0;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_arrived;
    std::map<std::string, Entry> m_zone;  // lower-case names
    Behaviour m_behaviour = Behaviour::Answer;
    std::vector<Question> m_questions;
    std::thread m_thread;
};

}  // namespace zarvel::test
