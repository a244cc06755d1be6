#pragma once
// The whois servers of the domain registries the host probe knows, by domain suffix.

#include <array>
#include <string_view>

namespace zarvel {

struct WhoisServerRow {
    std::string_view suffix;  // lower case, without a leading dot
    std::string_view server;  // host name of the registry's whois server
};

inline constexpr std::string_view kGenericWhoisServer = "whois.verisign-grs.com";
inline constexpr std::string_view kAustralianWhoisServer = "whois.auda.org.au";
inline constexpr std::string_view kBrazilianWhoisServer = "whois.registro.br";
inline constexpr std::string_view kChineseWhoisServer = "whois.cnnic.cn";
inline constexpr std::string_view kUsGovernmentWhoisServer = "whois.dotgov.gov";
inline constexpr std::string_view kOrgWhoisServer = "whois.pir.org";

// There is no default row: a host that ends in none of these suffixes has no whois server.
extern const std::array<WhoisServerRow, 44> WhoisServerTable;

// The registry of the generic domains wants "=" in front of the domain, or it lists every
// registered name server whose name merely contains the domain.
[[nodiscard]] bool WantsExactMatchPrefix(std::string_view server) noexcept;

// The Brazilian registry writes its name servers as "nserver:" lines instead of "Name Server:".
[[nodiscard]] bool ListsNserverLines(std::string_view server) noexcept;

}  // namespace zarvel
