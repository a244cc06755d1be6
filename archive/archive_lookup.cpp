/*
 * Asks the archive one question at a time and turns whatever happens into an ArchiveLookupResult.
 * Find first waits at the gate, then sends the question, reads a bounded body and hands it to
 * ReadAvailabilityAnswer. The other functions put a result into words and keep it in a row's
 * Detail text. The gate's last turn is the state that lookups on different threads share, under
 * its mutex.
 */
#include "archive/archive_lookup.h"

#include <algorithm>
#include <thread>

#include "http/body_front.h"
#include "http/w3client.h"
#include "net/url_text.h"
#include "platform/text.h"

namespace zarvel {

namespace {

constexpr std::string_view kAgent = "Mozilla/5.0 (compatible; zarvel-check)";
// The same size as the limit in ReadAvailabilityAnswer, so a body that fills the extra byte is
// refused there as a bad answer.
constexpr size_t kMostAnswerBytes = 64 * 1024;
// What sets the archive's note apart in a Detail text, and how each of its texts begins.
constexpr std::string_view kNoteMark = " · ";
// Must cover the beginning of each text ArchiveLookupText writes for a result that gets noted; a
// text not covered would stay in the Detail, and the next note would be added behind it.
constexpr std::string_view kNoteStarts[] = {"Archived copy ", "No archived copy ", "Archive "};

}  // namespace

// The last turn may lie in the future, so questions arriving together queue up: with a 1000 ms
// interval, three that are ready at 0 ms get the turns 0, 1000 and 2000.
ArchiveQuestionGate::Clock::time_point ArchiveQuestionGate::TakeTurn(Clock::time_point now)
{
    const std::lock_guard lock(m_mutex);
    Clock::time_point turn = now;
    if (m_last && *m_last + m_interval > now)
        turn = *m_last + m_interval;
    m_last = turn;
    return turn;
}

bool ArchiveQuestionGate::WaitForTurn(const CancelFlag* cancel)
{
    // The turn is booked once, before the loop. A wait that is cancelled does not give it back, so
    // later questions still keep their distance from it.
    const Clock::time_point turn = TakeTurn(Clock::now());
    for (;;) {
        if (cancel != nullptr && cancel->IsRaised())
            return false;
        const Clock::time_point now = Clock::now();
        if (now >= turn)
            return true;
        // Sleeps in short slices and without the mutex, so a raised flag is noticed within about
        // one poll interval and other threads can book turns meanwhile.
        std::this_thread::sleep_for(std::min<Clock::duration>(turn - now, kCancelPollInterval));
    }
}

ArchiveQuestionGate& SharedArchiveQuestionGate()
{
    // A local static is built on first use, and the language makes that safe when several threads
    // come first together.
    static ArchiveQuestionGate gate;
    return gate;
}

ArchiveLookup::ArchiveLookup(std::string endpoint, const CancelFlag* cancel, ArchiveQuestionGate* gate,
                             std::chrono::milliseconds timeLimit)
    : m_endpoint(std::move(endpoint)),
      m_cancel(cancel),
      m_gate(gate != nullptr ? *gate : SharedArchiveQuestionGate()),
      m_timeLimit(timeLimit)
{
}

ArchiveLookupResult ArchiveLookup::Find(std::string_view link, std::string_view timestamp)
{
    ArchiveLookupResult result;
    try {
        if (!m_gate.WaitForTurn(m_cancel)) {
            result.status = ArchiveLookupStatus::Cancelled;
            return result;
        }
        const std::string question = AvailabilityQuestionUrl(m_endpoint, link, timestamp);
        W3Client client(m_cancel);
        // The clock starts after the gate's wait, so a long queue does not use up the time meant
        // for the answer.
        const auto deadline = std::chrono::steady_clock::now() + m_timeLimit;
        client.SetDeadline(deadline);
        const bool sent = client.Connect(question, std::nullopt, std::nullopt, kAgent) &&
                          client.Request(CrackUrl(question).path, std::nullopt, 0);
        if (!sent) {
            // A raised flag and a network failure both show up as a failed send; the flag tells
            // them apart.
            const bool cancelled = m_cancel != nullptr && m_cancel->IsRaised();
            result.status = cancelled ? ArchiveLookupStatus::Cancelled : ArchiveLookupStatus::NoAnswer;
            result.fact = ToValidUtf8(client.LastTransferFailure().errorText);
            client.CloseHandles();
            return result;
        }
        const int code = client.QueryStatusCode();
        if (code != 200) {
            // 429 and 503 mean the service may answer later, so they are kept apart from other
            // error codes.
            result.status = code == 429 || code == 503 ? ArchiveLookupStatus::Busy : ArchiveLookupStatus::BadAnswer;
            result.fact = "HTTP " + std::to_string(code);
            client.CloseHandles();
            return result;
        }
        // One byte more than an answer may hold tells an over-long one.
        const std::string body = ReadBodyFront(client, kMostAnswerBytes + 1);
        // A failed read closes the request; one cut by the time limit may not.
        const bool complete = client.HasRequest() && std::chrono::steady_clock::now() < deadline;
        client.CloseHandles();
        // Checked before completeness, because a cancelled read can also leave the body incomplete
        // and would then be reported as no answer.
        if (m_cancel != nullptr && m_cancel->IsRaised()) {
            result.status = ArchiveLookupStatus::Cancelled;
            return result;
        }
        if (!complete) {
            result.status = ArchiveLookupStatus::NoAnswer;
            // Rounds up to whole seconds: 20000 ms gives 20, 1500 ms gives 2, and a limit below
            // one second never shows as 0.
            result.fact = "no whole answer within " + std::to_string((m_timeLimit.count() + 999) / 1000) + " s";
            return result;
        }
        const AvailabilityAnswer answer = ReadAvailabilityAnswer(body);
        switch (answer.reading) {
        case AvailabilityReading::Copy:
            result.status = ArchiveLookupStatus::Found;
            result.copy = answer.copy;
            break;
        case AvailabilityReading::NoCopy:
            result.status = ArchiveLookupStatus::NotArchived;
            break;
        case AvailabilityReading::BadAnswer:
            result.status = ArchiveLookupStatus::BadAnswer;
            result.fact = "not an availability answer";
            break;
        }
        return result;
    } catch (...) {
        // Only memory exhaustion can get here.
        result = {};
        result.status = ArchiveLookupStatus::NoAnswer;
        return result;
    }
}

std::string ArchiveLookupText(const ArchiveLookupResult& result)
{
    switch (result.status) {
    case ArchiveLookupStatus::Found:
        // Found requires `copy` to be set; Find and ArchivedCopyNote both fill it before the
        // result gets here.
        return "Archived copy 存档: " + result.copy->url + " (" + ShowArchiveTimestamp(result.copy->timestamp) + ")";
    case ArchiveLookupStatus::NotArchived:
        return "No archived copy 无存档";
    case ArchiveLookupStatus::Busy:
        return "Archive busy, try later 存档服务繁忙，请稍后再试 (" + result.fact + ")";
    case ArchiveLookupStatus::BadAnswer:
        return "Archive answer not understood 存档服务应答无法识别 (" + result.fact + ")";
    case ArchiveLookupStatus::NoAnswer:
        return result.fact.empty() ? std::string("Archive not reachable 无法连接存档服务")
                                   : "Archive not reachable 无法连接存档服务 (" + result.fact + ")";
    case ArchiveLookupStatus::Cancelled:
        return "Archive lookup cancelled 存档查询已取消";
    }
    return {};
}

void NoteArchiveLookup(RowRecord& record, const ArchiveLookupResult& result)
{
    if (result.status == ArchiveLookupStatus::Cancelled)
        return;
    // A note of an earlier lookup gives way to this one's.
    std::string& detail = record.verdict.detail;
    for (const std::string_view start : kNoteStarts) {
        const size_t earlier = detail.find(std::string(kNoteMark) + std::string(start));
        if (earlier != std::string::npos) {
            // Cuts from the mark to the end, so text that stood behind the old note goes too:
            // "HTTP 404 · No archived copy 无存档" becomes "HTTP 404" before the new note is added.
            detail.resize(earlier);
            break;
        }
    }
    // Other results leave `archived` as it was, so a copy found earlier survives a later lookup
    // that fails.
    if (result.status == ArchiveLookupStatus::Found)
        record.archived = result.copy;
    detail += kNoteMark;
    detail += ArchiveLookupText(result);
}

std::string ArchivedCopyNote(const ArchivedCopy& copy)
{
    // Goes through a Found result so that the wording is the same as NoteArchiveLookup's, which
    // can then find this note and replace it.
    ArchiveLookupResult found;
    found.status = ArchiveLookupStatus::Found;
    found.copy = copy;
    return std::string(kNoteMark) + ArchiveLookupText(found);
}

}  // namespace zarvel
