// zarvel-check --fix, --dry-run and --restore on a Chromium profile in a fixture home, with
// the links answered by a loopback server.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fix/chromium_bookmarks_file.h"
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

// One bookmark as a Chromium JSON object. The id is also the guid's last digit, so it has to stay
// a single digit for the guid to keep its length. Name and URL are pasted in without escaping: a
// quote or backslash in them would break the JSON.
std::string Node(int id, const std::string& name, const std::string& url)
{
    return "{\n            \"date_added\": \"13300000000000000\",\n            \"date_last_used\": \"0\",\n"
           "            \"guid\": \"00000000-0000-4000-8000-00000000000" + std::to_string(id) + "\",\n"
           "            \"id\": \"" + std::to_string(id) + "\",\n            \"name\": \"" + name + "\",\n"
           "            \"type\": \"url\",\n            \"url\": \"" + url + "\"\n         }";
}

// One root folder around children that are already JSON, joined by commas; an empty string gives
// an empty folder. The "a" before the id in the guid keeps it apart from the guid of any bookmark
// made by Node.
std::string Root(int id, const std::string& name, const std::string& children)
{
    return "{\n         \"children\": [ " + children + " ],\n         \"date_added\": \"1\",\n"
           "         \"date_last_used\": \"0\",\n         \"date_modified\": \"1\",\n"
           "         \"guid\": \"00000000-0000-4000-8000-0000000000a" + std::to_string(id) + "\",\n"
           "         \"id\": \"" + std::to_string(id) + "\",\n         \"name\": \"" + name + "\",\n"
           "         \"type\": \"folder\"\n      }";
}

// The text with the checksum Chromium computes for it, as every file Chromium writes has.
std::string WithChecksum(std::string text)
{
    // The checksum is computed while the document still holds the placeholder, which works because
    // Chromium's checksum does not cover its own field. Text that does not parse, or has no
    // checksum, comes back as it was.
    const std::optional<JsonValue> document = ParseBookmarksJson(text);
    const JsonValue* checksum = document ? document->Find("checksum") : nullptr;
    if (checksum != nullptr)
        text.replace(checksum->sourceBegin(), checksum->sourceEnd() - checksum->sourceBegin(), "\"" + ChromiumBookmarksChecksum(*document) + "\"");
    return text;
}

// Each test gets its own server, home and store of four bookmarks, one for each outcome: a good
// page, a dead one, a permanent redirect and a server that gives no answer.
class BookmarkFixCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The dead page needs no entry of its own: a path not listed here gets the 404 given last.
        server.SetAnswers({{"/ok", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nok"},
                           {"/old", "HTTP/1.0 301 Moved Permanently\r\nLocation: " + server.Url("/ok") + "\r\n\r\n"}},
                          "HTTP/1.0 404 Not Found\r\n\r\n");
        original = "{\n   \"checksum\": \"0\",\n   \"roots\": {\n      \"bookmark_bar\": " +
                   Root(1, "Bookmarks bar", Node(4, "ok", server.Url("/ok")) + ", " + Node(5, "dead", server.Url("/dead")) +
                                                ", " + Node(6, "old", server.Url("/old")) + ", " +
                                                Node(7, "router", "http://127.0.0.1:1/")) +
                   ",\n      \"other\": " + Root(2, "Other bookmarks", "") + ",\n      \"synced\": " +
                   Root(3, "Mobile bookmarks", "") + "\n   },\n   \"version\": 1\n}\n";
        // Has to come after the URLs are in place: they carry the server's address, so the
        // checksum cannot be a constant.
        original = WithChecksum(original);
        WriteFile(bookmarks, original);
    }

    testing::ProgramResult Check(const std::vector<std::string>& arguments)
    {
        // The program runs with the temporary home, so "chromium" finds the fixture's profile
        // there.
        std::vector<std::string> command{ZARVEL_CHECK_PROGRAM};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return RunProgram(command, home.Path());
    }

    testing::HttpTestServer server;
    ScopedTempDir home;
    // Members are initialized in the order they are declared, so home has to stay above the two
    // paths built from it.
    std::filesystem::path userData = home.Path() / ".config" / "chromium";
    std::filesystem::path bookmarks = userData / "Default" / "Bookmarks";
    std::string original;
};

TEST_F(BookmarkFixCli, DryRunPrintsThePlanAndChangesNothing)
{
    // The second column of the plan is the bookmark's place in the store, counted from 1: dead is
    // 2, old is 3 and router is 4. The good page is 1 and gets no line, as nothing would be done
    // to it.
    const testing::ProgramResult run = Check({"--bookmarks", "chromium", "--fix", "delete-broken,apply-redirects", "--dry-run"});
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    // A server that does not answer proves nothing: that bookmark stays. The dead page was
    // asked twice, the second time at the end of the run.
    EXPECT_EQ(run.output, "delete\t2\t" + server.Url("/dead") + "\tbroken in Bookmarks bar\n"
                          "replace\t3\t" + server.Url("/old") + "\t" + server.Url("/ok") + " (301)\n"
                          "keep\t4\thttp://127.0.0.1:1/\tkept: no answer from the server\n"
                          "0 moved, 1 deleted (0 duplicates), 1 replaced, 1 broken kept without proof\n");
    int deadRequests = 0;
    for (const testing::HttpTestRequest& request : server.Requests())
        deadRequests += request.Target() == "/dead" ? 1 : 0;
    EXPECT_EQ(deadRequests, 2);
    EXPECT_EQ(ReadFile(bookmarks), original);
    // The store is the folder's only entry, so the dry run left neither a backup nor a temporary
    // file beside it.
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
    // Compares bytes, not bookmarks: layout and checksum have to come back as well.
    EXPECT_EQ(ReadFile(bookmarks), original);
}

TEST_F(BookmarkFixCli, BackupsAreListedAndEachRestoreGoesOneFixFurtherBack)
{
    ASSERT_EQ(Check({"--bookmarks", "chromium", "--fix=move-broken"}).exitStatus, 0);
    const std::string afterFirst = ReadFile(bookmarks);
    const testing::ProgramResult second = Check({"--bookmarks", "chromium", "--fix=apply-redirects"});
    ASSERT_EQ(second.exitStatus, 0) << second.errors;
    // Without a real change by the second fix, the two restores below could not be told apart.
    ASSERT_NE(ReadFile(bookmarks), afterFirst);

    const testing::ProgramResult listed = Check({"--list-backups", "chromium"});
    EXPECT_EQ(listed.exitStatus, 0) << listed.errors;
    const std::vector<std::string> lines = testing::OutputLines(listed.output);
    // Stops the test here on a wrong count, since lines[0] is read below.
    ASSERT_EQ(lines.size(), 2u) << listed.output;
    for (const std::string& line : lines) {
        EXPECT_TRUE(line.starts_with("Bookmarks.zarvel-")) << line;
        // Both backups hold four bookmarks, because moving a bookmark or replacing its URL does
        // not change how many there are.
        EXPECT_NE(line.find(" UTC\t4 bookmarks"), std::string::npos) << line;
    }
    // The newest backup is listed first, with its name before the first tab. It was made just
    // before the second fix, so it holds the state after the first one.
    const std::string newest = lines[0].substr(0, lines[0].find('\t'));

    // A restored backup is renamed with ".restored" and not picked again, so the second restore
    // reaches the older one and the third finds none left.
    EXPECT_EQ(Check({"--restore", "chromium"}).exitStatus, 0);
    EXPECT_EQ(ReadFile(bookmarks), afterFirst);
    EXPECT_EQ(Check({"--restore", "chromium"}).exitStatus, 0);
    EXPECT_EQ(ReadFile(bookmarks), original);
    const testing::ProgramResult none = Check({"--restore", "chromium"});
    EXPECT_EQ(none.exitStatus, 2);
    EXPECT_NE(none.errors.find("no complete backup"), std::string::npos) << none.errors;
    // A backup by name, put back once already or not.
    const testing::ProgramResult named = Check({"--restore", "chromium", "--backup", newest + ".restored"});
    EXPECT_EQ(named.exitStatus, 0) << named.errors;
    EXPECT_EQ(ReadFile(bookmarks), afterFirst);
    const testing::ProgramResult unknown = Check({"--restore", "chromium", "--backup", "Bookmarks.zarvel-x"});
    EXPECT_EQ(unknown.exitStatus, 2);
    EXPECT_NE(unknown.errors.find("no backup named"), std::string::npos) << unknown.errors;
}

TEST_F(BookmarkFixCli, RefusalsExitTwoAndSayWhy)
{
    struct Case {
        std::vector<std::string> arguments;
        const char* says;
    };
    // The browser runs (this process stands in for it).
    std::string host(256, '\0');
    // The last byte is kept out of the call's reach and stays zero, so the find below has a
    // terminator to meet even if the name was cut short.
    gethostname(host.data(), host.size() - 1);
    host.resize(host.find('\0'));
    // Chromium's lock is a symbolic link whose target is text, host name and process id, as in
    // "box-4242"; no such file has to exist. The id must belong to a live process, hence this
    // one's.
    std::filesystem::create_symlink(host + "-" + std::to_string(getpid()), userData / "SingletonLock");
    // The lock stays in place for all of these, so the cases after the first two also show that a
    // bad argument is named even while the browser seems to run.
    const Case cases[] = {
        {{"--bookmarks", "chromium", "--fix", "delete-broken"}, "close it first"},
        {{"--restore", "chromium"}, "close it first"},
        {{"--bookmarks", "chromium", "--fix", "delete-everything"}, "unknown fix 'delete-everything'"},
        {{"--bookmarks", "chromium", "--dry-run"}, "--dry-run goes with --fix"},
        {{"--bookmarks", "chromium", "-f", "x.txt", "--fix", "dedupe"}, "exactly one source"},
        {{"--bookmarks", "brave", "--fix", "dedupe"}, "no bookmarks of 'brave' found"},
        {{"--backup", "Bookmarks.zarvel-x", "--list-backups", "chromium"}, "--backup goes with --restore"},
    };
    for (const Case& c : cases) {
        const testing::ProgramResult run = Check(c.arguments);
        EXPECT_EQ(run.exitStatus, 2) << c.says;
        EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
    }
    // One check after the loop is enough: a change made by any of the refused runs would still
    // show here.
    EXPECT_EQ(ReadFile(bookmarks), original);
    // Removes the link itself. While it is there, a restore is refused because of the browser and
    // never gets as far as looking for a backup.
    std::filesystem::remove(userData / "SingletonLock");
    // No backup yet: nothing to restore.
    const testing::ProgramResult nothing = Check({"--restore", "chromium"});
    // Also shows that the refused fixes above made no backup before they gave up.
    EXPECT_EQ(nothing.exitStatus, 2);
    EXPECT_NE(nothing.errors.find("no backup"), std::string::npos);
}

}  // namespace
}  // namespace zarvel
