// Label: threaded
// The status line and the progress bar of a run with several rows at once while it waits for
// links that do not answer: it names a link being checked now, then says how many links the
// run waits for and how many get their second try, and the bar counts the second tries.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "app/logic/check_worker.h"
#include "app/logic/zarvel_dlg.h"
#include "support/fake_main_window.h"

namespace zarvel {
namespace {

using namespace std::chrono_literals;
using testing::FakeMainWindow;

// Answers 200 at once, except for the held URLs: each try of those waits until the test
// releases the tries in progress, then gets no answer.
class SilentLinksProbe final : public LinkProbe {
public:
    SilentLinksProbe(std::set<std::string> silent, FakeMainWindow& view) : m_silent(std::move(silent)), m_view(view)
    {
    }

    // Lets every try that waits now end without an answer.
    void ReleaseWaitingTries()
    {
        {
            const std::lock_guard lock(m_mutex);
            ++m_generation;
        }
        m_changed.notify_all();
    }
    [[nodiscard]] int Waiting() const
    {
        const std::lock_guard lock(m_mutex);
        return m_waiting;
    }

    std::optional<HostEvidence> ProbeHost(std::string_view, const CancelFlag&) override
    {
        if (IsCancelled())
            return std::nullopt;
        HostEvidence evidence;
        evidence.alive = true;
        return evidence;
    }
    std::optional<StatusAnswer> ProbeStatus(std::string_view url, const CancelFlag& stop) override
    {
        StatusAnswer answer;
        answer.code = 200;
        if (m_silent.count(std::string(url)) == 0)
            return answer;
        std::unique_lock lock(m_mutex);
        const int generation = m_generation;
        ++m_waiting;
        m_view.Wake();
        while (m_generation == generation && !stop.IsRaised() && !m_cancelled)
            m_changed.wait_for(lock, kCancelPollInterval);
        --m_waiting;
        if (m_generation == generation)
            return std::nullopt;  // cut short
        answer.code = -1;
        return answer;
    }
    std::string GetReasonPhrase(int code) override { return code == 200 ? "OK" : ""; }
    void Cancel() override
    {
        {
            const std::lock_guard lock(m_mutex);
            m_cancelled = true;
        }
        m_changed.notify_all();
    }
    bool IsCancelled() const override
    {
        const std::lock_guard lock(m_mutex);
        return m_cancelled;
    }

private:
    const std::set<std::string> m_silent;
    FakeMainWindow& m_view;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_generation = 0;
    int m_waiting = 0;
    bool m_cancelled = false;
};

std::string Url(int i)
{
    return "http://h" + std::to_string(i % 3) + ".example/p" + std::to_string(i);
}

struct Harness {
    Harness(int rows, std::set<std::string> silent, std::chrono::milliseconds slowAfter)
    {
        auto owned = std::make_unique<SilentLinksProbe>(std::move(silent), view);
        probe = owned.get();
        dlg = std::make_unique<CZarvelDlg>(view, std::move(owned), std::nullopt);
        dlg->SetCheckRunLimits({4, 4, true});
        dlg->SetSlowLinkAfterForTesting(slowAfter);
        for (int i = 0; i < rows; ++i) {
            RowCells cells;
            cells[0] = std::to_string(i + 1);
            cells[1] = Url(i);
            dlg->Table().AppendRow(std::move(cells));
        }
    }
    bool StatusBecomes(const std::string& text)
    {
        return view.RunUntil([&] { return view.StatusText() == text; }, 20s);
    }
    // The status texts so far, for a failure's message.
    std::string Statuses() const
    {
        std::string texts;
        for (const std::string& text : view.StatusHistory())
            texts += "\"" + text + "\" ";
        return texts;
    }
    // Waits until `tries` silent tries wait in the probe (the probe's threads wake the view).
    bool TriesWait(int tries)
    {
        return view.RunUntil([&] { return probe->Waiting() == tries; }, 20s);
    }

    FakeMainWindow view;
    SilentLinksProbe* probe = nullptr;
    std::unique_ptr<CZarvelDlg> dlg;
};

TEST(RunStatusLineTest, WaitsForLinksThatDoNotAnswerThenTriesThemAgainAndCountsIt)
{
    Harness h(12, {Url(4), Url(9)}, 0ms);
    h.dlg->StartCheckAfterImport();
    // Every other row has finished; the two silent links are all that is left.
    ASSERT_TRUE(h.TriesWait(2));
    ASSERT_TRUE(h.StatusBecomes(WaitingForLinksStatusText(2))) << h.Statuses();
    EXPECT_EQ(WaitingForLinksStatusText(2), "Waiting for 2 links that have not answered 等待2个未应答的链接");
    EXPECT_EQ(h.view.ProgressHigh(), 24);
    EXPECT_EQ(h.view.ProgressPosition(), 22);

    h.probe->ReleaseWaitingTries();
    ASSERT_TRUE(h.StatusBecomes(SecondTryStatusText(2))) << h.Statuses();
    EXPECT_EQ(SecondTryStatusText(2), "Second try of 2 links 第二次尝试2个链接");
    // The end of each first try was a step, and each second try has one of its own.
    ASSERT_TRUE(h.TriesWait(2));
    ASSERT_TRUE(h.view.RunUntil([&] { return h.view.ProgressPosition() == 24; }, 20s));
    EXPECT_EQ(h.view.ProgressHigh(), 26);

    h.probe->ReleaseWaitingTries();
    ASSERT_TRUE(h.view.RunUntil([&] { return h.dlg->IsIdle(); }, 20s));
    EXPECT_EQ(h.view.StatusText(), kRunEndedStatus);
    EXPECT_EQ(h.view.ProgressPosition(), 26);
    EXPECT_EQ(h.dlg->Table().Cell(4, ResultColumn::Code), "-1");
    EXPECT_EQ(h.dlg->Table().Cell(5, ResultColumn::Code), "200");
}

TEST(RunStatusLineTest, NamesALinkStillBeingCheckedNotTheLastOneStarted)
{
    // The first row is slow; the others, started after it, answer at once. Before a link
    // counts as slow, the status line names the one still in progress.
    Harness h(8, {Url(0)}, 1h);
    h.dlg->StartCheckAfterImport();
    ASSERT_TRUE(h.TriesWait(1));
    ASSERT_TRUE(h.view.RunUntil([&] { return h.view.ProgressPosition() == 15; }, 20s));
    ASSERT_TRUE(h.StatusBecomes(CheckingStatusText(Url(0)))) << h.Statuses();
    for (const std::string& text : h.view.StatusHistory())
        EXPECT_EQ(text.find("Waiting"), std::string::npos) << text;

    // Stopped: the status line is emptied and stays so.
    h.dlg->OnStopCheck();
    ASSERT_TRUE(h.view.RunUntil([&] { return h.dlg->IsIdle(); }, 20s));
    EXPECT_EQ(h.view.StatusText(), kRunEndedStatus);
    const std::vector<std::string>& history = h.view.StatusHistory();
    ASSERT_GE(history.size(), 2u);
    EXPECT_EQ(history[history.size() - 2], "");
}

TEST(RunStatusLineTest, StatusTexts)
{
    EXPECT_EQ(WaitingForLinksStatusText(1), "Waiting for 1 link that has not answered 等待1个未应答的链接");
    EXPECT_EQ(WaitingForLinksStatusText(1200), "Waiting for 1,200 links that have not answered 等待1200个未应答的链接");
    EXPECT_EQ(SecondTryStatusText(1), "Second try of 1 link 第二次尝试1个链接");
    EXPECT_EQ(SecondTryStatusText(10), "Second try of 10 links 第二次尝试10个链接");
}

}  // namespace
}  // namespace zarvel
