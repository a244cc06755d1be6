// zarvel-check --fix, --dry-run and --restore on a Chromium profile in a fixture home, with
// the links answered by a loopback server.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/bookmark_fixtures.h"
#include "support/http_test_server.h"
#include "support/program_run.h"
#include "support/scoped_temp_dir.h"

namespace zarvel {
namespace {

using testing::ReadFile;
using testing::RunProgram;
using testing::ScopedTempDir;
using testing::WriteFile;

// Builds one link entry of a Chromium Bookmarks file. The id must be a single digit, because it
// completes the last group of the guid to twelve characters. Name and url go in unescaped, so they
// must not contain quotes or backslashes.
std::string Node(int id, const std::string& name, const std::string& url)
{
    return "{\n            \"date_added\": \"13300000000000000\",\n            \"date_last_used\": \"0\",\n"
           "            \"guid\": \"00000000-0000-4000-8000-00000000000" + std::to_string(id) + "\",\n"
           "            \"id\": \"" + std::to_string(id) + "\",\n            \"name\": \"" + name + "\",\n"
           "            \"type\": \"url\",\n            \"url\": \"" + url + "\"\n         }";
}

// Builds a top folder around children that are already joined with commas; an empty string gives
// an empty list. The a before the id keeps folder guids apart from those of the links.
std::string Root(int id, const std::string& name, const std::string& children)
{
    return "{\n         \"children\": [ " + children + " ],\n         \"date_added\": \"1\",\n"
           "         \"date_last_used\": \"0\",\n         \"date_modified\": \"1\",\n"
           "         \"guid\": \"00000000-0000-4000-8000-0000000000a" + std::to_string(id) + "\",\n"
           "         \"id\": \"" + std::to_string(id) + "\",\n         \"name\": \"" + name + "\",\n"
           "         \"type\": \"folder\"\n      }";
}

// Gives every test a fresh home with a Chromium profile of three links, one for each outcome:
// working, dead and redirected.
class BookmarkFixCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        // /dead has no answer of its own and falls to the default 404, while /old redirects to a
        // page that works.
        server.SetAnswers({{"/ok", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nok"},
                           {"/old", "HTTP/1.0 301 Moved Permanently\r\nLocation: " + server.Url("/ok") + "\r\n\r\n"}},
                          "HTTP/1.0 404 Not Found\r\n\r\n");
        // Built after the server has started, because the links contain its address. Ids 1 to 3
        // are the folders and 4 to 6 the links.
        original = "{\n   \"checksum\": \"0\",\n   \"roots\": {\n      \"bookmark_bar\": " +
                   Root(1, "Bookmarks bar", Node(4, "ok", server.Url("/ok")) + ", " + Node(5, "dead", server.Url("/dead")) +
                                                ", " + Node(6, "old", server.Url("/old"))) +
                   ",\n      \"other\": " + Root(2, "Other bookmarks", "") + ",\n      \"synced\": " +
                   Root(3, "Mobile bookmarks", "") + "\n   },\n   \"version\": 1\n}\n";
        WriteFile(bookmarks, original);
    }

    // Runs the real program with the fixture's home, which is where it finds the profile.
    testing::ProgramResult Check(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> command{ZARVEL_CHECK_PROGRAM};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return RunProgram(command, home.Path());
    }

    testing::HttpTestServer server;
    // Must stay above the two paths, since members are initialised in the order of their
    // declaration and both are built from it.
    ScopedTempDir home;
    std::filesystem::path userData = home.Path() / ".config" / "chromium";
    std::filesystem::path bookmarks = userData / "Default" / "Bookmarks";
    // The exact bytes written in SetUp, for comparison after each run.
    std::string original;
};

TEST_F(BookmarkFixCli, DryRunPrintsThePlanAndChangesNothing)
{
    const testing::ProgramResult run = Check({"--bookmarks", "chromium", "--fix", "delete-broken,apply-redirects", "--dry-run"});
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    // The number in the second column is the link's place in the run: /ok is 1, /dead 2 and /old
    // 3. The working link gets no line.
    EXPECT_EQ(run.output, "delete\t2\t" + server.Url("/dead") + "\tbroken in Bookmarks bar\n"
                          "replace\t3\t" + server.Url("/old") + "\t" + server.Url("/ok") + " (301)\n"
                          "0 moved, 1 deleted (0 duplicates), 1 replaced\n");
    EXPECT_EQ(ReadFile(bookmarks), original);
    // The profile folder still holds one entry, so the dry run left neither a backup nor a
    // temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(bookmarks.parent_path()), {}), 1);
}

TEST_F(BookmarkFixCli, FixWritesTheStoreAfterABackupAndRestorePutsItBack)
{
    const testing::ProgramResult run = Check({"--bookmarks", "chromium", "--fix=move-broken"});
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_NE(run.errors.find("backup: "), std::string::npos);
    const std::string changed = ReadFile(bookmarks);
    EXPECT_NE(changed.find("Broken links 失效链接"), std::string::npos);
    const testing::ProgramResult restored = Check({"--restore", "chromium"});
    EXPECT_EQ(restored.exitStatus, 0) << restored.errors;
    // Compared byte for byte, so a restore that merely wrote equivalent JSON would fail.
    EXPECT_EQ(ReadFile(bookmarks), original);
}

TEST_F(BookmarkFixCli, RefusalsExitTwoAndSayWhy)
{
    struct Case {
        std::vector<std::string> arguments;
        const char* says;
    };
    // The browser runs (this process stands in for it).
    std::string host(256, '\0');
    // A cut-off name may come without a terminator. Leaving out the last byte keeps one zero in
    // the string, so the find below always succeeds.
    gethostname(host.data(), host.size() - 1);
    host.resize(host.find('\0'));
    // Chromium's lock is a symbolic link whose target text is host-pid and names no real file.
    // This process is alive on this host, so the lock counts as held.
    std::filesystem::create_symlink(host + "-" + std::to_string(getpid()), userData / "SingletonLock");
    // The lock stands during all of these runs. Bad arguments are still reported by their own
    // message, not as a running browser.
    const Case cases[] = {
        {{"--bookmarks", "chromium", "--fix", "delete-broken"}, "close it first"},
        {{"--restore", "chromium"}, "close it first"},
        {{"--bookmarks", "chromium", "--fix", "delete-everything"}, "unknown fix 'delete-everything'"},
        {{"--bookmarks", "chromium", "--dry-run"}, "--dry-run goes with --fix"},
        {{"--bookmarks", "chromium", "-f", "x.txt", "--fix", "dedupe"}, "exactly one source"},
        {{"--bookmarks", "brave", "--fix", "dedupe"}, "no bookmarks of 'brave' found"},
    };
    for (const Case& c : cases) {
        const testing::ProgramResult run = Check(c.arguments);
        EXPECT_EQ(run.exitStatus, 2) << c.says;
        EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
    }
    EXPECT_EQ(ReadFile(bookmarks), original);
    // With the lock in place the restore would also exit with 2, but for the other reason. No fix
    // has succeeded in this home, so there is no backup.
    std::filesystem::remove(userData / "SingletonLock");
    // No backup yet: nothing to restore.
    const testing::ProgramResult nothing = Check({"--restore", "chromium"});
    EXPECT_EQ(nothing.exitStatus, 2);
    EXPECT_NE(nothing.errors.find("no backup"), std::string::npos);
}

}  // namespace
}  // namespace zarvel
