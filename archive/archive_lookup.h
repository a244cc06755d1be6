#pragma once
// Asks an archive's availability service for the nearest archived copy of a link's page.
//
// Politeness and bounds: every question of the process waits for its turn at one gate that
// lets one question through per second; a question ends within its time limit however slowly
// the service answers; a raised cancel flag ends the wait and the question at once. A busy
// service (429, 503), an error answer or garbage is a result that says so, never a copy.

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "archive/availability_answer.h"
#include "platform/cancel_flag.h"
#include "table/row_record.h"

namespace zarvel {

inline constexpr std::chrono::milliseconds kArchiveQuestionInterval{1000};
inline constexpr std::chrono::milliseconds kArchiveQuestionLimit{20000};

// Hands out turns at least `interval` apart.
class ArchiveQuestionGate {
public:
    using Clock = std::chrono::steady_clock;

    explicit ArchiveQuestionGate(std::chrono::milliseconds interval = kArchiveQuestionInterval) noexcept
        : m_interval(interval)
    {
    }

    // Takes the next turn for a question that is ready at `now`: `now` when the last turn is
    // far enough back, otherwise one interval after the last turn.
    [[nodiscard]] Clock::time_point TakeTurn(Clock::time_point now);
    // Takes a turn and waits for it; false (and no question) when `cancel` was raised meanwhile.
    [[nodiscard]] bool WaitForTurn(const CancelFlag* cancel);

private:
    std::mutex m_mutex;
    std::chrono::milliseconds m_interval;
    std::optional<Clock::time_point> m_last;
};

// The gate every question of this process goes through.
[[nodiscard]] ArchiveQuestionGate& SharedArchiveQuestionGate();

enum class ArchiveLookupStatus {
    Found,        // `copy` holds the nearest archived copy
    NotArchived,  // the archive keeps no copy
    Busy,         // the service asked to be left alone (429, 503)
    BadAnswer,    // an error status or an answer that is not the service's form
    NoAnswer,     // no answer came (refused, timed out, ...)
    Cancelled,
};

struct ArchiveLookupResult {
    ArchiveLookupStatus status = ArchiveLookupStatus::NoAnswer;
    std::optional<ArchivedCopy> copy;
    std::string fact;  // what the service did, for a message ("HTTP 429", "not JSON", ...)
};

class ArchiveLookup {
public:
    // `cancel` must outlive the lookup; `gate` defaults to the process's.
    explicit ArchiveLookup(std::string endpoint, const CancelFlag* cancel = nullptr,
                           ArchiveQuestionGate* gate = nullptr,
                           std::chrono::milliseconds timeLimit = kArchiveQuestionLimit);

    // The nearest copy of `link` to `timestamp` (YYYYMMDDhhmmss or a front of it; empty:
    // the newest copy).
    [[nodiscard]] ArchiveLookupResult Find(std::string_view link, std::string_view timestamp);

private:
    std::string m_endpoint;
    const CancelFlag* m_cancel;
    ArchiveQuestionGate& m_gate;
    std::chrono::milliseconds m_timeLimit;
};

// The short bilingual text of a result for a status line or the Detail column:
// "Archived copy 存档: URL (2013-09-19 04:46:12)", "No archived copy 无存档", ...
[[nodiscard]] std::string ArchiveLookupText(const ArchiveLookupResult& result);

// Keeps a lookup's result in a row's record: a copy found becomes `archived`, and the Detail
// (the verdict's text) says what the archive answered. A cancelled lookup changes nothing.
void NoteArchiveLookup(RowRecord& record, const ArchiveLookupResult& result);

// " · " and the text of a copy found, for a Detail written before the copy was known.
[[nodiscard]] std::string ArchivedCopyNote(const ArchivedCopy& copy);

}  // namespace zarvel
