#pragma once
// Scripted probes for check runs: answers per URL, actions that run on the probing thread
// while a probe is in progress (to press Stop or Exit "mid-probe"), and probes that hold until
// they are cancelled. Records every probe made.

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "probe/link_probe.h"

namespace zarvel::testing {

class FakeLinkProbe final : public LinkProbe {
public:
    struct Answer {
        bool hostAlive = true;
        int code = 200;
        std::string redirect;
        TransferFailure failure = TransferFailure::None;  // why no answer came (code -1)
    };

    // The answer for a URL; others get the default answer.
    void SetAnswer(const std::string& url, Answer answer);
    void SetDefaultAnswer(Answer answer);
    // Runs `action` on the probing thread when the host or status probe of `url` starts.
    void OnHostProbe(const std::string& url, std::function<void()> action);
    void OnStatusProbe(const std::string& url, std::function<void()> action);
    // The status probe of `url` holds until Cancel(), then gives no answer (-1).
    void HoldStatusUntilCancelled(const std::string& url);

    [[nodiscard]] std::vector<std::string> HostProbes() const;
    [[nodiscard]] std::vector<std::string> StatusProbes() const;

    // Gather no evidence; a probe that ends after Cancel gives nothing.
    [[nodiscard]] std::optional<HostEvidence> ProbeHost(std::string_view url, const CancelFlag& stop) override;
    [[nodiscard]] std::optional<StatusAnswer> ProbeStatus(std::string_view url, const CancelFlag& stop) override;
    [[nodiscard]] std::string GetReasonPhrase(int code) override;
    void Cancel() override;
    [[nodiscard]] bool IsCancelled() const override;

private:
    Answer AnswerFor(const std::string& url) const;
    std::function<void()> TakeAction(std::map<std::string, std::function<void()>>& actions, const std::string& url);

    mutable std::mutex m_mutex;
    std::condition_variable m_cancelled;
    bool m_isCancelled = false;
    Answer m_defaultAnswer;
    std::map<std::string, Answer> m_answers;
    std::map<std::string, std::function<void()>> m_hostActions;
    std::map<std::string, std::function<void()>> m_statusActions;
    std::vector<std::string> m_holdUntilCancelled;
    std::vector<std::string> m_hostProbes;
    std::vector<std::string> m_statusProbes;
};

}  // namespace zarvel::testing
