// The modes of the files Zarvel writes: reports and exports the user asks for are created as
// the umask allows, a replaced file keeps its mode, and the session file stays private.

#include <sys/stat.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/logic/command_ids.h"
#include "app/logic/zarvel_dlg.h"
#include "store/csv_export.h"
#include "store/detailed_csv_export.h"
#include "store/replace_file.h"
#include "store/session_file.h"
#include "support/fake_link_probe.h"
#include "support/fake_main_window.h"
#include "support/http_test_server.h"
#include "support/program_run.h"
#include "support/scoped_temp_dir.h"

namespace zarvel {
namespace {

using testing::FakeLinkProbe;
using testing::FakeMainWindow;
using testing::ScopedTempDir;

// Writes files in each way the program offers and compares their permission bits with what the
// umask, or the replaced file's own mode, calls for. ScopedUmask sets the umask for a block and
// puts the old one back; it belongs to the whole process, so the object must be alive while the
// files are created. The first test runs a table of Writers in this process, each on a new path
// and over an existing file. The second does the same with zarvel-check as a child process. ModeOf
// reads the result back.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : m_old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_old); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t m_old;
};

mode_t ModeOf(const std::filesystem::path& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return 07777;  // no mode any case expects
    // Drops the file type bits of st_mode, so a plain file compares equal to a value such as 0644.
    return status.st_mode & 07777;
}

// One way of writing a file; true when it was written.
struct Writer {
    // Goes into the trace and into the name of the new file, so it must be unique and contain no
    // slash; with a repeated name the second writer would find the first one's file in place.
    const char* name;
    bool shared;  // a report or export the user asked for, not the program's own file
    std::function<bool(const std::filesystem::path&)> write;
};

// The window's commands that write files, with a table of one checked row.
struct Window {
    explicit Window(const std::filesystem::path& session)
        : dlg(view, std::make_unique<FakeLinkProbe>(), session)
    {
        RowCells cells;
        cells[0] = "1";
        cells[1] = "http://a.example/";
        cells[2] = "正常";
        cells[3] = "200";
        dlg.Table().AppendRow(std::move(cells));
    }
    bool Exported(const std::filesystem::path& path, size_t type)
    {
        view.SetSaveFileChoice(path.string(), type);
        // Clears what earlier exports recorded, so that only a question raised by this export
        // counts as a failure. ExportCsv gives no result here, so success is read from the window
        // and the file. When the path already existed, the file check proves little, and the test
        // compares the content too.
        view.ClearRecords();
        dlg.ExportCsv();
        return view.Questions().empty() && std::filesystem::exists(path);
    }
    bool BookmarksExported(const std::filesystem::path& path)
    {
        view.SetSaveFileChoice(path.string());
        view.ClearRecords();
        dlg.OnCommand(command::kExportBookmarksAll);
        return view.StatusHistory().empty() && std::filesystem::exists(path);
    }

    // Must stay ahead of dlg, which receives it in its constructor: members are built in this
    // order and destroyed in reverse.
    FakeMainWindow view;
    CZarvelDlg dlg;
};

TEST(FileModes, ReportsAndExportsFollowTheUmaskAndTheSessionStaysPrivate)
{
    const ScopedTempDir folder;
    Window window(folder.Path() / "QANT.ini");
    const std::vector<Writer> writers = {
        {"CSV export", true, [&](const auto& path) { return window.Exported(path, 0); }},
        {"CSV export for Excel", true, [&](const auto& path) { return window.Exported(path, 1); }},
        {"detailed CSV export", true, [&](const auto& path) { return window.Exported(path, 2); }},
        {"bookmark file export", true, [&](const auto& path) { return window.BookmarksExported(path); }},
        {"CSV file", true, [&](const auto& path) { return WriteCsvFile(path, "a,b\r\n"); }},
        {"detailed CSV file", true, [&](const auto& path) { return ExportDetailedCsv(window.dlg.Table(), path); }},
        {"session file", false, [&](const auto& path) { return SaveSession(window.dlg.Table(), path); }},
        {"any other file (a browser store's backup)", false, [&](const auto& path) { return WriteFileReplacing(path, "x"); }},
    };
    for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
        const ScopedUmask umask(mask);
        // 0666 gives 0644 under umask 022 and 0600 under 077. In the second case shared and
        // private files look alike, so only the 022 pass tells them apart.
        const mode_t shared = 0666 & ~mask;
        for (const Writer& writer : writers) {
            // Writes the octal digits by hand, because to_string would print 022 as 18 and 077 as
            // 63; the file names below do carry those decimal values.
            SCOPED_TRACE(std::string(writer.name) + ", umask 0" + std::to_string(mask == 022 ? 22 : 77));
            const std::filesystem::path fresh = folder.Path() / ("new-" + std::to_string(mask) + "-" + writer.name);
            ASSERT_TRUE(writer.write(fresh));
            EXPECT_EQ(ModeOf(fresh), writer.shared ? shared : 0600);

            // A file the user gave a mode of their own keeps it, wider or narrower.
            for (const mode_t own : {mode_t{0640}, mode_t{0604}}) {
                const std::filesystem::path replaced = folder.WriteFile("replaced", "old");
                // chmod is not filtered by the umask, so the file gets exactly this mode. 0640 and
                // 0604 both differ from 0644 and 0600, so a replacement that took a new file's
                // mode would be noticed.
                ASSERT_EQ(::chmod(replaced.c_str(), own), 0);
                ASSERT_TRUE(writer.write(replaced));
                EXPECT_EQ(ModeOf(replaced), own);
                // Shows that the writer really replaced the content; a file left untouched would
                // also have kept its mode.
                EXPECT_NE(testing::ReadWholeFile(replaced), "old");
            }
        }

        // The window's own session file, saved as it runs.
        const std::filesystem::path session = folder.Path() / "QANT.ini";
        // Removed so that the save has to create the file, instead of taking over the mode of one
        // left from the pass before.
        std::filesystem::remove(session);
        window.dlg.SaveSession();
        EXPECT_EQ(ModeOf(session), 0600);
    }
}

TEST(FileModes, ZarvelCheckOutputFollowsTheUmaskAndItsSessionStaysPrivate)
{
    testing::HttpTestServer server;
    server.SetAnswer("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n");
    const ScopedTempDir folder;
    for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
        SCOPED_TRACE(mask);
        const std::filesystem::path report = folder.Path() / ("report-" + std::to_string(mask) + ".md");
        const std::filesystem::path session = folder.Path() / ("session-" + std::to_string(mask) + ".ini");
        {
            // The program inherits the umask.
            const ScopedUmask umask(mask);
            const testing::ProgramResult run =
                testing::RunProgram({ZARVEL_CHECK_PROGRAM, "--format", "markdown", "--output", report.string(),
                                     "--session", session.string(), server.Url("/")});
            // Stops here on failure, since the mode checks below need both files written; the
            // empty 200 answer leaves no broken link, hence status 0.
            ASSERT_EQ(run.exitStatus, 0) << run.errors;
        }
        EXPECT_EQ(ModeOf(report), 0666 & ~mask);
        EXPECT_EQ(ModeOf(session), 0600);

        // 0640 matches neither umask's result for a new file, and the second run happens after the
        // umask is restored, so the mode can only survive by being carried over from the old
        // report.
        ASSERT_EQ(::chmod(report.c_str(), 0640), 0);
        const testing::ProgramResult again =
            testing::RunProgram({ZARVEL_CHECK_PROGRAM, "--format", "html", "--output", report.string(), server.Url("/")});
        ASSERT_EQ(again.exitStatus, 0) << again.errors;
        EXPECT_EQ(ModeOf(report), 0640);
    }
}

}  // namespace
}  // namespace zarvel
