// Bookmark fixes seen by the real browsers: Debian's chromium and firefox-esr, headless and
// without network, list exactly the bookmarks expected after a fix (through their own bookmark
// APIs), accept the stores as theirs (Chromium's checksum; Firefox does not set the database
// aside as corrupt) and keep the changes. Skipped where a browser is not installed.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fix/bookmark_fix_plan.h"
#include "fix/bookmark_fixer.h"
#include "fix/store_backups.h"
#include "support/bookmark_fixtures.h"
#include "support/program_run.h"
#include "support/scoped_temp_dir.h"

namespace zarvel {
namespace {

using testing::ReadFile;
using testing::RunProgram;
using testing::ScopedTempDir;

const std::filesystem::path kFixtures = std::filesystem::path(ZARVEL_FIXTURES_DIR);
// A browser script ends with this status to ask for a skip: the tests below turn it into
// GTEST_SKIP with the script's error output, while a nonzero status other than this one fails
// them.
constexpr int kSkipped = 77;

// Looks in three fixed folders rather than in PATH. The name is appended as it is, so each folder
// must end with a slash.
bool Installed(const char* program)
{
    for (const char* folder : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
        if (std::filesystem::exists(std::string(folder) + program))
            return true;
    return false;
}

// Builds the verdict a link check would have given for one URL. Without a third argument the
// redirect stays empty, which suits Broken and Transient verdicts.
LinkFacts Facts(VerdictClass verdictClass, int code, std::string redirect = {})
{
    LinkFacts facts;
    facts.verdictClass = verdictClass;
    facts.code = code;
    facts.redirect = std::move(redirect);
    // Only a Broken verdict gets a proof; Redirect and Transient keep the default of LinkFacts.
    if (verdictClass == VerdictClass::Broken)
        facts.proof = GoneProof::Confirmed;  // a dead page a second request confirmed
    return facts;
}

// Plans fixes from a hand-written table of verdicts instead of a link check. The table may be a
// temporary, as in both tests: it lives until the full expression calling Plan ends, so the lambda
// may hold it by reference while the planner runs.
FixPlan Plan(const std::vector<StoreBookmark>& bookmarks, const std::map<std::string, LinkFacts>& facts, unsigned actions)
{
    FixPlanInput input;
    input.actions = actions;
    input.now = CheckTimeNow();
    return PlanBookmarkFixes(bookmarks, input, [&facts](const std::string& url) -> std::optional<LinkFacts> {
        const auto found = facts.find(url);
        // nullopt and a plain LinkFacts have no common type, so the found value is wrapped in an
        // optional to make both branches convertible.
        return found == facts.end() ? std::nullopt : std::optional<LinkFacts>(found->second);
    });
}

// Order matters here: the fix is applied to a copied store, the result is read and its checksum
// recomputed, and only then does the browser start on it. Checking after the start could no longer
// tell what the fix wrote from what Chromium wrote.
TEST(ChromiumKeepsTheFix, ChecksumPassesAndTheBrowserListsTheChangedTree)
{
    if (!Installed("chromium") || !Installed("python3"))
        GTEST_SKIP() << "chromium is not installed";
    ScopedTempDir dir;
    const std::filesystem::path userData = dir.Path() / "chromium";
    // copy_file creates no folders, so the profile folder has to exist first. Working on a copy
    // keeps the fixture itself unchanged.
    std::filesystem::create_directories(userData / "Default");
    std::filesystem::copy_file(kFixtures / "chromium" / "bookmarks_with_folders.json", userData / "Default" / "Bookmarks");

    FixTarget target;
    target.kind = FixStoreKind::Chromium;
    target.name = "Chromium — Default";
    target.store = userData / "Default" / "Bookmarks";
    // Chromium locks the whole user data folder, not a single profile, so this is the parent of
    // "Default".
    target.lockFolder = userData;
    target.profileFolder = userData / "Default";
    std::string error;
    const std::optional<FixStoreSnapshot> snapshot = ReadFixStore(target, error);
    // Must be an ASSERT: it leaves the test on failure, before the empty optional would be
    // dereferenced below.
    ASSERT_TRUE(snapshot) << error;
    // The two 404 links are to move, the 308 link is to get its https address, and the duplicate
    // titled "Again" is to go. Bookmarks whose URLs are missing from this table, such as the ftp
    // and javascript ones, stay as they are.
    const FixPlan plan = Plan(snapshot->bookmarks,
                              {{"http://news.example/daily?a=1&b=2", Facts(VerdictClass::Broken, 404)},
                               {"http://deep.example/", Facts(VerdictClass::Broken, 404)},
                               {"http://emoji.example/", Facts(VerdictClass::Redirect, 308, "https://emoji.example/")}},
                              kFixMoveBroken | kFixApplyRedirects | kFixDedupe);
    const FixResult result = ApplyBookmarkFix(target, *snapshot, plan, CheckTimeNow());
    ASSERT_EQ(result.outcome, FixOutcome::Applied) << result.message;
    // Kept from before the browser runs, for the byte-by-byte comparison at the end.
    const std::string written = ReadFile(target.store);

    // The checksum as the fixture generator computes it, over the file as written.
    const testing::ProgramResult sum = RunProgram(
        {"/usr/bin/python3", "-c",
         "import hashlib,json,sys\n"
         "d=json.load(open(sys.argv[1],encoding='utf-8'))\n"
         "m=hashlib.md5()\n"
         "def walk(n):\n"
         "  m.update(n['id'].encode()); m.update(n['name'].encode('utf-16-le'))\n"
         "  if n['type']=='url': m.update(b'url'); m.update(n['url'].encode())\n"
         "  else:\n"
         "    m.update(b'folder')\n"
         "    for c in n.get('children',[]): walk(c)\n"
         "for k in ('bookmark_bar','other','synced'): walk(d['roots'][k])\n"
         "print(m.hexdigest()==d['checksum'])\n",
         target.store.string()});
    // The walk hashes ids, titles, types and URLs, each folder before its children, so a wrong
    // order breaks the sum as surely as a wrong title. If Python fails, the output is not "True"
    // and its error text is shown.
    EXPECT_EQ(sum.output, "True\n") << sum.errors;

    const testing::ProgramResult listed = RunProgram(
        {"/usr/bin/python3", (kFixtures / "chromium" / "chromium_bookmarks.py").string(), "list", userData.string()});
    // A checksum failure recorded above still fails the test, even when it is skipped here.
    if (listed.exitStatus == kSkipped)
        GTEST_SKIP() << listed.errors;
    ASSERT_EQ(listed.exitStatus, 0) << listed.errors;
    // Ids 4 and 6 show that the links were moved, not created anew. Their old path becomes the
    // name of a single folder: "Daily" from News inside the bar lands in "Bookmarks bar › News",
    // where "/" in the listing separates real folders. The raw strings need the delimiter j
    // because "javascript:alert(1)" contains a parenthesis followed by a quote, which would end a
    // plain one.
    EXPECT_EQ(testing::OutputLines(listed.output),
              (std::vector<std::string>{
                  R"j({"path": "Bookmarks bar", "title": "Example 中文", "url": "https://example.com/", "id": "2"})j",
                  R"j({"path": "Bookmarks bar", "title": "Emoji 😀", "url": "https://emoji.example/", "id": "7"})j",
                  R"j({"path": "Bookmarks bar", "title": "Script", "url": "javascript:alert(1)", "id": "8"})j",
                  R"j({"path": "Other bookmarks", "title": "Files", "url": "ftp://files.example/", "id": "10"})j",
                  R"j({"path": "Other bookmarks/Broken links 失效链接/Bookmarks bar › News", "title": "Daily \"quoted\" & <b>", "url": "http://news.example/daily?a=1&b=2", "id": "4"})j",
                  R"j({"path": "Other bookmarks/Broken links 失效链接/Bookmarks bar › News › Deep", "title": "Deeper", "url": "http://deep.example/", "id": "6"})j",
              }));
    // The browser took the file as it is: the same ids, nothing set aside, the changes kept.
    const std::string after = ReadFile(target.store);
    EXPECT_NE(after.find("Broken links 失效链接"), std::string::npos);
    // The search includes the JSON quotes, so a longer title that merely contains the word does
    // not match.
    EXPECT_EQ(after.find("\"Again\""), std::string::npos);
    if (after != written)
        ADD_FAILURE() << "chromium rewrote the file:\n" << after;
}

TEST(FirefoxKeepsTheFix, TheBrowserListsExactlyTheExpectedBookmarksAndUndoBringsThemBack)
{
    if (!Installed("firefox-esr") || !Installed("python3"))
        GTEST_SKIP() << "firefox-esr is not installed";
    ScopedTempDir dir;
    const std::filesystem::path profile = dir.Path() / "profile";
    const std::string script = (kFixtures / "firefox" / "firefox_places.py").string();
    const testing::ProgramResult made = RunProgram({"/usr/bin/python3", script, "make", profile.string()});
    if (made.exitStatus == kSkipped)
        GTEST_SKIP() << made.errors;
    ASSERT_EQ(made.exitStatus, 0) << made.errors;
    // The listing before the fix, GUIDs included, is what undo has to reproduce. It runs before
    // the store is read, so anything this run writes is already in the snapshot.
    const testing::ProgramResult original = RunProgram({"/usr/bin/python3", script, "list", profile.string()});
    ASSERT_EQ(original.exitStatus, 0) << original.errors;

    FixTarget target;
    target.kind = FixStoreKind::Firefox;
    target.name = "Firefox — profile";
    target.store = profile / "places.sqlite";
    // Unlike Chromium, Firefox locks each profile by itself, so the lock folder and the profile
    // folder are the same.
    target.lockFolder = profile;
    target.profileFolder = profile;
    // Firefox has quit: its lock file and symlink are left behind, and do not block.
    EXPECT_EQ(BrowserRunningRefusal(target), "");
    std::string error;
    const std::optional<FixStoreSnapshot> snapshot = ReadFixStore(target, error);
    ASSERT_TRUE(snapshot) << error;
    // 404 and 410 both count as broken, and 301 and 302 are both applied. The 503 is only
    // Transient, so "Kept" must stay in its folder with its URL unchanged.
    const FixPlan plan = Plan(snapshot->bookmarks,
                              {{"http://dead.example/one", Facts(VerdictClass::Broken, 404)},
                               {"http://dead.example/two", Facts(VerdictClass::Broken, 410)},
                               {"http://dead.example/mobile", Facts(VerdictClass::Broken, 404)},
                               {"http://moved.example/old", Facts(VerdictClass::Redirect, 301, "https://moved.example/new")},
                               {"http://upgrade.example/page", Facts(VerdictClass::Redirect, 302, "https://upgrade.example/page")},
                               {"https://kept.example/", Facts(VerdictClass::Transient, 503)}},
                              kFixMoveBroken | kFixApplyRedirects | kFixDedupe);
    // Three broken links move, two links change, and "Alive" in the toolbar duplicates "Alive
    // again" of the menu, which comes first in Firefox's order.
    EXPECT_EQ(plan.moves, 3);
    EXPECT_EQ(plan.replacements, 2);
    EXPECT_EQ(plan.duplicates, 1);
    const FixResult result = ApplyBookmarkFix(target, *snapshot, plan, CheckTimeNow());
    ASSERT_EQ(result.outcome, FixOutcome::Applied) << result.message;

    const testing::ProgramResult listed = RunProgram({"/usr/bin/python3", script, "list", profile.string()});
    ASSERT_EQ(listed.exitStatus, 0) << listed.errors;
    std::vector<std::string> lines;
    for (std::string line : testing::OutputLines(listed.output)) {
        // GUIDs are Firefox's own; compare the rest.
        const size_t guid = line.find(", \"guid\"");
        // Cuts from the guid key to the end of the line and closes the object again: {"title":
        // "Kept", "guid": "x"} becomes {"title": "Kept"}. This works only while guid comes after
        // the keys being compared.
        lines.push_back(guid == std::string::npos ? line : line.substr(0, guid) + "}");
    }
    // The listing shows the toolbar before the menu, the reverse of the order that decides which
    // duplicate stays, so "Alive" is missing from the toolbar and "Alive again" remains in the
    // menu. "Dead one" lay directly in the toolbar, so its new folder carries only the root's
    // display name.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         R"j({"path": "toolbar/News", "title": "Moved away", "url": "https://moved.example/new"})j",
                         R"j({"path": "toolbar/News", "title": "Kept", "url": "https://kept.example/"})j",
                         R"j({"path": "menu/Mozilla Firefox", "title": "Get Help", "url": "https://support.mozilla.org/products/firefox"})j",
                         R"j({"path": "menu/Mozilla Firefox", "title": "Customize Firefox", "url": "https://support.mozilla.org/kb/customize-firefox-controls-buttons-and-toolbars?utm_source=firefox-browser&utm_medium=default-bookmarks&utm_campaign=customize"})j",
                         R"j({"path": "menu/Mozilla Firefox", "title": "Get Involved", "url": "https://www.mozilla.org/contribute/"})j",
                         R"j({"path": "menu/Mozilla Firefox", "title": "About Us", "url": "https://www.mozilla.org/about/"})j",
                         R"j({"path": "menu", "title": "Alive again", "url": "https://alive.example/"})j",
                         R"j({"path": "menu", "title": "Plain http", "url": "https://upgrade.example/page"})j",
                         R"j({"path": "unfiled", "title": "Other", "url": "https://other.example/"})j",
                         R"j({"path": "unfiled/Broken links 失效链接/Bookmarks Toolbar", "title": "Dead one", "url": "http://dead.example/one"})j",
                         R"j({"path": "unfiled/Broken links 失效链接/Bookmarks Toolbar › News", "title": "Dead two", "url": "http://dead.example/two"})j",
                         R"j({"path": "unfiled/Broken links 失效链接/Mobile Bookmarks", "title": "Dead mobile", "url": "http://dead.example/mobile"})j",
                     }));
    std::error_code ignored;
    EXPECT_TRUE(std::filesystem::exists(target.store));
    // Firefox renames a database it cannot use to a name containing "corrupt" and starts a new
    // one, so a matching name in the profile means that it rejected the fixed store.
    for (const auto& entry : std::filesystem::directory_iterator(profile, ignored))
        EXPECT_EQ(entry.path().filename().string().find("corrupt"), std::string::npos) << entry.path();

    // Undo: Firefox lists the bookmarks as they were.
    ASSERT_EQ(RestoreStoreBackup(target).outcome, FixOutcome::Applied);
    const testing::ProgramResult restored = RunProgram({"/usr/bin/python3", script, "list", profile.string()});
    ASSERT_EQ(restored.exitStatus, 0) << restored.errors;
    // Compares the raw output without cutting the GUIDs: undo must bring back the same bookmarks
    // in the same order, not new ones with equal titles and URLs.
    EXPECT_EQ(restored.output, original.output);
}

}  // namespace
}  // namespace zarvel
