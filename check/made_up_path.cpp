#include "check/made_up_path.h"

#include <random>

#include "net/host_name.h"
#include "net/url_text.h"
#include "probe/link_probe.h"

namespace zarvel {

namespace {

// Twenty random letters and digits: no site has such a page.
std::string RandomPathName()
{
    static std::mutex mutex;
    static std::mt19937_64 engine{std::random_device{}()};
    constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
    const std::lock_guard lock(mutex);
    std::uniform_int_distribution<size_t> pick(0, kLetters.size() - 1);
    std::string name;
    for (int i = 0; i < 20; ++i)
        name += kLetters[pick(engine)];
    return name;
}

}  // namespace

std::string MadeUpUrlOnServer(std::string_view url)
{
    const std::string_view trimmed = TrimUrlSpaces(url);
    const size_t mark = trimmed.find("://");
    const size_t from = mark == std::string_view::npos ? 0 : mark + 3;
    const size_t end = trimmed.find_first_of("/?#", from);
    std::string made(trimmed.substr(0, end));
    made += '/';
    made += RandomPathName();
    return made;
}

std::optional<MadeUpPathAnswer> MadeUpPathAnswers::Ask(std::string_view url, LinkProbe& probe, const CancelFlag& stop)
{
    std::string key = SameHostKey(url);
    if (key.empty())
        key = MadeUpUrlOnServer(url);  // no key to share: a slot of its own
    std::unique_lock lock(m_mutex);
    if (const auto found = m_slots.find(key); found != m_slots.end()) {
        // Another thread asks this host: its answer is this row's too. The wait looks at the
        // stop flag, as every probe of the run does.
        while (!m_slots[key].done) {
            if (stop.IsRaised() || probe.IsCancelled())
                return std::nullopt;
            m_answered.wait_for(lock, kCancelPollInterval);
        }
        return m_slots[key].answer;
    }
    m_slots.emplace(key, Slot{});
    ++m_asked;
    lock.unlock();

    MadeUpPathAnswer answer;
    answer.url = MadeUpUrlOnServer(url);
    std::optional<StatusAnswer> code = probe.ProbeStatusAndPage(answer.url, stop);
    if (code) {
        answer.code = code->code;
        answer.page = std::move(code->evidence.pageStart);
        answer.contentType = std::move(code->evidence.contentType);
    }

    lock.lock();
    Slot& slot = m_slots[key];
    slot.done = true;
    if (code)
        slot.answer = answer;
    lock.unlock();
    m_answered.notify_all();
    if (!code)
        return std::nullopt;
    return answer;
}

int MadeUpPathAnswers::Asked() const
{
    const std::lock_guard lock(m_mutex);
    return m_asked;
}

}  // namespace zarvel
