/*
 * Answers DNS queries over UDP on loopback from a small in-memory zone, or with deliberately bad
 * replies. The constructor binds the socket and starts a thread in Run, which hands incoming
 * datagrams to Respond to be parsed, recorded and answered. The zone, the behaviour and the
 * question list are shared between that thread and the test's calls, so m_mutex guards them. A
 * pipe wakes the thread for shutdown.
 */
#include "support/dns_test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <stdexcept>

#include "platform/text.h"

namespace zarvel::test {

namespace {

constexpr std::uint16_t kTypeA = 1;
constexpr std::uint16_t kTypeCname = 5;
constexpr std::uint16_t kTypeAaaa = 28;
constexpr std::uint8_t kRcodeServerFailure = 2;
constexpr std::uint8_t kRcodeNameError = 3;
constexpr std::size_t kHeaderSize = 12;

void PutUint16(std::string& out, std::uint16_t value)
{
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value & 0xff));
}

// Reads high byte first; the unsigned casts stop sign extension. The caller must have checked that
// at + 1 is inside the string.
std::uint16_t GetUint16(const std::string& in, std::size_t at)
{
    return static_cast<std::uint16_t>((static_cast<unsigned char>(in[at]) << 8) | static_cast<unsigned char>(in[at + 1]));
}

// Turns dots into length bytes: "a.example" becomes 1, "a", 7, "example", 0. An empty name gives
// just the closing zero, and a trailing dot changes nothing.
std::string EncodeName(const std::string& name)
{
    std::string wire;
    std::size_t start = 0;
    while (start < name.size()) {
        std::size_t dot = name.find('.', start);
        if (dot == std::string::npos) {
            dot = name.size();
        }
        wire.push_back(static_cast<char>(dot - start));
        wire.append(name, start, dot - start);
        start = dot + 1;
    }
    wire.push_back('\0');
    return wire;
}

struct ParsedQuery {
    std::uint16_t id = 0;
    std::uint16_t flags = 0;
    std::string name;
    std::uint16_t type = 0;
    std::size_t questionEnd = 0;  // offset behind the question's class
};

// Reads the header and the first question (uncompressed, as every client sends it).
std::optional<ParsedQuery> ParseQuery(const std::string& query)
{
    if (query.size() < kHeaderSize || GetUint16(query, 4) == 0) {
        return std::nullopt;
    }
    ParsedQuery parsed;
    parsed.id = GetUint16(query, 0);
    parsed.flags = GetUint16(query, 2);
    std::size_t at = kHeaderSize;
    while (at < query.size() && query[at] != '\0') {
        const auto length = static_cast<unsigned char>(query[at]);
        // Lengths above 63 are not plain labels (compression pointers have the two top bits set),
        // and the label must end inside the datagram.
        if (length > 63 || at + 1 + length > query.size()) {
            return std::nullopt;
        }
        if (!parsed.name.empty()) {
            parsed.name.push_back('.');
        }
        parsed.name.append(query, at + 1, length);
        at += 1 + length;
    }
    // The closing zero, type and class take five bytes. For "a.example" the zero is at 12 + 2 + 8
    // = 22, so the type is at 23 and the question ends at 27.
    if (at + 5 > query.size()) {
        return std::nullopt;
    }
    parsed.type = GetUint16(query, at + 1);
    parsed.questionEnd = at + 5;
    return parsed;
}

void PutRecord(std::string& out, const std::string& owner, std::uint16_t type, const std::string& data)
{
    out += EncodeName(owner);
    PutUint16(out, type);
    PutUint16(out, 1);  // class IN
    out.append("\0\0\0\x3c", 4);  // TTL 60 s
    PutUint16(out, static_cast<std::uint16_t>(data.size()));
    out += data;
}

// Announces one question, so the caller must append the question bytes behind the header. A query
// with flags 0x0100 and rcode 3 gives flags 0x8503.
std::string Header(const ParsedQuery& query, std::uint8_t rcode, std::uint16_t answers)
{
    std::string header;
    PutUint16(header, query.id);
    // QR and AA set, opcode and RD copied from the query.
    PutUint16(header, static_cast<std::uint16_t>(0x8400 | (query.flags & 0x7900) | rcode));
    PutUint16(header, 1);
    PutUint16(header, answers);
    PutUint16(header, 0);
    PutUint16(header, 0);
    return header;
}

}  // namespace

DnsTestServer::DnsTestServer()
{
    m_socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int wake[2] = {-1, -1};
    // The port is still 0 here, which lets the system choose a free one; getsockname then fills in
    // the choice.
    if (m_socket < 0 || bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0 || pipe2(wake, O_CLOEXEC) != 0) {
        throw std::runtime_error("DNS test server: cannot bind to loopback");
    }
    m_port = ntohs(address.sin_port);
    m_wakeRead = wake[0];
    m_wakeWrite = wake[1];
    m_thread = std::thread([this] { Run(); });
}

DnsTestServer::~DnsTestServer()
{
    // Run polls without a timeout, so the byte in the pipe must come before join. The descriptors
    // are closed after the thread has ended, as it still uses them until then.
    const char stop = 1;
    (void)!write(m_wakeWrite, &stop, 1);
    m_thread.join();
    close(m_socket);
    close(m_wakeRead);
    close(m_wakeWrite);
}

void DnsTestServer::AddA(const std::string& name, const std::string& address)
{
    std::array<std::uint8_t, 4> bytes{};
    // Parsed before the zone is touched, so bad text throws and leaves it unchanged. Repeated
    // calls for a name add further addresses.
    if (inet_pton(AF_INET, address.c_str(), bytes.data()) != 1) {
        throw std::invalid_argument("not an IPv4 address: " + address);
    }
    const std::lock_guard lock(m_mutex);
    m_zone[AsciiLowerCopy(name)].a.push_back(bytes);
}

void DnsTestServer::AddAaaa(const std::string& name, const std::string& address)
{
    std::array<std::uint8_t, 16> bytes{};
    if (inet_pton(AF_INET6, address.c_str(), bytes.data()) != 1) {
        throw std::invalid_argument("not an IPv6 address: " + address);
    }
    const std::lock_guard lock(m_mutex);
    m_zone[AsciiLowerCopy(name)].aaaa.push_back(bytes);
}

void DnsTestServer::AddCname(const std::string& name, const std::string& target)
{
    const std::lock_guard lock(m_mutex);
    // A name has one target: a second call replaces the first. Respond prefers it to addresses of
    // the same name.
    m_zone[AsciiLowerCopy(name)].cname = target;
}

void DnsTestServer::AddNameWithoutAddress(const std::string& name)
{
    const std::lock_guard lock(m_mutex);
    // The lookup itself creates an empty entry, so the name exists and gets a successful reply
    // without records instead of a name error.
    m_zone[AsciiLowerCopy(name)];
}

void DnsTestServer::SetBehaviour(Behaviour behaviour)
{
    const std::lock_guard lock(m_mutex);
    m_behaviour = behaviour;
}

std::vector<DnsTestServer::Question> DnsTestServer::Questions() const
{
    const std::lock_guard lock(m_mutex);
    return m_questions;
}

bool DnsTestServer::WaitForQuestions(std::size_t count, std::chrono::milliseconds limit) const
{
    // Counts all questions since the server started, so earlier ones can satisfy the wait at once.
    // Returns false when the limit passes first.
    std::unique_lock lock(m_mutex);
    return m_arrived.wait_for(lock, limit, [&] { return m_questions.size() >= count; });
}

void DnsTestServer::Run()
{
    std::string buffer(4096, '\0');
    for (;;) {
        pollfd entries[2] = {{m_socket, POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
        if (poll(entries, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        if (entries[1].revents != 0) {
            return;
        }
        if (entries[0].revents == 0) {
            continue;
        }
        sockaddr_storage peer{};
        socklen_t peerLength = sizeof peer;
        const ssize_t received = recvfrom(m_socket, buffer.data(), buffer.size(), 0,
                                          reinterpret_cast<sockaddr*>(&peer), &peerLength);
        if (received <= 0) {
            continue;
        }
        const std::string reply = Respond(buffer.substr(0, static_cast<std::size_t>(received)));
        // Respond has released the mutex by now, so a woken waiter can take it. Waiters check the
        // count themselves, so waking them for an unparsable datagram does no harm.
        m_arrived.notify_all();
        if (!reply.empty()) {
            sendto(m_socket, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&peer), peerLength);
        }
    }
}

std::string DnsTestServer::Respond(const std::string& query)
{
    const std::optional<ParsedQuery> parsed = ParseQuery(query);
    if (!parsed) {
        return {};
    }
    const std::lock_guard lock(m_mutex);
    // Recorded before the behaviour is looked at, so tests can also count questions that get no
    // answer.
    m_questions.push_back({parsed->name, parsed->type});
    const std::string question = query.substr(kHeaderSize, parsed->questionEnd - kHeaderSize);

    switch (m_behaviour) {
    case Behaviour::Silent:
        return {};
    case Behaviour::Garbage: {
        // The query's id is kept so that the client can match the reply to its query; the 40 bytes
        // behind it start 29, 102, 175.
        std::string garbage = query.substr(0, 2);
        for (int index = 0; index < 40; ++index) {
            garbage.push_back(static_cast<char>((index * 73 + 29) & 0xff));
        }
        return garbage;
    }
    case Behaviour::ServerFailure:
        return Header(*parsed, kRcodeServerFailure, 0) + question;
    case Behaviour::AddressOfOtherName: {
        std::string records;
        PutRecord(records, "other." + parsed->name, kTypeA, std::string("\x7f\0\0\x01", 4));
        return Header(*parsed, 0, 1) + question + records;
    }
    case Behaviour::Answer:
    case Behaviour::Truncated:
        break;
    }

    // Follow the CNAME chain inside the zone, then give the addresses of the asked type.
    std::string records;
    std::uint16_t count = 0;
    std::string name = parsed->name;
    auto entry = m_zone.find(AsciiLowerCopy(name));
    if (entry == m_zone.end()) {
        return Header(*parsed, kRcodeNameError, 0) + question;
    }
    // The hop limit ends a CNAME loop: two names pointing at each other give eight CNAME records
    // and no address. A target outside the zone also ends the chain, still with rcode 0.
    for (int hops = 0; entry != m_zone.end() && hops < 8; ++hops) {
        if (!entry->second.cname.empty()) {
            PutRecord(records, name, kTypeCname, EncodeName(entry->second.cname));
            ++count;
            name = entry->second.cname;
            entry = m_zone.find(AsciiLowerCopy(name));
            continue;
        }
        if (parsed->type == kTypeA) {
            for (const auto& address : entry->second.a) {
                PutRecord(records, name, kTypeA, std::string(address.begin(), address.end()));
                ++count;
            }
        } else if (parsed->type == kTypeAaaa) {
            for (const auto& address : entry->second.aaaa) {
                PutRecord(records, name, kTypeAaaa, std::string(address.begin(), address.end()));
                ++count;
            }
        }
        break;
    }
    std::string reply = Header(*parsed, 0, count) + question + records;
    if (m_behaviour == Behaviour::Truncated && !records.empty()) {
        // The header still announces all the records. One A record for "a.example" takes 25 bytes,
        // so 12 are cut and 13 remain.
        reply.resize(reply.size() - records.size() / 2);
    }
    return reply;
}

}  // namespace zarvel::test
