#pragma once
// The two probes a check run asks of a link, behind an interface so that tests can put
// scripted ones in their place. The real implementation is CCheckUrlProbe
// (probe/check_url_probe.h), over CCheckUrl.
//
// Implementations are safe to call from several threads at once; Cancel may come from any
// thread.

#include <optional>
#include <string>
#include <string_view>

#include "probe/host_evidence.h"
#include "probe/page_body.h"
#include "probe/status_evidence.h"
#include "platform/cancel_flag.h"

namespace zarvel {
class ConnectionPool;
}

namespace zarvel {

// What the status probe brings back: the code, the redirect target and what the answer showed.
struct StatusAnswer {
    int code = -1;          // -1: no answer came
    std::string redirect;   // the absolute target of a redirect answer; empty otherwise
    StatusEvidence evidence;
};

class LinkProbe {
public:
    virtual ~LinkProbe() = default;

    // Whether the URL's host counts as alive (`alive`) and what each step found. Probes that
    // gather no evidence leave `probed` false. Nothing when the probe was cut short (by `stop`
    // or by Cancel): its answer would say nothing about the link.
    [[nodiscard]] virtual std::optional<HostEvidence> ProbeHost(std::string_view url, const CancelFlag& stop) = 0;
    // The HTTP status of the URL (a GET that does not follow redirects); nothing when cut short.
    [[nodiscard]] virtual std::optional<StatusAnswer> ProbeStatus(std::string_view url, const CancelFlag& stop) = 0;
    // The same probe that also reads the start of a 200 page into evidence.pageStart (with
    // its Content-Type), for telling dead pages that still answer 200; the request and the
    // answer's code and redirect stay the same. Probes that read no pages give the plain answer.
    [[nodiscard]] virtual std::optional<StatusAnswer> ProbeStatusAndPage(std::string_view url, const CancelFlag& stop)
    {
        return ProbeStatus(url, stop);
    }
    // The status probe of a page whose body the caller reads too (a whole-site check): the
    // same request; a 200 answer's body lands in `page`, and with `pageStart` its start in the
    // evidence as ProbeStatusAndPage gives it. Probes that read no bodies leave it unread.
    [[nodiscard]] virtual std::optional<StatusAnswer> ProbeStatusAndBody(std::string_view url, const CancelFlag& stop,
                                                                         PageBody& page, bool pageStart)
    {
        page.read = false;
        page.bytes.clear();
        if (pageStart)
            return ProbeStatusAndPage(url, stop);
        return ProbeStatus(url, stop);
    }
    // With a pool (a whole-site check), the status probes of one server reuse their
    // connections; null sends each request on a connection of its own. Only between runs:
    // the pool must outlive every probe in progress. Probes without connections ignore it.
    virtual void UseConnectionPool(ConnectionPool* /*pool*/) noexcept {}
    // Reason phrase of a status code, or the empty text.
    [[nodiscard]] virtual std::string GetReasonPhrase(int code) = 0;

    // Ends every probe in progress at once and makes later ones fail at once. For the
    // program's exit; it cannot be undone.
    virtual void Cancel() = 0;
    [[nodiscard]] virtual bool IsCancelled() const = 0;
};

}  // namespace zarvel
