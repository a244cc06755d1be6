/*
 * Counts the questions in progress for each server and blocks a caller whose server is at the
 * limit. Enter raises the count, Leave lowers it and wakes the sleepers, and one mutex guards both
 * maps. WhoisServerTurn pairs the two calls through its lifetime; it holds a reference to the
 * gate, which must outlive it.
 */
#include "probe/whois_server_gate.h"

#include <algorithm>
#include <utility>

#include "net/probe_limits.h"

namespace zarvel {

// A limit below 1 would admit nobody, so it is raised to 1.
WhoisServerGate::WhoisServerGate(int questionsPerServer) noexcept : m_limit(std::max(questionsPerServer, 1)) {}

WhoisServerGate& WhoisServerGate::Shared()
{
    static WhoisServerGate gate(limits::kWhoisQuestionsPerServer);
    return gate;
}

bool WhoisServerGate::Enter(const std::string& server, const CancelFlag* cancel)
{
    std::unique_lock lock(m_mutex);
    bool waits = false;
    const auto stopWaiting = [&] {
        if (waits && --m_waiting[server] <= 0)
            m_waiting.erase(server);
    };
    for (;;) {
        if (IsCancelled(cancel)) {
            stopWaiting();
            return false;
        }
        // Looked up anew in each round: the wait releases the mutex, and Leave may meanwhile erase
        // the entry that an older reference points to.
        int& busy = m_busy[server];
        if (busy < m_limit) {
            ++busy;
            stopWaiting();
            return true;
        }
        if (!waits) {
            waits = true;
            ++m_waiting[server];
        }
        // The cancel flag has no way to wake us: look at it again every poll interval.
        m_turnFreed.wait_for(lock, kCancelPollInterval);
    }
}

int WhoisServerGate::Waiting(const std::string& server) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_waiting.find(server);
    return found == m_waiting.end() ? 0 : found->second;
}

void WhoisServerGate::Leave(const std::string& server)
{
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_busy.find(server);
        if (found == m_busy.end())
            return;
        if (--found->second <= 0)
            m_busy.erase(found);
    }
    // Waiters for different servers share this condition variable, so waking just one could pick a
    // thread whose server is still full.
    m_turnFreed.notify_all();
}

WhoisServerTurn::WhoisServerTurn(WhoisServerGate& gate, std::string server, const CancelFlag* cancel)
    : m_gate(gate), m_server(std::move(server))
{
    m_taken = m_gate.Enter(m_server, cancel);
}

WhoisServerTurn::~WhoisServerTurn()
{
    // A cancelled wait took no turn; leaving anyway would free one that another question holds.
    if (m_taken)
        m_gate.Leave(m_server);
}

}  // namespace zarvel
