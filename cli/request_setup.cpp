/*
 * Builds the options that a run's requests carry: it copies the plain settings, reads the cookie
 * file, splits the user option and works out the scope for private data. The first step that fails
 * sets the error and ends the build. Warnings come last because they depend on the finished scope,
 * and they do not make the build fail. Callers must tell an empty optional (failure) from one that
 * holds a null pointer (nothing to carry).
 */
#include "cli/request_setup.h"

#include <filesystem>

#include "platform/whole_file.h"

namespace zarvel::cli {

namespace {

// Browsers' exports are small; a file beyond this is no cookie file.
constexpr std::uintmax_t kMostCookieFileBytes = 16 * 1024 * 1024;

std::optional<LinkScope> PrivateScope(const Options& options, std::string& error)
{
    // Given prefixes replace those of the start pages; the two are not merged.
    std::vector<std::string> prefixes = options.scopePrefixes;
    if (prefixes.empty()) {
        for (const LinkSource& source : options.sources) {
            if (source.kind != LinkSourceKind::WebPage && source.kind != LinkSourceKind::Crawl)
                continue;
            for (std::string& prefix : LinkScope::FromStartUrl(source.value).Describe())
                prefixes.push_back(std::move(prefix));
        }
    }
    // Having no prefixes is a success, not an error: the caller gets an empty scope and warns if
    // private data is set.
    if (prefixes.empty())
        return LinkScope();
    std::optional<LinkScope> scope = LinkScope::FromPrefixes(prefixes, error);
    if (!scope)
        error = "option --scope: " + error;
    return scope;
}

bool ReadCookieJar(const std::string& file, std::vector<NetscapeCookie>& cookies, std::string& error)
{
    const std::optional<std::string> text = ReadWholeFile(file, kMostCookieFileBytes);
    if (!text) {
        error = "cannot read the cookie file " + file;
        return false;
    }
    std::optional<std::vector<NetscapeCookie>> read = ReadNetscapeCookies(*text, error);
    if (!read) {
        error = file + ": " + error;
        return false;
    }
    cookies = std::move(*read);
    return true;
}

}  // namespace

std::optional<std::shared_ptr<const RequestOptions>> MakeRequestOptions(const Options& options,
                                                                       std::vector<std::string>& warnings,
                                                                       std::string& error)
{
    auto request = std::make_shared<RequestOptions>();
    request->userAgent = options.userAgent;
    request->proxy = options.proxy;
    request->headers = options.headers;
    if (options.cookieJar && !ReadCookieJar(*options.cookieJar, request->cookies, error))
        return std::nullopt;
    // The first colon splits, so ann:a:b gives user ann and password a:b. The case without a colon
    // needs its own branch: npos + 1 wraps to 0, and substr(0) would make the user name the
    // password.
    if (options.user) {
        const size_t colon = options.user->find(':');
        request->user = options.user->substr(0, colon);
        request->password = colon == std::string::npos ? std::string() : options.user->substr(colon + 1);
    }
    // Worked out even when nothing private is set, so a bad prefix still fails.
    std::optional<LinkScope> scope = PrivateScope(options, error);
    if (!scope)
        return std::nullopt;
    request->privateScope = std::move(*scope);

    const bool privatePart = !options.headers.empty() || options.cookieJar || options.user;
    if (privatePart && request->privateScope.IsEmpty()) {
        warnings.push_back("warning: --header, --cookie-jar and --user are sent to no one: name the site they "
                           "belong to with --scope PREFIX (or check a --page or --crawl)");
    }
    if (options.user) {
        for (const std::string& prefix : request->privateScope.Describe()) {
            if (prefix.starts_with("http://")) {
                warnings.push_back("warning: --user sends the password unencrypted over plain http to " + prefix);
            }
        }
    }
    // The type is spelled out because returning {} would give an empty optional, which means
    // failure.
    if (!privatePart && !request->userAgent && !request->proxy)
        return std::shared_ptr<const RequestOptions>();
    return std::shared_ptr<const RequestOptions>(std::move(request));
}

}  // namespace zarvel::cli
