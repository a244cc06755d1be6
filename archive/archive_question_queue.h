#pragma once
// Asks the archive beside a run: questions handed in go to a thread of their own and are asked
// there one after another, in the order handed in, so that whoever hands them in never waits
// for the one-question-a-second gate.
//
// Threads: Ask and WaitUntilAnswered may be called from any thread; each question's answer is
// handed to its callback on the queue's own thread, one callback at a time. The lookup's
// cancel flag ends the question being asked and answers every later one as cancelled at once.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "archive/archive_lookup.h"

namespace zarvel {

class ArchiveQuestionQueue {
public:
    using Answered = std::function<void(const ArchiveLookupResult&)>;

    // The lookup must outlive the queue.
    explicit ArchiveQuestionQueue(ArchiveLookup& lookup);
    // Drops the questions not yet asked (their callbacks are not called) and waits for the one
    // being asked.
    ~ArchiveQuestionQueue();
    ArchiveQuestionQueue(const ArchiveQuestionQueue&) = delete;
    ArchiveQuestionQueue& operator=(const ArchiveQuestionQueue&) = delete;

    // The nearest copy of `link` to `timestamp` (as ArchiveLookup::Find), answered to `answered`.
    void Ask(std::string link, std::string timestamp, Answered answered);
    // Returns once every question handed in so far has been answered and its callback returned.
    void WaitUntilAnswered();

private:
    struct Question {
        std::string link;
        std::string timestamp;
        Answered answered;
    };

    void Work();

    ArchiveLookup& m_lookup;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Question> m_questions;  // not yet asked
    int m_open = 0;                    // handed in, callback not yet returned
    bool m_closing = false;
    std::thread m_worker;  // last: it starts once everything it uses is there
};

}  // namespace zarvel
