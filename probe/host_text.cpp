/*
 * Cuts a URL down to scheme, host and port, and unwraps a bracketed host, by plain text search
 * without checking validity.
 */
#include "probe/host_text.h"

namespace zarvel {

namespace {

constexpr std::string_view kSchemeSeparator = "://";

}  // namespace

void StripPathAndQuery(std::string& url)
{
    const size_t separator = url.find(kSchemeSeparator);
    const size_t searchFrom = separator == std::string::npos ? 0 : separator + kSchemeSeparator.size();
    const size_t query = url.find('?', searchFrom);
    if (query != std::string::npos) {
        url.erase(query);
    }
    const size_t slash = url.find('/', searchFrom);
    if (slash != std::string::npos) {
        url.erase(slash);
    }
}

std::string ResolverNameOfHost(std::string_view host)
{
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    return std::string(host);
}

}  // namespace zarvel
