// Label: threaded
// Keeping the session while the window runs: the row snapshot, the background writer, the
// autosave triggers and their failures, two windows on one session file, and the mode of a
// replaced file.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/logic/command_ids.h"
#include "app/logic/zarvel_dlg.h"
#include "store/replace_file.h"
#include "store/session_file.h"
#include "store/session_snapshot.h"
#include "store/session_writer.h"
#include "support/fake_link_probe.h"
#include "support/fake_main_window.h"
#include "support/file_size_limit.h"
#include "support/scoped_temp_dir.h"

namespace zarvel {
namespace {

using namespace std::chrono_literals;
using testing::FakeLinkProbe;
using testing::FakeMainWindow;
using testing::FileSizeLimit;
using testing::ReadWholeFile;
using testing::ScopedTempDir;

RowCells Row(int id, std::string url, std::string code = "")
{
    RowCells cells;
    cells[static_cast<size_t>(ResultColumn::Id)] = std::to_string(id);
    cells[static_cast<size_t>(ResultColumn::Url)] = std::move(url);
    cells[static_cast<size_t>(ResultColumn::Code)] = std::move(code);
    return cells;
}

mode_t ModeOf(const std::filesystem::path& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

TEST(ReplaceFileTest, KeepsTheModeAndOwnerOfTheReplacedFileAndMakesNewFilesPrivate)
{
    ScopedTempDir folder;
    const mode_t oldMask = ::umask(022);
    const auto path = folder.Path() / "QANT.ini";
    ASSERT_TRUE(WriteFileReplacing(path, "first"));
    EXPECT_EQ(ModeOf(path), 0600u) << "a new file may hold internal links and user names";

    for (const mode_t mode : {0600u, 0640u, 0644u, 0400u, 0660u}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ASSERT_TRUE(WriteFileReplacing(path, "again"));
        EXPECT_EQ(ModeOf(path), mode);
        EXPECT_EQ(ReadWholeFile(path), "again");
    }
    if (::geteuid() == 0) {
        // Running as root, the owner and group of the replaced file stay too.
        ASSERT_EQ(::chown(path.c_str(), 12345, 23456), 0);
        ASSERT_TRUE(WriteFileReplacing(path, "owned"));
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 12345u);
        EXPECT_EQ(info.st_gid, 23456u);
    }
    ::umask(oldMask);
}

// The snapshot follows every kind of change of the table, and one taken earlier keeps the
// rows as they were.
TEST(SessionSnapshotTest, FollowsTheTableAndKeepsEarlierSnapshotsUnchanged)
{
    ResultsTable table;
    for (int i = 0; i < 30; ++i)
        table.AppendRow(Row(i + 1, "http://h" + std::to_string(i) + ".example/"));
    SessionRowMirror mirror(table);
    std::mt19937 random(7);
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(step);
        const SessionSnapshot before = mirror.Snapshot();
        const std::string beforeText = BuildSessionText(table);
        const std::uint64_t changesBefore = mirror.ChangeCount();
        const int rows = table.RowCount();
        const int row = rows > 0 ? static_cast<int>(random() % static_cast<unsigned>(rows)) : 0;
        switch (random() % 8) {
        case 0: table.InsertRow(row, Row(99, "http://new" + std::to_string(step) + ".example/")); break;
        case 1: table.DeleteRow(row); break;
        case 2: table.SetCell(row, ResultColumn::Code, std::to_string(step)); break;
        case 3: table.ClearResultCellsFrom(row, false); break;
        case 4: table.RenumberIds(row); break;
        case 5:
            table.SetSelected(row, true);
            table.SetSelected(rows - 1 - row, true);
            table.DeleteSelectedRows();
            break;
        case 6:
            if (step % 50 == 0)
                table.ReplaceAllRows({Row(1, "http://only.example/", "200")});
            break;
        default: table.SetAllSelected(true); break;  // not a change of the session
        }
        ASSERT_EQ(BuildSessionText(mirror.Snapshot()), BuildSessionText(table));
        ASSERT_EQ(BuildSessionText(before), beforeText);
        if (mirror.ChangeCount() == changesBefore) {
            ASSERT_EQ(BuildSessionText(table), beforeText);
        }
        if (table.RowCount() < 5) {
            for (int i = 0; i < 20; ++i)
                table.AppendRow(Row(table.RowCount() + 1, "http://more" + std::to_string(step * 100 + i) + ".example/"));
        }
    }
}

// Collects the writer's reports (they come on its thread).
class Reports {
public:
    void Add(const SessionWriteReport& report)
    {
        std::lock_guard lock(m_mutex);
        m_reports.push_back(report);
    }
    std::vector<SessionWriteReport> All()
    {
        std::lock_guard lock(m_mutex);
        return m_reports;
    }

private:
    std::mutex m_mutex;
    std::vector<SessionWriteReport> m_reports;
};

TEST(SessionWriterTest, KeepsAFileAnotherProgramPutThereAndWritesADeletedOneAgain)
{
    ScopedTempDir folder;
    const auto path = folder.Path() / "QANT.ini";
    ResultsTable table;
    table.AppendRow(Row(1, "http://a.example/", "200"));
    SessionRowMirror mirror(table);
    Reports reports;
    BackgroundSessionWriter writer(path, [&](const SessionWriteReport& r) { reports.Add(r); }, [] {});

    writer.Submit(mirror.Snapshot(), 1);
    SessionWriteReport report = writer.WaitUntilWritten();
    ASSERT_TRUE(report.written);
    EXPECT_TRUE(report.keptOutsideFile.empty());
    const std::string ours = ReadWholeFile(path);

    // Another program replaces the file: it is moved aside, whole, before ours is written.
    const std::string theirs = "[RESULT]\r\nCOUNT=1\r\n[1]\r\nURL=\"http://theirs.example/\"\r\n";
    folder.WriteFile("other", theirs);
    std::filesystem::rename(folder.Path() / "other", path);
    writer.Submit(mirror.Snapshot(), 2);
    report = writer.WaitUntilWritten();
    ASSERT_TRUE(report.written);
    ASSERT_FALSE(report.keptOutsideFile.empty());
    EXPECT_EQ(ReadWholeFile(report.keptOutsideFile), theirs);
    EXPECT_EQ(ReadWholeFile(path), ours);

    // Edited in place counts as replaced too.
    folder.WriteFile("QANT.ini", theirs + "\r\n");
    writer.Submit(mirror.Snapshot(), 3);
    report = writer.WaitUntilWritten();
    EXPECT_FALSE(report.keptOutsideFile.empty());

    // Deleted: written again, said so.
    std::filesystem::remove(path);
    writer.Submit(mirror.Snapshot(), 4);
    report = writer.WaitUntilWritten();
    ASSERT_TRUE(report.written);
    EXPECT_TRUE(report.fileWasDeleted);
    EXPECT_EQ(ReadWholeFile(path), ours);

    // Our own file again: nothing to report.
    writer.Submit(mirror.Snapshot(), 5);
    report = writer.WaitUntilWritten();
    EXPECT_TRUE(report.written && !report.fileWasDeleted && report.keptOutsideFile.empty());
    EXPECT_EQ(reports.All().size(), 5u);
}

class AutosaveTest : public ::testing::Test {
protected:
    std::unique_ptr<CZarvelDlg> Open(FakeMainWindow& window, std::chrono::milliseconds interval = 1h)
    {
        auto dlg = std::make_unique<CZarvelDlg>(window, std::make_unique<FakeLinkProbe>(), path);
        dlg->OnInitDialog();
        dlg->SetAutosaveIntervalForTesting(interval);
        return dlg;
    }
    void StartSession(int rows)
    {
        ResultsTable table;
        for (int i = 0; i < rows; ++i)
            table.AppendRow(Row(i + 1, "http://h" + std::to_string(i) + ".example/"));
        ASSERT_TRUE(SaveSession(table, path));
    }
    std::optional<std::vector<RowCells>> Saved() { return ParseSessionText(ReadWholeFile(path)); }
    // Runs the window thread until the file holds `rows` rows whose first Code is `code`.
    bool WaitForSaved(size_t rows, const std::string& code, std::chrono::milliseconds bound = 20s)
    {
        return view.RunUntil(
            [&] {
                const auto saved = Saved();
                return saved && saved->size() == rows && (*saved)[0][static_cast<size_t>(ResultColumn::Code)] == code;
            },
            bound);
    }
    static int Count(const std::vector<std::string>& texts, const std::string& start)
    {
        int count = 0;
        for (const std::string& text : texts)
            count += text.rfind(start, 0) == 0 ? 1 : 0;
        return count;
    }

    ScopedTempDir folder;
    std::filesystem::path path = folder.Path() / "QANT.ini";
    FakeMainWindow view;
};

TEST_F(AutosaveTest, AChangedCellIsSavedAnIntervalLaterAndRemovalsAtOnce)
{
    StartSession(3);
    auto dlg = Open(view, 50ms);
    ASSERT_EQ(dlg->Table().RowCount(), 3);
    dlg->Table().SetCell(0, ResultColumn::Code, "404");
    EXPECT_TRUE(WaitForSaved(3, "404")) << "the interval passed without a save";

    dlg->SetAutosaveIntervalForTesting(1h);
    dlg->Table().SetCell(0, ResultColumn::Code, "500");  // arms an hour's timer
    view.AnswerNext(MessageBoxAnswer::Yes);
    dlg->OnCommand(command::kRemoveAllRows);
    EXPECT_TRUE(view.RunUntil([&] { const auto s = Saved(); return !s; }, 20s))
        << "removing rows must save without waiting for the interval";
    EXPECT_EQ(ReadWholeFile(path), "[RESULT]\r\nCOUNT=0\r\n");
}

TEST_F(AutosaveTest, TheEndOfARunSaves)
{
    StartSession(4);
    auto dlg = Open(view);
    dlg->OnCommand(command::kRecheck);
    ASSERT_TRUE(view.RunUntil([&] { return dlg->IsIdle(); }, 20s));
    ASSERT_EQ(dlg->Table().Cell(0, ResultColumn::Code), "200");
    EXPECT_TRUE(WaitForSaved(4, "200"));
}

// Exit saves the session; a table that has not changed since it was loaded or last saved is
// already in the file, which is then left as it is (a large session need not be written and
// flushed to the disk again), unless another program has touched the file meanwhile.
TEST_F(AutosaveTest, ExitWritesAnUnchangedTableOnlyWhenTheFileIsNotTheOneItLeft)
{
    const auto inode = [&] {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0);
        return info.st_ino;
    };
    StartSession(3);
    const std::string loaded = ReadWholeFile(path);
    const auto loadedInode = inode();
    {
        auto dlg = Open(view);
        dlg->Table().SetSelected(1, true);  // not a change of the session
        dlg->OnExit();
        EXPECT_EQ(view.CloseCalls(), 1);
        dlg->OnDestroy();
    }
    EXPECT_EQ(inode(), loadedInode) << "written again";
    EXPECT_EQ(ReadWholeFile(path), loaded);

    // A change saved in the background, then nothing more: the exit waits for that save only.
    {
        FakeMainWindow window;
        auto dlg = Open(window);
        dlg->Table().SetCell(0, ResultColumn::Code, "404");
        dlg->AutosaveSession();
        dlg->OnExit();
        dlg->OnDestroy();
    }
    ASSERT_TRUE(Saved());
    EXPECT_EQ((*Saved())[0][static_cast<size_t>(ResultColumn::Code)], "404");

    // Another program's file in its place is kept aside and the table written.
    {
        FakeMainWindow window;
        auto dlg = Open(window);
        ASSERT_TRUE(WriteFileReplacing(path, "[RESULT]\r\nCOUNT=0\r\n"));
        dlg->OnExit();
        dlg->OnDestroy();
    }
    ASSERT_TRUE(Saved());
    EXPECT_EQ(Saved()->size(), 3u);
    int asides = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        asides += entry.path().filename().string().rfind("QANT.ini.outside-", 0) == 0 ? 1 : 0;
    EXPECT_EQ(asides, 1);
}

TEST_F(AutosaveTest, AFailingSaveKeepsTheOldFileSaysSoOnceAndIsTriedAgain)
{
    StartSession(200);
    const std::string before = ReadWholeFile(path);
    auto dlg = Open(view, 30ms);
    {
        FileSizeLimit limit(before.size() / 2);  // as a full disk
        ASSERT_TRUE(limit.Active());
        dlg->Table().SetCell(0, ResultColumn::Code, "0");
        dlg->AutosaveSession();
        ASSERT_TRUE(view.RunUntil([&] { return Count(view.StatusHistory(), "Session not saved") > 0; }, 20s));
        // More attempts, on request and by the retry timer meanwhile, fail the same way.
        for (const char* code : {"1", "2"}) {
            dlg->Table().SetCell(0, ResultColumn::Code, code);
            dlg->SaveSession();
            view.RunPending();
        }
        EXPECT_EQ(ReadWholeFile(path), before) << "the old session must stay";
        EXPECT_EQ(Count(view.StatusHistory(), "Session not saved"), 1) << "one message, not one per attempt";
        EXPECT_NE(view.StatusText().find("File too large"), std::string::npos) << view.StatusText();
        // A run's status texts replace the message; the lasting notice stays.
        view.SetStatusText("Checking 1/200 …");
        EXPECT_NE(view.SaveProblem().find("File too large"), std::string::npos) << view.SaveProblem();
    }
    // Room again: the retry saves without any further change, and the notice goes.
    EXPECT_TRUE(WaitForSaved(200, "2"));
    EXPECT_TRUE(view.RunUntil([&] { return view.SaveProblem().empty(); }, 20s));
    EXPECT_EQ(Count(view.StatusHistory(), "Session not saved"), 1);
}

TEST_F(AutosaveTest, ASecondWindowOnTheSameSessionOpensItReadOnlyOrNotAtAll)
{
    StartSession(2);
    // Left by a window killed while saving; the next window that holds the session clears it.
    const auto leftover = folder.WriteFile("QANT.ini.tmp-4242-0", "[RESULT]\r\nCOU");
    auto first = Open(view);
    EXPECT_FALSE(std::filesystem::exists(leftover));

    FakeMainWindow refusedView;
    refusedView.AnswerNext(MessageBoxAnswer::No);
    auto refused = Open(refusedView);
    ASSERT_EQ(refusedView.Questions().size(), 1u);
    EXPECT_NE(refusedView.Questions()[0].text.find("read-only"), std::string::npos);
    EXPECT_EQ(refusedView.Questions()[0].defaultButton, MessageBoxAnswer::Yes);
    EXPECT_TRUE(refused->IsClosing());
    EXPECT_EQ(refusedView.CloseCalls(), 1);
    refused->Table().AppendRow(Row(9, "http://refused.example/"));
    refused->OnDestroy();
    refused.reset();

    FakeMainWindow readOnlyView;
    readOnlyView.AnswerNext(MessageBoxAnswer::Yes);
    auto readOnly = Open(readOnlyView);
    EXPECT_TRUE(readOnly->IsSessionReadOnly());
    ASSERT_EQ(readOnly->Table().RowCount(), 2) << "read-only still shows the session";
    view.AnswerNext(MessageBoxAnswer::Yes);
    readOnlyView.AnswerNext(MessageBoxAnswer::Yes);
    readOnly->OnCommand(command::kRemoveAllRows);
    readOnly->OnExit();
    readOnly.reset();
    ASSERT_EQ(Saved()->size(), 2u) << "a read-only window never writes";

    // The first window writes as before; once it is gone the next one is not asked.
    first->Table().SetCell(1, ResultColumn::Code, "301");
    first->OnExit();
    first.reset();
    ASSERT_EQ((*Saved())[1][static_cast<size_t>(ResultColumn::Code)], "301");
    FakeMainWindow nextView;
    auto next = Open(nextView);
    EXPECT_TRUE(nextView.Questions().empty());
    EXPECT_FALSE(next->IsSessionReadOnly());
}

}  // namespace
}  // namespace zarvel
