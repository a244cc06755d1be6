// Label: threaded
// zarvel-check's interrupt watcher: the grace that ends a run that does not end by itself, the
// save that a first interrupt lets go to its end, and the later interrupt that ends the save at
// once. The watcher ends its process, so every case runs in a child (a death test).

#include <signal.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "cli/interrupt_watcher.h"

namespace zarvel::cli {
namespace {

using std::chrono::milliseconds;
using ::testing::HasSubstr;
using ::testing::Not;

class InterruptWatcherTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Sends `signal` to the process and waits until the watcher has taken it (polls; gives up
// after a minute).
void InterruptAndWait(const InterruptWatcher& watcher, int signal)
{
    kill(getpid(), signal);
    for (int i = 0; i < 6000 && !watcher.Flag().IsRaised(); ++i)
        std::this_thread::sleep_for(milliseconds(10));
}

// Where a child goes when the watcher should have ended it: an exit status no case expects.
[[noreturn]] void OutliveTheWatcher()
{
    std::this_thread::sleep_for(std::chrono::seconds(60));
    _exit(99);
}

TEST_F(InterruptWatcherTest, ALaterInterruptInTheSaveEndsItAtOnceAndSaysWhatIsNotWritten)
{
    struct Case {
        const char* name;
        int first;
        bool firstInTheSave;  // else while the run goes on
        int second;
        int status;
    };
    const Case cases[] = {
        {"Ctrl-C in the run, again in the save", SIGINT, false, SIGINT, 130},
        {"SIGTERM in the run, Ctrl-C in the save", SIGTERM, false, SIGINT, 143},
        {"both in the save", SIGINT, true, SIGTERM, 130},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                // A grace of an hour: only the second interrupt can end the child in time.
                InterruptWatcher watcher(std::chrono::hours(1));
                if (!c.firstInTheSave)
                    InterruptAndWait(watcher, c.first);
                InterruptWatcher::SavePhase saving(watcher);
                saving.SetUnsaved({"report.html was not written; it is as it was before the run",
                                   "the session s.ini was not saved; it is as it was before the run"});
                if (c.firstInTheSave)
                    InterruptAndWait(watcher, c.first);
                kill(getpid(), c.second);
                OutliveTheWatcher();
            },
            ::testing::ExitedWithCode(c.status),
            HasSubstr("zarvel-check: interrupted again: report.html was not written; it is as it was before the run\n"
                      "zarvel-check: interrupted again: the session s.ini was not saved; it is as it was before "
                      "the run\n"));
    }
}

// The save is held longer than the grace; the grace must not end it. After it the goodbye
// gets a grace of its own, which ends the child that does not end by itself.
TEST_F(InterruptWatcherTest, AFirstInterruptLetsTheSaveGoToItsEnd)
{
    EXPECT_EXIT(
        {
            InterruptWatcher watcher(milliseconds(1));
            {
                InterruptWatcher::SavePhase saving(watcher);
                saving.SetUnsaved({"the session s.ini was not saved; it is as it was before the run"});
                InterruptAndWait(watcher, SIGINT);
                std::this_thread::sleep_for(milliseconds(300));
                saving.SetUnsaved({});
                std::fputs("saved\n", stderr);
            }
            OutliveTheWatcher();
        },
        ::testing::ExitedWithCode(130), HasSubstr("saved\n"));
    // Interrupted while the run goes on and reaching the save within the grace: the grace
    // stops there.
    EXPECT_EXIT(
        {
            InterruptWatcher watcher(milliseconds(2000));
            InterruptAndWait(watcher, SIGTERM);
            {
                InterruptWatcher::SavePhase saving(watcher);
                std::this_thread::sleep_for(milliseconds(3000));
                std::fputs("saved\n", stderr);
            }
            OutliveTheWatcher();
        },
        ::testing::ExitedWithCode(143), HasSubstr("saved\n"));
}

// A run that never reaches its save is ended by the grace; interrupts within it add nothing.
TEST_F(InterruptWatcherTest, TheGraceEndsARunThatDoesNotEndByItself)
{
    EXPECT_EXIT(
        {
            InterruptWatcher watcher(milliseconds(200));
            InterruptAndWait(watcher, SIGINT);
            kill(getpid(), SIGTERM);
            OutliveTheWatcher();
        },
        ::testing::ExitedWithCode(130), Not(HasSubstr("interrupted again")));
}

}  // namespace
}  // namespace zarvel::cli
