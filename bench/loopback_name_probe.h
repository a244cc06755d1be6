#pragma once
// A LinkProbe for benchmarks whose links name hosts that only exist on loopback. The host
// probe gets the URL as it is (its resolver is replaced through HostProbeSettings); the
// status probe gets the URL with such a name replaced by its loopback address, since the HTTP
// client asks the system resolver itself and must never reach a real one. Everything else is
// the real probe's.

#include <map>
#include <string>

#include "probe/link_probe.h"

namespace zarvel::bench {

class LoopbackNameProbe final : public LinkProbe {
public:
    // `addresses`: host name -> IPv4 address, lower case; it must outlive the probe.
    LoopbackNameProbe(LinkProbe& real, const std::map<std::string, std::string>& addresses) noexcept
        : m_real(real), m_addresses(addresses)
    {
    }

    [[nodiscard]] std::optional<HostEvidence> ProbeHost(std::string_view url, const CancelFlag& stop) override
    {
        return m_real.ProbeHost(url, stop);
    }
    [[nodiscard]] std::optional<StatusAnswer> ProbeStatus(std::string_view url, const CancelFlag& stop) override
    {
        return m_real.ProbeStatus(WithAddress(url), stop);
    }
    [[nodiscard]] std::string GetReasonPhrase(int code) override { return m_real.GetReasonPhrase(code); }
    void Cancel() override { m_real.Cancel(); }
    [[nodiscard]] bool IsCancelled() const override { return m_real.IsCancelled(); }

    // The URL with its host name replaced by the address, when the name is one of ours.
    [[nodiscard]] std::string WithAddress(std::string_view url) const;

private:
    LinkProbe& m_real;
    const std::map<std::string, std::string>& m_addresses;
};

}  // namespace zarvel::bench
