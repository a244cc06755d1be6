/*
 * Reduces prefixes and links to the same normal form through ReadPrefix and compares them part by
 * part, so a change to its rules shifts both sides together. The two factories fill the prefix
 * list, and Contains and Describe only read it. A scope with no prefixes contains nothing.
 */
#include "net/link_scope.h"

#include <algorithm>

#include "net/host_name.h"
#include "net/url_resolver.h"
#include "net/url_text.h"
#include "platform/text.h"

namespace zarvel {

namespace {

// The path without query and fragment, its dot segments resolved as a browser resolves them.
std::string NormalPath(std::string_view path)
{
    return RemoveDotSegments(path.substr(0, path.find_first_of("?#")));
}

}  // namespace

std::optional<LinkScope::Prefix> LinkScope::ReadPrefix(std::string_view url)
{
    url = TrimUrlSpaces(url);
    const size_t colon = url.find("://");
    if (colon == std::string_view::npos)
        return std::nullopt;
    const UrlParts parts = CrackUrl(url);
    const std::string scheme = AsciiLowerCopy(parts.scheme);
    if (scheme != "http" && scheme != "https")
        return std::nullopt;
    const std::optional<std::string> host = HostToAscii(parts.host);
    if (!host || host->empty() || parts.port <= 0)
        return std::nullopt;
    // HostToAscii returns an ASCII host as written, capitals included, so the case is folded after
    // it.
    return Prefix{scheme, FoldHostCase(*host), parts.port, NormalPath(parts.path)};
}

LinkScope LinkScope::FromStartUrl(std::string_view url)
{
    LinkScope scope;
    std::optional<Prefix> prefix = ReadPrefix(url);
    if (!prefix)
        return scope;
    // In "/docs/guide.html" the last slash is at index 5, so the cut starts at 6 and leaves
    // "/docs/".
    prefix->path.erase(prefix->path.rfind('/') + 1);  // the folder of the page
    scope.m_prefixes.push_back(std::move(*prefix));
    return scope;
}

// One bad prefix discards the whole list. An empty list is no failure: it gives an empty scope.
std::optional<LinkScope> LinkScope::FromPrefixes(const std::vector<std::string>& prefixes, std::string& error)
{
    LinkScope scope;
    for (const std::string& text : prefixes) {
        std::optional<Prefix> prefix = ReadPrefix(text);
        if (!prefix) {
            error = "not an http or https URL with a host: " + text;
            return std::nullopt;
        }
        scope.m_prefixes.push_back(std::move(*prefix));
    }
    return scope;
}

bool LinkScope::Contains(std::string_view url) const
{
    const std::optional<Prefix> link = ReadPrefix(url);
    if (!link)
        return false;
    // The path test is a plain text prefix: "/blog" also takes in "/blog-old/", "/blog/" does not.
    return std::any_of(m_prefixes.begin(), m_prefixes.end(), [&](const Prefix& prefix) {
        return prefix.scheme == link->scheme && prefix.host == link->host && prefix.port == link->port &&
               std::string_view(link->path).starts_with(prefix.path);
    });
}

std::vector<std::string> LinkScope::Describe() const
{
    std::vector<std::string> texts;
    for (const Prefix& prefix : m_prefixes) {
        // A port follows, so a bare IPv6 host needs brackets: "::1" becomes "[::1]:443".
        // ReadPrefix refuses an empty host, so front() has a character to read.
        const bool ipv6 = prefix.host.find(':') != std::string::npos && prefix.host.front() != '[';
        texts.push_back(prefix.scheme + "://" + (ipv6 ? "[" + prefix.host + "]" : prefix.host) + ":" +
                        std::to_string(prefix.port) + prefix.path);
    }
    return texts;
}

}  // namespace zarvel
