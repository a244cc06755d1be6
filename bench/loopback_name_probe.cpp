/*
 * Swaps a mapped host name for its address by plain text search, leaving scheme, port, path and
 * query as they were.
 */
#include "loopback_name_probe.h"

namespace zarvel::bench {

std::string LoopbackNameProbe::WithAddress(std::string_view url) const
{
    const size_t schemeEnd = url.find("://");
    const size_t hostStart = schemeEnd == std::string_view::npos ? 0 : schemeEnd + 3;
    const size_t hostEnd = url.find_first_of(":/?", hostStart);
    const std::string host(url.substr(hostStart, hostEnd == std::string_view::npos ? std::string_view::npos
                                                                                     : hostEnd - hostStart));
    const auto found = m_addresses.find(host);
    if (found == m_addresses.end()) {
        return std::string(url);
    }
    std::string rewritten(url);
    rewritten.replace(hostStart, host.size(), found->second);
    return rewritten;
}

}  // namespace zarvel::bench
