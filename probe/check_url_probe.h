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

    [[nodiscard]] bool ProbeHost(std::string_view url) override;
    [[nodiscard]] bool ProbeHost(std::string_view url, HostEvidence& evidence) override;
    [[nodiscard]] int ProbeStatus(std::string_view url, std::string& redirect) override;
    [[nodiscard]] int ProbeStatus(std::string_view url, std::string& redirect, StatusEvidence& evidence) override;
    [[nodiscard]] std::optional<bool> ProbeHostOrStop(std::string_view url, HostEvidence& evidence,
                                                      const CancelFlag& stop) override;
    [[nodiscard]] std::optional<int> ProbeStatusOrStop(std::string_view url, std::string& redirect,
                                                       StatusEvidence& evidence, const CancelFlag& stop) override;
    [[nodiscard]] std::string GetReasonPhrase(int code) override;
    void Cancel() override { m_cancel.Raise(); }
    [[nodiscard]] bool IsCancelled() const override { return m_cancel.IsRaised(); }

private:
    CancelFlag m_cancel;
    CCheckUrl m_check{&m_cancel};
};

}  // namespace zarvel
