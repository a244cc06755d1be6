/*
 * Adapts CCheckUrl to the LinkProbe interface. Each probe builds its own CCheckUrl around a flag
 * that joins the caller's `stop` with the member flag raised by Cancel(), and the status probes
 * also hand it the shared request options and pool. Once the call returns, a raised flag turns the
 * result into nullopt.
 */
#include "probe/check_url_probe.h"

namespace zarvel {

std::optional<HostEvidence> CCheckUrlProbe::ProbeHost(std::string_view url, const CancelFlag& stop)
{
    // `check` keeps a pointer to this flag, so the flag is declared first and outlives it.
    const CancelFlag stopOrExit(&m_cancel, &stop);
    const CCheckUrl check(&stopOrExit);
    HostEvidence evidence;
    (void)check.ProbeHost(url, &evidence);
    if (stopOrExit.IsRaised())
        return std::nullopt;
    return evidence;
}

std::optional<StatusAnswer> CCheckUrlProbe::ProbeStatus(std::string_view url, const CancelFlag& stop)
{
    const CancelFlag stopOrExit(&m_cancel, &stop);
    CCheckUrl check(&stopOrExit);
    check.SetRequestOptions(m_request);
    check.SetConnectionPool(m_pool);
    StatusAnswer answer;
    answer.code = check.ProbeStatus(url, answer.redirect, &answer.evidence);
    // A cancelled probe can look like a server that gave no answer, so the code alone cannot be
    // trusted here. An answer that was complete before the flag rose is dropped too.
    if (stopOrExit.IsRaised())
        return std::nullopt;
    return answer;
}

std::optional<StatusAnswer> CCheckUrlProbe::ProbeStatusAndPage(std::string_view url, const CancelFlag& stop)
{
    const CancelFlag stopOrExit(&m_cancel, &stop);
    CCheckUrl check(&stopOrExit);
    check.SetRequestOptions(m_request);
    check.SetConnectionPool(m_pool);
    StatusAnswer answer;
    // The evidence carries this request into the probe, so it has to be set before the call.
    answer.evidence.readPage = true;
    answer.code = check.ProbeStatus(url, answer.redirect, &answer.evidence);
    if (stopOrExit.IsRaised())
        return std::nullopt;
    return answer;
}

std::optional<StatusAnswer> CCheckUrlProbe::ProbeStatusAndBody(std::string_view url, const CancelFlag& stop,
                                                               PageBody& page, bool pageStart)
{
    const CancelFlag stopOrExit(&m_cancel, &stop);
    CCheckUrl check(&stopOrExit);
    check.SetRequestOptions(m_request);
    check.SetConnectionPool(m_pool);
    StatusAnswer answer;
    answer.evidence.readPage = pageStart;
    // `page` is the caller's own object and is not cleared when nullopt is returned below, so its
    // content counts only together with an answer.
    answer.code = check.ProbeStatus(url, answer.redirect, &answer.evidence, &page);
    if (stopOrExit.IsRaised())
        return std::nullopt;
    return answer;
}

std::string CCheckUrlProbe::GetReasonPhrase(int code)
{
    return CCheckUrl::GetReasonPhrase(code);
}

}  // namespace zarvel
