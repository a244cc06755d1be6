#pragma once
// The link probes: the HTTP status of a URL, whether its host is alive, and the download of
// a page. Each call opens and closes everything it uses; the object keeps only the flag that
// lets its owner cancel a call in progress (used when the program exits mid-probe).

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "probe/host_evidence.h"
#include "probe/page_body.h"
#include "probe/status_evidence.h"
#include "http/request_options.h"
#include "platform/cancel_flag.h"

namespace zarvel {

class ConnectionPool;

class CCheckUrl {
public:
    explicit CCheckUrl(const CancelFlag* cancel = nullptr) noexcept : m_cancel(cancel) {}
    virtual ~CCheckUrl() = default;
    CCheckUrl(const CCheckUrl&) = delete;
    CCheckUrl& operator=(const CCheckUrl&) = delete;

    // HTTP status of a GET for the URL that does not follow redirects, or -1 when no answer
    // came. For 301, 302, 303, 307, 308 and 201 `redirect` receives the absolute target.
    [[nodiscard]] int ProbeStatus(std::optional<std::string_view> url, std::string& redirect) const;
    // The same probe; `evidence` (when given) receives what the answer showed.
    [[nodiscard]] int ProbeStatus(std::optional<std::string_view> url, std::string& redirect,
                                  StatusEvidence* evidence) const;
    // The same probe; for a 200 answer, `page` (when given) also receives the body, read up
    // to its limit. The request is the same.
    [[nodiscard]] int ProbeStatus(std::optional<std::string_view> url, std::string& redirect,
                                  StatusEvidence* evidence, PageBody* page) const;
    // English reason phrase of a status code, or the empty text.
    [[nodiscard]] static std::string GetReasonPhrase(int code);

    // True when the URL's host counts as alive (registry whois, the domain's name server,
    // then the system resolver).
    [[nodiscard]] bool ProbeHost(std::string_view url) const;
    // The same probe; `evidence` (when given) receives what each step found.
    [[nodiscard]] bool ProbeHost(std::string_view url, HostEvidence* evidence) const;
    // Whois result code: 0 name servers found, 1 none named, -1 no registry, -2 no socket,
    // -3 no connection, -4 empty answer.
    [[nodiscard]] int QueryNameServers(std::string_view url, std::vector<std::string>& nameServers,
                                       bool& www) const;
    static void FindWhoisServer(std::string_view host, std::string& server, std::string& suffix);
    [[nodiscard]] bool ResolveHost(std::string_view url) const;
    // What the system resolver said about the URL's host.
    [[nodiscard]] ResolverFinding ResolveHostFinding(std::string_view url) const;

    // Fetches a page, following redirects and undoing gzip/deflate coding. True when the final
    // answer was 200 and the decoded body is not empty. `contentType`, when given, receives
    // the final answer's Content-Type value (empty when it had none).
    [[nodiscard]] static bool DownloadPage(std::optional<std::string_view> url, std::string& body,
                                           const CancelFlag* cancel = nullptr, std::string* contentType = nullptr);

    [[nodiscard]] const CancelFlag* Cancel() const noexcept { return m_cancel; }

    // The user's additions to the status probe's requests (none: the plain GET).
    void SetRequestOptions(std::shared_ptr<const RequestOptions> options) noexcept { m_requestOptions = std::move(options); }
    // Status probes from now on keep their connections open in this pool and reuse them (none:
    // each probe opens and closes its own, with the HTTP/1.0 GET). It must outlive the object.
    void SetConnectionPool(ConnectionPool* pool) noexcept { m_pool = pool; }

private:
    const CancelFlag* m_cancel;
    ConnectionPool* m_pool = nullptr;
    std::shared_ptr<const RequestOptions> m_requestOptions;
};

}  // namespace zarvel
