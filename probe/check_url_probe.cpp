#include "probe/check_url_probe.h"

namespace zarvel {

bool CCheckUrlProbe::ProbeHost(std::string_view url)
{
    return m_check.ProbeHost(url);
}

bool CCheckUrlProbe::ProbeHost(std::string_view url, HostEvidence& evidence)
{
    return m_check.ProbeHost(url, &evidence);
}

int CCheckUrlProbe::ProbeStatus(std::string_view url, std::string& redirect)
{
    redirect.clear();
    return m_check.ProbeStatus(url, redirect);
}

int CCheckUrlProbe::ProbeStatus(std::string_view url, std::string& redirect, StatusEvidence& evidence)
{
    redirect.clear();
    return m_check.ProbeStatus(url, redirect, &evidence);
}

std::optional<bool> CCheckUrlProbe::ProbeHostOrStop(std::string_view url, HostEvidence& evidence,
                                                    const CancelFlag& stop)
{
    const CancelFlag stopOrExit(&m_cancel, &stop);
    const CCheckUrl check(&stopOrExit);
    const bool alive = check.ProbeHost(url, &evidence);
    if (stopOrExit.IsRaised())
        return std::nullopt;
    return alive;
}

std::optional<int> CCheckUrlProbe::ProbeStatusOrStop(std::string_view url, std::string& redirect,
                                                     StatusEvidence& evidence, const CancelFlag& stop)
{
    redirect.clear();
    const CancelFlag stopOrExit(&m_cancel, &stop);
    const CCheckUrl check(&stopOrExit);
    const int code = check.ProbeStatus(url, redirect, &evidence);
    if (stopOrExit.IsRaised())
        return std::nullopt;
    return code;
}

std::string CCheckUrlProbe::GetReasonPhrase(int code)
{
    return CCheckUrl::GetReasonPhrase(code);
}

}  // namespace zarvel
