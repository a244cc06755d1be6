// The backups of a fix and the way back: only complete backups count, a restore never puts an
// empty, half-written or unreadable file in a store's place, what an interrupted fix left is
// cleared, each restore goes one fix further back, and ten backups are kept per store.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fix/bookmark_fix_plan.h"
#include "fix/bookmark_fixer.h"
#include "fix/store_backups.h"
#include "support/bookmark_fixtures.h"
#include "support/firefox_places_fixture.h"
#include "support/scoped_temp_dir.h"

namespace zarvel {
namespace {

using testing::ReadFile;
using testing::WriteFile;

// Works on real store files in a temporary folder, a Chromium JSON file and a Firefox SQLite
// database, and judges a restore by reading the bookmarks again. SetUp makes the store and notes
// its bookmarks; FixOnce then reads a snapshot, plans, and applies a single deletion, which leaves
// a backup named after the time passed in. Restores pick among these backups, so the tests space
// the times out from this constant and do not depend on the clock. The last test feeds candidate
// files straight to the completeness check.
constexpr std::int64_t kNow = 1'800'000'000;

// Adds the suffix to the file name itself: += puts in no separator, where / would make a path
// below the store.
std::filesystem::path Beside(const std::filesystem::path& store, const std::string& suffix)
{
    std::filesystem::path path = store;
    path += suffix;
    return path;
}

std::vector<std::string> Names(const FixTarget& target)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(target.store.parent_path()))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted to make the result
    // repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

// Deletes the first web link the store still has, as a fix would: each call is one fix.
FixResult FixOnce(const FixTarget& target, std::int64_t when)
{
    std::string error;
    const std::optional<FixStoreSnapshot> snapshot = ReadFixStore(target, error);
    EXPECT_TRUE(snapshot) << error;
    // A failed EXPECT does not leave the function, and the snapshot is used below, so the missing
    // case returns by itself.
    if (!snapshot)
        return {};
    FixPlanInput input;
    input.actions = kFixDeleteBroken;
    input.now = when;
    // Reports web links as confirmed gone and gives no facts for other addresses, so the plan
    // covers every web link that is left.
    const FixPlan plan = PlanBookmarkFixes(snapshot->bookmarks, input, [](const std::string& url) {
        LinkFacts facts;
        facts.verdictClass = VerdictClass::Broken;
        facts.code = 404;
        facts.proof = GoneProof::Confirmed;
        return url.starts_with("http") ? std::optional<LinkFacts>(facts) : std::nullopt;
    });
    // Only the first change of the full plan is applied. One deletion per call gives the restores
    // one step each to undo.
    FixPlan one;
    if (!plan.changes.empty())
        one.changes.push_back(plan.changes.front());
    one.deletions = 1;
    return ApplyBookmarkFix(target, *snapshot, one, when);
}

// Both kinds of store, in a folder of their own: the tests run over each.
class StoreBackupsTest : public ::testing::TestWithParam<FixStoreKind> {
protected:
    void SetUp() override
    {
        std::string error;
        if (GetParam() == FixStoreKind::Firefox) {
            target.kind = FixStoreKind::Firefox;
            target.store = dir.Path() / "places.sqlite";
            ASSERT_TRUE(testing::MakeFirefoxPlaces(target.store, error)) << error;
        } else {
            target.kind = FixStoreKind::Chromium;
            target.store = dir.Path() / "Bookmarks";
            // A copy of the fixture, so fixes and restores never write to the shared file.
            WriteFile(target.store, ReadFile(std::filesystem::path(ZARVEL_FIXTURES_DIR) / "chromium" /
                                             "bookmarks_with_folders.json"));
        }
        target.name = "test store";
        target.lockFolder = dir.Path();
        target.profileFolder = dir.Path();
        original = Bookmarks();
        // With an empty list the later comparisons would hold even if nothing had been restored.
        ASSERT_FALSE(original.empty());
    }

    // The store's bookmarks as its reader sees them: what a restore must give back.
    std::vector<std::string> Bookmarks() const
    {
        std::string error;
        // One line per bookmark with id, folder and address, in the reader's order, so a bookmark
        // that moved or came back under another id shows up as a difference too.
        std::vector<std::string> lines;
        const std::optional<FixStoreSnapshot> snapshot = ReadFixStore(target, error);
        EXPECT_TRUE(snapshot) << error;
        if (snapshot)
            for (const StoreBookmark& bookmark : snapshot->bookmarks)
                lines.push_back(bookmark.id + " " + bookmark.folderPath + " " + bookmark.url);
        return lines;
    }

    // The name of the first backup made in that second; a second one in the same second gets an
    // addition and is not found by this.
    std::filesystem::path BackupNamed(std::int64_t when) const
    {
        return Beside(target.store, ".zarvel-" + BackupTimeText(when));
    }

    testing::ScopedTempDir dir;
    FixTarget target;
    std::vector<std::string> original;
};

TEST_P(StoreBackupsTest, ALeftoverOrHalfWrittenBackupIsNeverPutInTheStoresPlace)
{
    const FixResult fixed = FixOnce(target, kNow);
    ASSERT_EQ(fixed.outcome, FixOutcome::Applied) << fixed.message;
    const std::vector<std::string> afterFix = Bookmarks();
    // If the fix had changed nothing, finding the original bookmarks after the restore would prove
    // nothing.
    ASSERT_NE(afterFix, original);
    const std::string whole = ReadFile(fixed.backup);

    // What a fix killed later, while it wrote its backup, leaves: newer, and not complete.
    WriteFile(Beside(BackupNamed(kNow + 10), ".tmp-4242-0"), "");
    WriteFile(Beside(BackupNamed(kNow + 20), ".partial"), whole.substr(0, whole.size() / 3));
    WriteFile(Beside(BackupNamed(kNow + 20), ".partial-journal"), std::string(4096, 'j'));
    WriteFile(BackupNamed(kNow + 30), whole.substr(0, whole.size() / 2));  // a final-looking name
    WriteFile(BackupNamed(kNow + 40), "");

    // The files at +30 and +40 carry final names and are newer than the whole backup at kNow, so
    // picking the newest by name would destroy the store. The restore has to check and pass over
    // both, say so in its message, and clear the temporary files.
    const FixResult restored = RestoreStoreBackup(target);
    ASSERT_EQ(restored.outcome, FixOutcome::Applied) << restored.message;
    EXPECT_NE(restored.message.find("skipped"), std::string::npos) << restored.message;
    EXPECT_EQ(Bookmarks(), original);
    for (const std::string& name : Names(target)) {
        EXPECT_EQ(name.find(".partial"), std::string::npos) << name;
        EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
    }

    // Only damaged backups left: nothing is put back, and the store stays as it is.
    std::filesystem::remove(restored.backup);
    // The fix makes a complete backup of its own, so that one is removed as well. What remains is
    // the half file at +30 and the empty one at +40.
    ASSERT_EQ(FixOnce(target, kNow + 50).outcome, FixOutcome::Applied);
    std::filesystem::remove(BackupNamed(kNow + 50));
    const std::vector<std::string> before = Bookmarks();
    const FixResult refused = RestoreStoreBackup(target);
    EXPECT_EQ(refused.outcome, FixOutcome::Nothing);
    EXPECT_NE(refused.message.find("no complete backup"), std::string::npos) << refused.message;
    EXPECT_EQ(Bookmarks(), before);
    // Naming a backup does not get round the check: a damaged one is refused and the store stays
    // unchanged.
    const FixResult named = RestoreStoreBackup(target, BackupNamed(kNow + 30).filename().string());
    EXPECT_EQ(named.outcome, FixOutcome::Nothing);
    EXPECT_NE(named.message.find("not complete"), std::string::npos) << named.message;
    EXPECT_EQ(Bookmarks(), before);
}

TEST_P(StoreBackupsTest, EachRestoreGoesOneFixFurtherBack)
{
    ASSERT_EQ(FixOnce(target, kNow).outcome, FixOutcome::Applied);
    const std::vector<std::string> afterFirst = Bookmarks();
    ASSERT_EQ(FixOnce(target, kNow).outcome, FixOutcome::Applied);  // the same second: "-2"
    ASSERT_NE(Bookmarks(), afterFirst);

    // The newest backup holds the state between the two fixes and the older one the state before
    // both. The first restore marks its backup as used, so the second goes on to the older one
    // instead of repeating it, and the third finds none left.
    ASSERT_EQ(RestoreStoreBackup(target).outcome, FixOutcome::Applied);
    EXPECT_EQ(Bookmarks(), afterFirst);
    ASSERT_EQ(RestoreStoreBackup(target).outcome, FixOutcome::Applied);
    EXPECT_EQ(Bookmarks(), original);
    const FixResult none = RestoreStoreBackup(target);
    EXPECT_EQ(none.outcome, FixOutcome::Nothing);
    EXPECT_EQ(Bookmarks(), original);

    // A backup put back already can still be named.
    const std::vector<StoreBackup> backups = ListStoreBackups(target);
    // Still two: the restores added no entries of their own to the list. The newest comes first,
    // so entry 0 is the state after the first fix.
    ASSERT_EQ(backups.size(), 2u);
    EXPECT_TRUE(backups[0].restored && backups[1].restored);
    ASSERT_EQ(RestoreStoreBackup(target, backups[0].path.filename().string()).outcome, FixOutcome::Applied);
    EXPECT_EQ(Bookmarks(), afterFirst);
    const std::vector<std::string> lines = StoreBackupLines(target);
    ASSERT_EQ(lines.size(), 2u);
    // The time text is that of kNow, 1,800,000,000 seconds after 1970, shown in UTC whatever the
    // zone of the machine.
    EXPECT_NE(lines[0].find("\t2027-01-15 08:00:00 UTC\t"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(" bookmarks\tput back already"), std::string::npos) << lines[0];
}

TEST_P(StoreBackupsTest, TenPrivateBackupsAreKeptPerStore)
{
    std::string error;
    const std::optional<FixStoreSnapshot> snapshot = ReadFixStore(target, error);
    ASSERT_TRUE(snapshot) << error;
    // Private whatever the umask: a backup holds the user's whole bookmarks (and history).
    const mode_t umask = ::umask(022);
    // Twelve backups a minute apart, two more than are kept. The oldest two, for i = 0 and i = 1,
    // have to go, so the list runs from i = 11 down to i = 2.
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(MakeStoreBackup(target, *snapshot, kNow + i * 60, error)) << error;
    ::umask(umask);
    const std::vector<StoreBackup> backups = ListStoreBackups(target);
    ASSERT_EQ(backups.size(), kMostBackupsPerStore);
    EXPECT_EQ(backups.front().unixTime, kNow + 11 * 60);
    EXPECT_EQ(backups.back().unixTime, kNow + 2 * 60);
    for (const StoreBackup& backup : backups) {
        struct stat info {};
        ASSERT_EQ(::stat(backup.path.c_str(), &info), 0);
        // The mask drops the file type bits. Under the umask set above an ordinary new file would
        // come out as 0644, so 0600 has to be set on purpose.
        EXPECT_EQ(info.st_mode & 0777, 0600u) << backup.path;
        EXPECT_TRUE(CheckStoreBackup(target, backup.path).complete);
    }
}

// Runs each TEST_P once per kind. The last argument turns the kind into the end of the test's
// name, so a failure says which browser's store it concerns.
INSTANTIATE_TEST_SUITE_P(BothBrowsers, StoreBackupsTest,
                         ::testing::Values(FixStoreKind::Chromium, FixStoreKind::Firefox),
                         [](const auto& test) { return test.param == FixStoreKind::Firefox ? "Firefox" : "Chromium"; });

// The targets give only a kind and a path, and no store is created: each candidate is judged by
// its own bytes and the kind of store it should belong to.
TEST(StoreBackupCheck, TellsWhatIsWrongWithAFile)
{
    testing::ScopedTempDir dir;
    FixTarget chromium;
    chromium.kind = FixStoreKind::Chromium;
    chromium.store = dir.Path() / "Bookmarks";
    FixTarget firefox;
    firefox.kind = FixStoreKind::Firefox;
    firefox.store = dir.Path() / "places.sqlite";
    std::string text = ReadFile(std::filesystem::path(ZARVEL_FIXTURES_DIR) / "chromium" / "bookmarks_with_folders.json");
    // The search text is 13 characters long, so this is the position of the first digit of the
    // checksum.
    const size_t checksum = text.find("\"checksum\": \"") + 13;
    std::string wrongSum = text;
    // Swaps one digit for another valid one. Length and JSON stay intact, so only comparing the
    // sum with the content can find the damage.
    wrongSum[checksum] = wrongSum[checksum] == '0' ? '1' : '0';
    struct Case {
        const FixTarget& target;
        std::string bytes;
        const char* problem;  // null: complete
    };
    // The damage ranges from a cut JSON file to a file that starts like a SQLite database and ends
    // there, and one of 8192 zero bytes that has a plausible size but no header.
    const Case cases[] = {
        {chromium, text, nullptr},
        {chromium, "", "empty"},
        {chromium, text.substr(0, text.size() / 2), ""},
        {chromium, wrongSum, "checksum"},
        {firefox, "SQLite format 3", ""},
        {firefox, std::string(8192, '\0'), ""},
    };
    for (const Case& c : cases) {
        const std::filesystem::path file = dir.WriteFile("candidate", c.bytes);
        const BackupCheck check = CheckStoreBackup(c.target, file);
        // Prints just the first 40 bytes, as a whole store would bury the message.
        EXPECT_EQ(check.complete, c.problem == nullptr) << c.bytes.substr(0, 40);
        if (c.problem != nullptr) {
            EXPECT_FALSE(check.problem.empty());
            EXPECT_NE(check.problem.find(c.problem), std::string::npos) << check.problem;
        }
        std::filesystem::remove(file);
    }
}

}  // namespace
}  // namespace zarvel
