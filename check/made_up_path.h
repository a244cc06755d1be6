#pragma once
// Made-up paths for telling a dead page that still answers 200: a host that answers a path
// which cannot exist with 200 and the same page shows one error page for everything. Each
// host of a run is asked once at most, whichever of the run's threads asks first; the others
// wait for that answer.

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/cancel_flag.h"

namespace zarvel {

class LinkProbe;

// How a host answered its made-up path.
struct MadeUpPathAnswer {
    std::string url;
    int code = -1;            // -1: no answer came
    std::string page;         // the start of a 200 page (as the status probe reads it)
    std::string contentType;
};

// A URL on the same server as `url` (scheme, user, host, port) whose path cannot exist.
[[nodiscard]] std::string MadeUpUrlOnServer(std::string_view url);

// The made-up path answers of one run. Safe to use from several threads at once.
class MadeUpPathAnswers {
public:
    // The answer of the host of `url` to its made-up path, asked now when no thread has asked
    // yet. Nothing when the probe was cut short by `stop` (or the probe's Cancel), also for
    // a thread that waited for it.
    [[nodiscard]] std::optional<MadeUpPathAnswer> Ask(std::string_view url, LinkProbe& probe, const CancelFlag& stop);

    // How many made-up paths were asked (for tests and benchmarks).
    [[nodiscard]] int Asked() const;

private:
    struct Slot {
        bool done = false;
        std::optional<MadeUpPathAnswer> answer;
    };
    mutable std::mutex m_mutex;
    std::condition_variable m_answered;
    std::unordered_map<std::string, Slot> m_slots;
    int m_asked = 0;
};

}  // namespace zarvel
