#include "check/host_text.h"

#include <algorithm>

namespace zarvel {

namespace {

constexpr std::string_view kSchemeSeparator = "://";

// Length of the ":port" that ends the host text, or 0 when none does. A colon counts as the
// port separator only behind a plain host name or a bracketed IPv6 literal, so a bare IPv6
// address ("::1") keeps its colons.
size_t PortSuffixLength(std::string_view host)
{
    const size_t colon = host.rfind(':');
    if (colon == std::string_view::npos) {
        return 0;
    }
    const std::string_view digits = host.substr(colon + 1);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return 0;
    }
    const std::string_view before = host.substr(0, colon);
    const bool bracketed = !before.empty() && before.front() == '[' && before.back() == ']';
    if (!bracketed && before.find(':') != std::string_view::npos) {
        return 0;
    }
    return host.size() - colon;
}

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

std::string ProbeHostOfUrl(std::string_view url)
{
    std::string host(url);
    StripPathAndQuery(host);
    const size_t separator = host.find(kSchemeSeparator);
    if (separator != std::string::npos) {
        host.erase(0, separator + kSchemeSeparator.size());
    }
    host.erase(host.size() - PortSuffixLength(host));
    return host;
}

std::string ResolverNameOfHost(std::string_view host)
{
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    return std::string(host);
}

}  // namespace zarvel
