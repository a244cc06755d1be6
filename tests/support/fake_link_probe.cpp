/*
 * Scripted answers, actions and records sit behind one mutex, shared by the test thread and the
 * probing threads. A probe works in two locked steps with a gap between them: it records the URL
 * and takes out its scripted action, runs that action with the mutex free, then locks again to
 * read the cancel flag and the answer. So an answer or a Cancel() that the action makes already
 * counts for the probe that ran it. Nothing here clears the cancel flag, so later probes give no
 * evidence either.
 */
#include "support/fake_link_probe.h"

#include <algorithm>

namespace zarvel::testing {

void FakeLinkProbe::SetAnswer(const std::string& url, Answer answer)
{
    std::lock_guard lock(m_mutex);
    m_answers[url] = std::move(answer);
}

void FakeLinkProbe::SetDefaultAnswer(Answer answer)
{
    std::lock_guard lock(m_mutex);
    m_defaultAnswer = std::move(answer);
}

void FakeLinkProbe::OnHostProbe(const std::string& url, std::function<void()> action)
{
    std::lock_guard lock(m_mutex);
    m_hostActions[url] = std::move(action);
}

void FakeLinkProbe::OnStatusProbe(const std::string& url, std::function<void()> action)
{
    std::lock_guard lock(m_mutex);
    m_statusActions[url] = std::move(action);
}

void FakeLinkProbe::HoldStatusUntilCancelled(const std::string& url)
{
    std::lock_guard lock(m_mutex);
    m_holdUntilCancelled.push_back(url);
}

std::vector<std::string> FakeLinkProbe::HostProbes() const
{
    std::lock_guard lock(m_mutex);
    return m_hostProbes;
}

std::vector<std::string> FakeLinkProbe::StatusProbes() const
{
    std::lock_guard lock(m_mutex);
    return m_statusProbes;
}

// The caller holds m_mutex. The answer is a copy, so it stays usable after the lock is gone.
FakeLinkProbe::Answer FakeLinkProbe::AnswerFor(const std::string& url) const
{
    const auto found = m_answers.find(url);
    return found == m_answers.end() ? m_defaultAnswer : found->second;
}

std::function<void()> FakeLinkProbe::TakeAction(std::map<std::string, std::function<void()>>& actions,
                                                const std::string& url)
{
    const auto found = actions.find(url);
    if (found == actions.end())
        return {};
    std::function<void()> action = std::move(found->second);
    actions.erase(found);  // once per script entry
    return action;
}

std::optional<HostEvidence> FakeLinkProbe::ProbeHost(std::string_view url, const CancelFlag&)
{
    const std::string key(url);
    std::function<void()> action;
    {
        std::lock_guard lock(m_mutex);
        m_hostProbes.push_back(key);
        action = TakeAction(m_hostActions, key);
    }
    // Runs without m_mutex, since the action may call Cancel() or SetAnswer(), which lock it
    // themselves.
    if (action)
        action();
    std::lock_guard lock(m_mutex);
    if (m_isCancelled)
        return std::nullopt;
    HostEvidence evidence;
    evidence.alive = AnswerFor(key).hostAlive;
    return evidence;
}

std::optional<StatusAnswer> FakeLinkProbe::ProbeStatus(std::string_view url, const CancelFlag&)
{
    const std::string key(url);
    std::function<void()> action;
    {
        std::lock_guard lock(m_mutex);
        m_statusProbes.push_back(key);
        action = TakeAction(m_statusActions, key);
    }
    if (action)
        action();
    std::unique_lock lock(m_mutex);
    // The wait gives up the lock, which lets Cancel() in; if the flag is already set, it returns
    // at once.
    if (std::find(m_holdUntilCancelled.begin(), m_holdUntilCancelled.end(), key) != m_holdUntilCancelled.end())
        m_cancelled.wait(lock, [this] { return m_isCancelled; });
    if (m_isCancelled)
        return std::nullopt;
    const Answer answer = AnswerFor(key);
    StatusAnswer status;
    status.code = answer.code;
    // Code -1 carries a failure kind and no redirect; other codes, such as 301, carry the redirect
    // and ignore the scripted failure.
    if (answer.code != -1)
        status.redirect = answer.redirect;
    else
        status.evidence.failure.kind = answer.failure;
    return status;
}

std::string FakeLinkProbe::GetReasonPhrase(int code)
{
    switch (code) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    default: return "";
    }
}

void FakeLinkProbe::Cancel()
{
    {
        // Setting the flag under the mutex keeps a held probe from missing the wake-up between its
        // check and its sleep.
        std::lock_guard lock(m_mutex);
        m_isCancelled = true;
    }
    m_cancelled.notify_all();
}

bool FakeLinkProbe::IsCancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_isCancelled;
}

}  // namespace zarvel::testing
