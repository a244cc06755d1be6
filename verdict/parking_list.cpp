/*
 * Parses a text list of parking services and tells which service a host name belongs to. Parse
 * turns the text into entries, all or nothing, and both public lookups go through Find, differing
 * only in the kind of entry they accept. One list is shared by the whole process as a pointer to
 * const behind a mutex: readers take a copy of the pointer, and replacing the list swaps the
 * pointer without touching a list somebody still holds.
 */
#include "verdict/parking_list.h"

#include <mutex>

#include "platform/text.h"
#include "platform/whole_file.h"
#include "verdict/parking_list_data.h"

namespace zarvel {

namespace {

constexpr std::string_view kFormatLine = "zarvel-parking-list 1";
constexpr size_t kMostFileBytes = 1 << 20;

// Carriage returns count as blanks, so a list saved with CR LF line ends parses like one with LF.
std::string_view Trim(std::string_view text) noexcept
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Cuts the first word off `text` and leaves the rest, starting with the blank behind the word, for
// the next call. With nothing left it returns an empty word, which Parse then rejects.
std::string_view NextWord(std::string_view& text) noexcept
{
    text = Trim(text);
    const size_t end = text.find_first_of(" \t");
    const std::string_view word = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end);
    return word;
}

bool IsDomain(std::string_view text) noexcept
{
    if (text.empty() || text.find('.') == std::string_view::npos || text.front() == '.' || text.back() == '.')
        return false;
    for (const char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '.';
        if (!ok)
            return false;
    }
    return true;
}

// True when `host` is `domain` or ends in "." + `domain`.
bool HostInDomain(std::string_view host, std::string_view domain) noexcept
{
    if (host.size() == domain.size())
        return host == domain;
    // The character before the suffix must be a dot: for "ns1.example.com" (15 long) and
    // "example.com" (11) that is index 3, a dot, while "badexample.com" has a "d" at index 2 and
    // does not match.
    return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

std::mutex& ListMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Call it only with ListMutex held, since it hands out a reference to the shared pointer itself.
// The first call parses the built-in list.
std::shared_ptr<const ParkingList>& ListInForce()
{
    static std::shared_ptr<const ParkingList> list = BuiltInParkingList();
    return list;
}

}  // namespace

std::optional<ParkingList> ParkingList::Parse(std::string_view text)
{
    ParkingList list;
    bool sawFormat = false;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        if (!sawFormat) {
            if (line != kFormatLine)
                return std::nullopt;
            sawFormat = true;
            continue;
        }
        std::string_view rest = line;
        const std::string_view kind = NextWord(rest);
        const std::string_view domain = NextWord(rest);
        // What is left after two words is the service, so its name may hold blanks: "ns
        // example.com Some Service" gives "Some Service".
        const std::string_view service = Trim(rest);
        if ((kind != "ns" && kind != "site") || !IsDomain(domain) || service.empty())
            return std::nullopt;
        list.m_entries.push_back(
            {kind == "ns" ? Kind::NameServer : Kind::Site, AsciiLowerCopy(domain), std::string(service)});
    }
    if (list.m_entries.empty())
        return std::nullopt;
    return list;
}

std::optional<std::string> ParkingList::Find(Kind kind, std::string_view host) const
{
    std::string name = AsciiLowerCopy(Trim(host));
    if (name.ends_with('.'))
        name.pop_back();  // a fully qualified name as whois writes some
    // The first matching entry in file order wins.
    for (const Entry& entry : m_entries)
        if (entry.kind == kind && HostInDomain(name, entry.domain))
            return entry.service;
    return std::nullopt;
}

std::optional<std::string> ParkingList::ServiceOfNameServer(std::string_view nameServer) const
{
    return Find(Kind::NameServer, nameServer);
}

std::optional<std::string> ParkingList::ServiceOfSite(std::string_view host) const
{
    return Find(Kind::Site, host);
}

std::optional<ParkingList> LoadParkingListFile(const std::filesystem::path& path)
{
    // Far beyond any real list: not one.
    const std::optional<std::string> text = ReadWholeFile(path, kMostFileBytes);
    return text ? ParkingList::Parse(*text) : std::nullopt;
}

std::shared_ptr<const ParkingList> BuiltInParkingList()
{
    std::optional<ParkingList> list = ParkingList::Parse(kBuiltInParkingList);
    return list ? std::make_shared<const ParkingList>(std::move(*list)) : nullptr;
}

std::shared_ptr<const ParkingList> CurrentParkingList()
{
    const std::lock_guard lock(ListMutex());
    return ListInForce();
}

void SetParkingList(std::shared_ptr<const ParkingList> list)
{
    const std::lock_guard lock(ListMutex());
    ListInForce() = std::move(list);
}

}  // namespace zarvel
