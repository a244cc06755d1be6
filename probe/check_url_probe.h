#pragma once
// The network probes of CCheckUrl behind the LinkProbe interface, with the cancel flag that
// ends a probe in progress when the program exits.

#include "probe/check_url.h"
#include "probe/link_probe.h"
#include "platform/cancel_flag.h"

namespace zarvel {

class CCheckUrlProbe final : public LinkProbe {
public:
    CCheckUrlProbe() = default;
    // Every status probe sends the user's additions (see RequestOptions).
    explicit CCheckUrlProbe(std::shared_ptr<const RequestOptions> request) : m_request(std::move(request)) {}
    // With a pool (a whole-site check), the status probes of one server reuse their
    // connections; the pool must outlive the probe.
    CCheckUrlProbe(std::shared_ptr<const RequestOptions> request, ConnectionPool* pool)
        : m_request(std::move(request)), m_pool(pool)
    {
    }
    void UseConnectionPool(ConnectionPool* pool) noexcept override { m_pool = pool; }

    [[nodiscard]] std::optional<HostEvidence> ProbeHost(std::string_view url, const CancelFlag& stop) override;
    [[nodiscard]] std::optional<StatusAnswer> ProbeStatus(std::string_view url, const CancelFlag& stop) override;
    [[nodiscard]] std::optional<StatusAnswer> ProbeStatusAndPage(std::string_view url, const CancelFlag& stop) override;
    [[nodiscard]] std::optional<StatusAnswer> ProbeStatusAndBody(std::string_view url, const CancelFlag& stop,
                                                                 PageBody& page, bool pageStart) override;
    [[nodiscard]] std::string GetReasonPhrase(int code) override;
    void Cancel() override { m_cancel.Raise(); }
    [[nodiscard]] bool IsCancelled() const override { return m_cancel.IsRaised(); }

private:
    CancelFlag m_cancel;
    std::shared_ptr<const RequestOptions> m_request;
    ConnectionPool* m_pool = nullptr;
};

}  // namespace zarvel
