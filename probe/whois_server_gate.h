#pragma once
// Keeps the number of whois questions that one registry server gets at once within a limit,
// for the whole process: a run that checks many links at once must not flood a registry
// (they throttle and ban). A question waits for its turn; the wait ends at once on cancel.

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

#include "platform/cancel_flag.h"

namespace zarvel {

class WhoisServerGate {
public:
    explicit WhoisServerGate(int questionsPerServer) noexcept;

    // The gate every host probe of the process passes (limits::kWhoisQuestionsPerServer).
    [[nodiscard]] static WhoisServerGate& Shared();

    // Waits until `server` has a free turn and takes it; false (and no turn taken) when
    // `cancel` was raised first.
    [[nodiscard]] bool Enter(const std::string& server, const CancelFlag* cancel);
    void Leave(const std::string& server);

    [[nodiscard]] int Limit() const noexcept { return m_limit; }
    // How many questions for `server` wait for a turn right now.
    [[nodiscard]] int Waiting(const std::string& server) const;

private:
    const int m_limit;
    mutable std::mutex m_mutex;
    std::condition_variable m_turnFreed;
    std::map<std::string, int> m_busy;     // only servers with questions in progress
    std::map<std::string, int> m_waiting;  // only servers with questions waiting
};

// A turn held for the life of the object.
class WhoisServerTurn {
public:
    WhoisServerTurn(WhoisServerGate& gate, std::string server, const CancelFlag* cancel);
    ~WhoisServerTurn();
    WhoisServerTurn(const WhoisServerTurn&) = delete;
    WhoisServerTurn& operator=(const WhoisServerTurn&) = delete;

    // False when the wait was cancelled: the question must not be asked.
    [[nodiscard]] bool Taken() const noexcept { return m_taken; }

private:
    WhoisServerGate& m_gate;
    std::string m_server;
    bool m_taken = false;
};

}  // namespace zarvel
