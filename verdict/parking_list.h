#pragma once
// The parking and domain-sale services: a domain whose name servers belong to one of them,
// or a link sent to one of their sales pages, is parked, whatever status its page answers.
// The list is a data file of the repository (verdict/data/parking_services.txt), built into
// the program; a list that cannot be read makes the parking check "unknown", never a guess.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvel {

class ParkingList {
public:
    // The list in a text of the file's format, or nothing when the text is not such a list
    // (no format line, a line that is no entry, no entry at all): half a list would miss
    // parked domains without saying so.
    [[nodiscard]] static std::optional<ParkingList> Parse(std::string_view text);

    // The service a name server belongs to ("ns1.sedoparking.com" gives "Sedo"), or nothing.
    [[nodiscard]] std::optional<std::string> ServiceOfNameServer(std::string_view nameServer) const;
    // The service whose sales page a host is ("www.sedo.com" gives "Sedo"), or nothing.
    [[nodiscard]] std::optional<std::string> ServiceOfSite(std::string_view host) const;

    [[nodiscard]] size_t Size() const noexcept { return m_entries.size(); }

private:
    enum class Kind { NameServer, Site };
    struct Entry {
        Kind kind;
        std::string domain;  // lower case
        std::string service;
    };
    [[nodiscard]] std::optional<std::string> Find(Kind kind, std::string_view host) const;

    std::vector<Entry> m_entries;
};

// Reads a list from a file; nothing when the file is missing, unreadable or not a list.
[[nodiscard]] std::optional<ParkingList> LoadParkingListFile(const std::filesystem::path& path);

// The list in force: the built-in one unless replaced; null when it is unavailable.
[[nodiscard]] std::shared_ptr<const ParkingList> CurrentParkingList();
// Replaces the list in force for the whole process (null: unavailable). For the command
// line's --parking-list and for tests; call it before checks start.
void SetParkingList(std::shared_ptr<const ParkingList> list);

// The list built into the program, parsed; null when the built-in text is broken.
[[nodiscard]] std::shared_ptr<const ParkingList> BuiltInParkingList();

}  // namespace zarvel
