#pragma once
// The probes a check run uses, behind an interface so that tests can put scripted ones in
// their place. The real implementation is CCheckUrlProbe (probe/check_url_probe.h).
//
// Implementations are safe to call from several threads at once; Cancel may come from any
// thread.

#include <optional>
#include <string>
#include <string_view>

#include "probe/host_evidence.h"
#include "probe/status_evidence.h"
#include "platform/cancel_flag.h"

namespace zarvel {

class LinkProbe {
public:
    virtual ~LinkProbe() = default;

    // True when the URL's host counts as alive.
    [[nodiscard]] virtual bool ProbeHost(std::string_view url) = 0;
    // The same probe, also handing back what each step found. Probes that gather no evidence
    // report only the answer.
    [[nodiscard]] virtual bool ProbeHost(std::string_view url, HostEvidence& evidence)
    {
        evidence = {};
        evidence.alive = ProbeHost(url);
        return evidence.alive;
    }
    // HTTP status of the URL, or -1 when no answer came; `redirect` receives the absolute
    // target of a redirect answer and is empty otherwise.
    [[nodiscard]] virtual int ProbeStatus(std::string_view url, std::string& redirect) = 0;
    // The same probe, also handing back what the answer showed. Probes that gather no
    // evidence leave it empty.
    [[nodiscard]] virtual int ProbeStatus(std::string_view url, std::string& redirect, StatusEvidence& evidence)
    {
        evidence = {};
        return ProbeStatus(url, redirect);
    }
    // The same probes for a run that can be stopped: they also end at once when `stop` is
    // raised. Nothing when the probe was cut short (by `stop` or by Cancel): its answer would
    // say nothing about the link. Probes that cannot be cut short ignore `stop`.
    [[nodiscard]] virtual std::optional<bool> ProbeHostOrStop(std::string_view url, HostEvidence& evidence,
                                                              const CancelFlag& /*stop*/)
    {
        const bool alive = ProbeHost(url, evidence);
        if (IsCancelled())
            return std::nullopt;
        return alive;
    }
    [[nodiscard]] virtual std::optional<int> ProbeStatusOrStop(std::string_view url, std::string& redirect,
                                                               StatusEvidence& evidence, const CancelFlag& /*stop*/)
    {
        const int code = ProbeStatus(url, redirect, evidence);
        if (IsCancelled())
            return std::nullopt;
        return code;
    }
    // Reason phrase of a status code, or the empty text.
    [[nodiscard]] virtual std::string GetReasonPhrase(int code) = 0;

    // Ends every probe in progress at once and makes later ones fail at once. For the
    // program's exit; it cannot be undone.
    virtual void Cancel() = 0;
    [[nodiscard]] virtual bool IsCancelled() const = 0;
};

}  // namespace zarvel
