/*
 * Forwards each call to the wrapped m_check; the overloads that take an evidence object pass its
 * address along.
 */
#include "check/check_url_probe.h"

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
    // Emptied before the call, so a target left over from an earlier link cannot pass for this
    // one's.
    redirect.clear();
    return m_check.ProbeStatus(url, redirect);
}

int CCheckUrlProbe::ProbeStatus(std::string_view url, std::string& redirect, StatusEvidence& evidence)
{
    redirect.clear();
    return m_check.ProbeStatus(url, redirect, &evidence);
}

std::string CCheckUrlProbe::GetReasonPhrase(int code)
{
    return CCheckUrl::GetReasonPhrase(code);
}

}  // namespace zarvel
