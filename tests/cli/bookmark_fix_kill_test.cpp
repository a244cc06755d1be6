// zarvel-check --fix killed at every step that writes (each write, flush, rename and removal of
// the backup and of the store, one run per step, by strace's fault injection): afterwards the
// store and every backup are each either complete or absent, and --restore gives back the
// original. Skipped where strace cannot trace (no strace, or tracing not allowed here).

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fix/bookmark_fixer.h"
#include "fix/chromium_bookmarks_file.h"
#include "fix/store_backups.h"
#include "support/bookmark_fixtures.h"
#include "support/firefox_places_fixture.h"
#include "support/http_test_server.h"
#include "support/program_run.h"
#include "support/scoped_temp_dir.h"

namespace zarvel {
namespace {

using testing::ProgramResult;
using testing::ReadFile;
using testing::WriteFile;

// The steps that change files, by the system calls that make them.
constexpr const char* kWritingCalls[] = {"write", "pwrite64", "fsync", "fdatasync", "rename", "unlink", "ftruncate"};
// A bound on the runs per call: no fix of these small stores makes this many.
constexpr int kMostSteps = 300;

bool StraceWorks()
{
    const ProgramResult probe = testing::RunProgram({"strace", "-f", "-o", "/dev/null", "true"}, testing::ProgramSetting{});
    return probe.exitStatus == 0;
}

class FixKilledAtEveryWrite : public ::testing::TestWithParam<FixStoreKind> {
protected:
    void SetUp() override
    {
        if (!StraceWorks())
            GTEST_SKIP() << "strace cannot trace programs here";
        server.SetAnswers({{"/ok", "HTTP/1.0 200 OK\r\n\r\nok"},
                           {"/old", "HTTP/1.0 301 Moved Permanently\r\nLocation: " + server.Url("/ok") + "\r\n\r\n"}},
                          "HTTP/1.0 404 Not Found\r\n\r\n");
        std::string error;
        if (GetParam() == FixStoreKind::Firefox) {
            const std::filesystem::path firefox = home.Path() / ".mozilla" / "firefox";
            WriteFile(firefox / "profiles.ini", "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default\n"
                                                "IsRelative=1\nPath=abcd.default\nDefault=1\n");
            target.kind = FixStoreKind::Firefox;
            target.store = firefox / "abcd.default" / "places.sqlite";
            std::filesystem::create_directories(target.store.parent_path());
            ASSERT_TRUE(testing::MakeFirefoxPlaces(target.store, error)) << error;
            const std::string urls = "UPDATE moz_places SET url = CASE id WHEN 100 THEN '" + server.Url("/ok") +
                                     "' WHEN 101 THEN '" + server.Url("/dead") + "' WHEN 102 THEN '" +
                                     server.Url("/dead2") + "' WHEN 103 THEN '" + server.Url("/old") + "' ELSE '" +
                                     server.Url("/ok2") + "' END";
            ASSERT_TRUE(testing::QueryRows(target.store, urls.c_str(), true).empty());
            selector = "firefox";
        } else {
            target.kind = FixStoreKind::Chromium;
            target.store = home.Path() / ".config" / "chromium" / "Default" / "Bookmarks";
            std::string text = ReadFile(std::filesystem::path(ZARVEL_FIXTURES_DIR) / "chromium" /
                                        "bookmarks_with_folders.json");
            for (const auto& [from, to] : {std::pair{"https://example.com/", "/ok"}, {"http://deep.example/", "/dead"},
                                           {"http://news.example/daily?a=1&b=2", "/old"}})
                for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
                    text.replace(at, std::string(from).size(), server.Url(to));
            const std::optional<JsonValue> document = ParseBookmarksJson(text);
            ASSERT_TRUE(document);
            const JsonValue* checksum = document->Find("checksum");
            ASSERT_NE(checksum, nullptr);
            text.replace(checksum->sourceBegin(), checksum->sourceEnd() - checksum->sourceBegin(),
                         "\"" + ChromiumBookmarksChecksum(*document) + "\"");
            WriteFile(target.store, text);
            selector = "chromium";
        }
        target.profileFolder = target.store.parent_path();
        originalBytes = ReadFile(target.store);
        original = Bookmarks(target.store);
        ASSERT_FALSE(original.empty());

        // The fix once, whole: what a finished fix leaves.
        ASSERT_EQ(Fix({}).exitStatus, 0);
        fixed = Bookmarks(target.store);
        ASSERT_NE(fixed, original);
        Reset();
    }

    ProgramResult Fix(std::vector<std::string> prefix)
    {
        std::vector<std::string> command = std::move(prefix);
        for (const char* argument : {ZARVEL_CHECK_PROGRAM, "--bookmarks", "", "--fix", "move-broken,apply-redirects"})
            command.push_back(argument);
        command[command.size() - 3] = selector;
        return Run(std::move(command));
    }

    // LeakSanitizer's check at exit needs to trace the program itself, which it cannot under
    // strace: it is left out here (the other suites run the same code with it).
    testing::ProgramResult Run(std::vector<std::string> command) const
    {
        testing::ProgramSetting setting;
        setting.environment = {{"HOME", home.Path().string()}, {"ASAN_OPTIONS", "detect_leaks=0"}};
        setting.unset = {"XDG_CONFIG_HOME"};
        return testing::RunProgram(std::move(command), setting);
    }

    // The bookmarks of a store or backup, or one line saying what is wrong with it.
    std::vector<std::string> Bookmarks(const std::filesystem::path& file) const
    {
        const BackupCheck check = CheckStoreBackup(target, file);
        if (!check.complete)
            return {"not complete: " + check.problem};
        FixTarget copy = target;
        copy.store = file;
        std::string error;
        std::vector<std::string> lines;
        if (const std::optional<FixStoreSnapshot> snapshot = ReadFixStore(copy, error))
            for (const StoreBookmark& bookmark : snapshot->bookmarks)
                lines.push_back(bookmark.folderPath + " " + bookmark.title + " " + bookmark.url);
        return lines;
    }

    // Back to the original store, nothing beside it.
    void Reset()
    {
        for (const auto& entry : std::filesystem::directory_iterator(target.profileFolder))
            if (entry.path().filename().string().starts_with(target.store.filename().string()))
                std::filesystem::remove(entry.path());
        WriteFile(target.store, originalBytes);
    }

    testing::HttpTestServer server;
    testing::ScopedTempDir home;
    FixTarget target;
    std::string selector;
    std::string originalBytes;
    std::vector<std::string> original;
    std::vector<std::string> fixed;
};

TEST_P(FixKilledAtEveryWrite, LeavesEverythingWholeAndRestoreGivesBackTheOriginal)
{
    int kills = 0;
    for (const char* call : kWritingCalls) {
        for (int step = 1; step <= kMostSteps; ++step) {
            const std::string inject = std::string("inject=") + call + ":signal=KILL:when=" + std::to_string(step);
            const ProgramResult run = Fix({"strace", "-f", "-o", "/dev/null", "-e", std::string("trace=") + call, "-e", inject});
            const std::string where = std::string(call) + " #" + std::to_string(step);
            if (run.exitStatus == 0) {
                EXPECT_EQ(Bookmarks(target.store), fixed) << where;
                Reset();
                break;  // this call has no later step
            }
            // Anything but the kill is a failure of its own, not a step.
            ASSERT_EQ(run.exitStatus, -1) << where << ": " << run.errors;
            ++kills;
            // A transaction cut short leaves its journal: the browser's next open rolls it back.
            if (GetParam() == FixStoreKind::Firefox)
                (void)testing::QueryRows(target.store, "SELECT count(*) FROM moz_bookmarks", true);
            const std::vector<std::string> store = Bookmarks(target.store);
            EXPECT_TRUE(store == original || store == fixed) << where << ": " << store.front();
            for (const StoreBackup& backup : ListStoreBackups(target))
                EXPECT_EQ(Bookmarks(backup.path), original) << where << ": " << backup.path;
            const ProgramResult restore = Run({ZARVEL_CHECK_PROGRAM, "--restore", selector});
            if (store == fixed) {
                EXPECT_EQ(restore.exitStatus, 0) << where << ": " << restore.errors;
            }
            EXPECT_EQ(Bookmarks(target.store), original) << where << ": " << restore.errors;
            Reset();
        }
    }
    EXPECT_GT(kills, 5);
    std::printf("killed at %d steps\n", kills);
}

INSTANTIATE_TEST_SUITE_P(BothBrowsers, FixKilledAtEveryWrite,
                         ::testing::Values(FixStoreKind::Chromium, FixStoreKind::Firefox),
                         [](const auto& test) { return test.param == FixStoreKind::Firefox ? "Firefox" : "Chromium"; });

}  // namespace
}  // namespace zarvel
