/*
 * One worker thread takes questions from the front of a deque and runs each lookup and its
 * callback. The mutex guards the deque, the open count and the closing flag, and one condition
 * variable announces changes to them all.
 */
#include "archive/archive_question_queue.h"

#include <utility>

namespace zarvel {

ArchiveQuestionQueue::ArchiveQuestionQueue(ArchiveLookup& lookup) : m_lookup(lookup), m_worker([this] { Work(); }) {}

ArchiveQuestionQueue::~ArchiveQuestionQueue()
{
    {
        const std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_changed.notify_all();
    m_worker.join();
}

void ArchiveQuestionQueue::Ask(std::string link, std::string timestamp, Answered answered)
{
    {
        const std::lock_guard lock(m_mutex);
        m_questions.push_back({std::move(link), std::move(timestamp), std::move(answered)});
        ++m_open;
    }
    m_changed.notify_all();
}

void ArchiveQuestionQueue::WaitUntilAnswered()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_open == 0; });
}

void ArchiveQuestionQueue::Work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_closing || !m_questions.empty(); });
        // Tested before the deque, so closing wins over questions still waiting.
        if (m_closing)
            return;
        Question question = std::move(m_questions.front());
        m_questions.pop_front();
        // Unlocked during the lookup and the callback, so a callback may call Ask. It must not
        // call WaitUntilAnswered: its own question still counts as open, and the wait would never
        // end.
        lock.unlock();
        // Find waits for the gate's turn and ends at once when the lookup's cancel flag is raised.
        const ArchiveLookupResult result = m_lookup.Find(question.link, question.timestamp);
        question.answered(result);
        lock.lock();
        --m_open;
        m_changed.notify_all();
    }
}

}  // namespace zarvel
