// A redirect applied to a Firefox bookmark keeps what Firefox ties to the URL rather than to
// the bookmark: its tags (entries in the tag folders), its keyword and its page annotations,
// with places.sqlite left as Firefox's own bookmark code leaves it (foreign_count, positions,
// sync tombstones and counters). Then Debian's firefox-esr, headless, reads them back through
// its own APIs (skipped where it is not installed).

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fix/bookmark_fix_plan.h"
#include "fix/bookmark_fixer.h"
#include "fix/firefox_places_store.h"
#include "support/firefox_places_fixture.h"
#include "support/program_run.h"
#include "support/scoped_temp_dir.h"

namespace zarvel {
namespace {

using testing::RunProgram;
using testing::ScopedTempDir;
using Rows = std::vector<std::vector<std::string>>;

constexpr std::int64_t kNow = 1'800'000'000;
const std::filesystem::path kFixtures = std::filesystem::path(ZARVEL_FIXTURES_DIR);
constexpr int kSkipped = 77;

// The tables as firefox-esr creates them (its own statements), with three tags (news, daily,
// shared) and four bookmarks:
//   10 "Tagged"  http://tagged.example/old   tags news, daily; keyword "tg"; two page annotations
//   11 "Target"  https://tagged.example/new  tag daily; one page annotation
//   12, 13       http://shared.example/old   tags news, shared; keyword "sh"
// Tag entry 30 was synced (NORMAL), 31 was not (NEW). Keywords have no POST data, which Firefox
// stores as ''.
constexpr const char* kTaggedPlaces = R"(
CREATE TABLE moz_origins (id INTEGER PRIMARY KEY, prefix TEXT NOT NULL, host TEXT NOT NULL, frecency INTEGER NOT NULL,
  recalc_frecency INTEGER NOT NULL DEFAULT 0, alt_frecency INTEGER, recalc_alt_frecency INTEGER NOT NULL DEFAULT 0,
  UNIQUE (prefix, host));
CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR, rev_host LONGVARCHAR,
  visit_count INTEGER DEFAULT 0, hidden INTEGER DEFAULT 0 NOT NULL, typed INTEGER DEFAULT 0 NOT NULL,
  frecency INTEGER DEFAULT -1 NOT NULL, last_visit_date INTEGER, guid TEXT, foreign_count INTEGER DEFAULT 0 NOT NULL,
  url_hash INTEGER DEFAULT 0 NOT NULL, description TEXT, preview_image_url TEXT, site_name TEXT,
  origin_id INTEGER REFERENCES moz_origins(id), recalc_frecency INTEGER NOT NULL DEFAULT 0, alt_frecency INTEGER,
  recalc_alt_frecency INTEGER NOT NULL DEFAULT 0);
CREATE UNIQUE INDEX moz_places_guid_uniqueindex ON moz_places (guid);
CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER DEFAULT NULL, parent INTEGER,
  position INTEGER, title LONGVARCHAR, keyword_id INTEGER, folder_type TEXT, dateAdded INTEGER, lastModified INTEGER,
  guid TEXT, syncStatus INTEGER NOT NULL DEFAULT 0, syncChangeCounter INTEGER NOT NULL DEFAULT 1);
CREATE UNIQUE INDEX moz_bookmarks_guid_uniqueindex ON moz_bookmarks (guid);
CREATE TABLE moz_bookmarks_deleted (guid TEXT PRIMARY KEY, dateRemoved INTEGER NOT NULL DEFAULT 0);
CREATE TABLE moz_keywords (id INTEGER PRIMARY KEY AUTOINCREMENT, keyword TEXT UNIQUE, place_id INTEGER, post_data TEXT);
CREATE UNIQUE INDEX moz_keywords_placepostdata_uniqueindex ON moz_keywords (place_id, post_data);
CREATE TABLE moz_anno_attributes (id INTEGER PRIMARY KEY, name VARCHAR(32) UNIQUE NOT NULL);
CREATE TABLE moz_annos (id INTEGER PRIMARY KEY, place_id INTEGER NOT NULL, anno_attribute_id INTEGER, content LONGVARCHAR,
  flags INTEGER DEFAULT 0, expiration INTEGER DEFAULT 0, type INTEGER DEFAULT 0, dateAdded INTEGER DEFAULT 0,
  lastModified INTEGER DEFAULT 0);
CREATE UNIQUE INDEX moz_annos_placeattributeindex ON moz_annos (place_id, anno_attribute_id);
CREATE TABLE moz_items_annos (id INTEGER PRIMARY KEY, item_id INTEGER NOT NULL, anno_attribute_id INTEGER,
  content LONGVARCHAR, flags INTEGER DEFAULT 0, expiration INTEGER DEFAULT 0, type INTEGER DEFAULT 0,
  dateAdded INTEGER DEFAULT 0, lastModified INTEGER DEFAULT 0);
CREATE TABLE moz_historyvisits (id INTEGER PRIMARY KEY, from_visit INTEGER, place_id INTEGER, visit_date INTEGER,
  visit_type INTEGER, session INTEGER);
CREATE TABLE moz_inputhistory (place_id INTEGER NOT NULL, input LONGVARCHAR NOT NULL, use_count INTEGER,
  PRIMARY KEY (place_id, input));
INSERT INTO moz_bookmarks VALUES (1,2,NULL,0,0,'',NULL,NULL,1,1,'root________',1,1),
  (2,2,NULL,1,0,'menu',NULL,NULL,1,1,'menu________',1,1), (3,2,NULL,1,1,'toolbar',NULL,NULL,1,1,'toolbar_____',1,1),
  (4,2,NULL,1,2,'tags',NULL,NULL,1,1,'tags________',1,1), (5,2,NULL,1,3,'unfiled',NULL,NULL,1,1,'unfiled_____',1,1),
  (6,2,NULL,1,4,'mobile',NULL,NULL,1,1,'mobile______',1,1),
  (10,1,100,3,0,'Tagged',NULL,NULL,5,5,'bkTagged0000',2,0), (11,1,101,5,0,'Target',NULL,NULL,5,5,'bkTarget0000',2,0),
  (12,1,102,2,0,'Shared menu',NULL,NULL,5,5,'bkSharedMenu',2,0),
  (13,1,102,6,0,'Shared mobile',NULL,NULL,5,5,'bkSharedMobi',2,0),
  (20,2,NULL,4,0,'news',NULL,NULL,5,5,'tagNews00000',2,0), (21,2,NULL,4,1,'daily',NULL,NULL,5,5,'tagDaily0000',2,0),
  (22,2,NULL,4,2,'shared',NULL,NULL,5,5,'tagShared000',2,0),
  (30,1,100,20,0,NULL,NULL,NULL,5,5,'tgNewsOld000',2,0), (31,1,100,21,0,NULL,NULL,NULL,5,5,'tgDailyOld00',1,1),
  (32,1,101,21,1,NULL,NULL,NULL,5,5,'tgDailyNew00',2,0), (33,1,102,20,1,NULL,NULL,NULL,5,5,'tgNewsShared',2,0),
  (34,1,102,22,0,NULL,NULL,NULL,5,5,'tgShared0000',2,0);
INSERT INTO moz_places (id, url, guid, foreign_count) VALUES (100,'http://tagged.example/old','p00000000100',4),
  (101,'https://tagged.example/new','p00000000101',2), (102,'http://shared.example/old','p00000000102',5);
INSERT INTO moz_keywords (keyword, place_id, post_data) VALUES ('tg',100,''), ('sh',102,'');
INSERT INTO moz_anno_attributes VALUES (1,'zarvel/note'), (2,'zarvel/only-old');
INSERT INTO moz_annos VALUES (1,100,1,'old note',0,4,3,7,7), (2,100,2,'old only',0,4,3,7,7), (3,101,1,'new note',0,4,3,8,8);
)";

constexpr const char* kTagged = "http://tagged.example/old";
constexpr const char* kTarget = "https://tagged.example/new";
constexpr const char* kShared = "http://shared.example/old";
constexpr const char* kSharedNew = "https://shared.example/new";

struct Redirection {
    std::string bookmarkId;
    std::string from;
    std::string to;
};

FixPlan RedirectPlan(const std::vector<Redirection>& redirections)
{
    FixPlan plan;
    for (const Redirection& redirection : redirections) {
        FixChange change;
        change.kind = FixChangeKind::Replace;
        change.bookmarkId = redirection.bookmarkId;
        change.oldUrl = redirection.from;
        change.newUrl = redirection.to;
        change.reason = "301";
        plan.changes.push_back(change);
        ++plan.replacements;
    }
    return plan;
}

class FirefoxTagsTest : public ::testing::Test {
protected:
    void SetUp() override { MakeStore("places.sqlite"); }

    void MakeStore(const std::string& fileName)
    {
        places = dir.Path() / fileName;
        Exec(kTaggedPlaces);
        for (const char* url : {kTagged, kTarget, kShared})
            Exec("UPDATE moz_places SET url_hash = " + std::to_string(FirefoxUrlHash(url)) + " WHERE url = '" + url + "'");
    }

    void Exec(const std::string& sql) const
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(places.c_str(), &db), SQLITE_OK);
        char* message = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
        sqlite3_free(message);
        sqlite3_close(db);
    }

    Rows Query(const std::string& sql) const { return testing::QueryRows(places, sql.c_str()); }

    // Applies the redirections, in this order, as one plan.
    void Redirect(const std::vector<Redirection>& redirections) const
    {
        std::string error;
        const std::optional<FirefoxPlacesRead> read = ReadFirefoxPlaces(places, error);
        ASSERT_TRUE(read) << error;
        ASSERT_EQ(ApplyFirefoxPlan(places, RedirectPlan(redirections), read->fingerprint, kNow, error),
                  FirefoxApplyOutcome::Applied)
            << error;
    }

    Rows TagsOf(const std::string& url) const
    {
        return Query("SELECT t.title FROM moz_bookmarks b JOIN moz_bookmarks t ON t.id = b.parent JOIN moz_places h "
                     "ON h.id = b.fk WHERE t.parent = 4 AND h.url = '" + url + "' ORDER BY t.title");
    }

    Rows KeywordsOf(const std::string& url) const
    {
        return Query("SELECT k.keyword FROM moz_keywords k JOIN moz_places h ON h.id = k.place_id WHERE h.url = '" + url +
                     "' ORDER BY k.keyword");
    }

    std::string ForeignCount(const std::string& url) const
    {
        const Rows rows = Query("SELECT foreign_count FROM moz_places WHERE url = '" + url + "'");
        return rows.empty() ? "no place" : rows[0][0];
    }

    // What Firefox's own maintenance would repair is never left behind.
    void ExpectFirefoxsRulesHold() const
    {
        EXPECT_EQ(Query("PRAGMA integrity_check"), (Rows{{"ok"}}));
        // foreign_count as Firefox's triggers count it: bookmarks and tag entries, and keywords.
        EXPECT_EQ(Query("SELECT url, foreign_count FROM moz_places h WHERE foreign_count <> "
                        "(SELECT COUNT(*) FROM moz_bookmarks WHERE fk = h.id) + "
                        "(SELECT COUNT(*) FROM moz_keywords WHERE place_id = h.id)"),
                  Rows{});
        // Every folder's positions are 0..n-1, each once.
        EXPECT_EQ(Query("SELECT parent FROM moz_bookmarks WHERE parent > 0 GROUP BY parent HAVING MIN(position) <> 0 "
                        "OR MAX(position) <> COUNT(*) - 1 OR COUNT(DISTINCT position) <> COUNT(*)"),
                  Rows{});
        EXPECT_EQ(Query("SELECT id FROM moz_bookmarks WHERE fk IS NOT NULL AND fk NOT IN (SELECT id FROM moz_places) "
                        "UNION ALL SELECT keyword FROM moz_keywords WHERE place_id NOT IN (SELECT id FROM moz_places)"),
                  Rows{});
        // A URL is tagged at most once by a tag, and a tag folder is never left empty.
        EXPECT_EQ(Query("SELECT parent, fk FROM moz_bookmarks WHERE parent IN (SELECT id FROM moz_bookmarks WHERE "
                        "parent = 4) GROUP BY parent, fk HAVING COUNT(*) > 1"),
                  Rows{});
        EXPECT_EQ(Query("SELECT id FROM moz_bookmarks t WHERE parent = 4 AND NOT EXISTS (SELECT 1 FROM moz_bookmarks "
                        "WHERE parent = t.id)"),
                  Rows{});
    }

    ScopedTempDir dir;
    std::filesystem::path places;
};

TEST_F(FirefoxTagsTest, TheLastBookmarkOfAUrlTakesItsTagsKeywordAndAnnotationsToTheNewUrl)
{
    Redirect({{"10", kTagged, kTarget}});
    ExpectFirefoxsRulesHold();

    EXPECT_EQ(TagsOf(kTarget), (Rows{{"daily"}, {"news"}}));
    EXPECT_EQ(KeywordsOf(kTarget), (Rows{{"tg"}}));
    // Two bookmarks, two tag entries and the keyword; the old URL is used by nothing and goes.
    EXPECT_EQ(ForeignCount(kTarget), "5");
    EXPECT_EQ(ForeignCount(kTagged), "no place");
    // The page annotation the new URL had wins; the other is copied whole.
    EXPECT_EQ(Query("SELECT anno_attribute_id, content, flags, expiration, type, dateAdded, lastModified FROM moz_annos "
                    "WHERE place_id = 101 ORDER BY anno_attribute_id"),
              (Rows{{"1", "new note", "0", "4", "3", "8", "8"}, {"2", "old only", "0", "4", "3", "7", "7"}}));
    EXPECT_EQ(Query("SELECT COUNT(*) FROM moz_annos WHERE place_id = 100"), (Rows{{"0"}}));

    // The old entries left their folders closed up; only the one sync knew leaves a tombstone.
    EXPECT_EQ(Query("SELECT guid FROM moz_bookmarks_deleted"), (Rows{{"tgNewsOld000"}}));
    EXPECT_EQ(Query("SELECT id, position FROM moz_bookmarks WHERE parent = 21 ORDER BY position"), (Rows{{"32", "0"}}));
    // The new entry is made as Firefox makes a tag entry, at the end of its folder.
    const std::string now = std::to_string(kNow * 1000000);
    const Rows added = Query("SELECT position, title, dateAdded, lastModified, syncStatus, syncChangeCounter > 0, guid "
                             "FROM moz_bookmarks WHERE parent = 20 AND fk = 101");
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(std::vector<std::string>(added[0].begin(), added[0].end() - 1),
              (std::vector<std::string>{"1", "NULL", now, now, "1", "1"}));
    EXPECT_EQ(added[0].back().size(), 12u);
    EXPECT_EQ(added[0].back().find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    // Tag folders that changed are touched, the one that did not is not.
    EXPECT_EQ(Query("SELECT id, lastModified FROM moz_bookmarks WHERE parent = 4 ORDER BY id"),
              (Rows{{"20", now}, {"21", now}, {"22", "5"}}));
    // Sync sends a URL's tags and keyword with each of its bookmarks: the target's is marked changed.
    EXPECT_EQ(Query("SELECT syncChangeCounter > 0 FROM moz_bookmarks WHERE id = 11"), (Rows{{"1"}}));
}

TEST_F(FirefoxTagsTest, AUrlStillBookmarkedKeepsItsTagsAndKeywordAndTheNewUrlGetsTheTags)
{
    struct Case {
        const char* name;
        std::vector<Redirection> redirected;
        Rows oldTags;
        Rows oldKeywords;
        Rows newKeywords;
        std::string oldForeignCount;
        std::string newForeignCount;
    };
    const Case cases[] = {
        {"one of two", {{"12", kShared, kSharedNew}}, {{"news"}, {"shared"}}, {{"sh"}}, {}, "4", "3"},
        // The second change in the same plan finds the first one's tag entries and adds none.
        {"both, menu first", {{"12", kShared, kSharedNew}, {"13", kShared, kSharedNew}}, {}, {}, {{"sh"}}, "no place", "5"},
        {"both, mobile first", {{"13", kShared, kSharedNew}, {"12", kShared, kSharedNew}}, {}, {}, {{"sh"}}, "no place", "5"},
    };
    int store = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeStore("case" + std::to_string(++store) + ".sqlite");
        Redirect(c.redirected);
        ExpectFirefoxsRulesHold();
        EXPECT_EQ(TagsOf(kSharedNew), (Rows{{"news"}, {"shared"}}));
        EXPECT_EQ(TagsOf(kShared), c.oldTags);
        EXPECT_EQ(KeywordsOf(kShared), c.oldKeywords);
        EXPECT_EQ(KeywordsOf(kSharedNew), c.newKeywords);
        EXPECT_EQ(ForeignCount(kShared), c.oldForeignCount);
        EXPECT_EQ(ForeignCount(kSharedNew), c.newForeignCount);
        EXPECT_EQ(Query("SELECT h.url FROM moz_bookmarks b JOIN moz_places h ON h.id = b.fk WHERE b.parent = 20 "
                        "ORDER BY b.position"),
                  c.oldTags.empty() ? (Rows{{kTagged}, {kSharedNew}}) : (Rows{{kTagged}, {kShared}, {kSharedNew}}));
        EXPECT_EQ(TagsOf(kTagged), (Rows{{"daily"}, {"news"}}));
        // Nothing sync knew was removed while the old URL stays bookmarked.
        EXPECT_EQ(Query("SELECT COUNT(*) FROM moz_bookmarks_deleted"), (Rows{{c.oldTags.empty() ? "2" : "0"}}));
    }
}

TEST_F(FirefoxTagsTest, AKeywordTheNewUrlCannotTakeStaysOnTheOldOneWhichThenStays)
{
    // One keyword per place and POST data, and neither has POST data: the target's keyword stays,
    // and so does the old URL's, on the old place.
    Exec("INSERT INTO moz_keywords (keyword, place_id, post_data) VALUES ('other', 101, '');"
         "UPDATE moz_places SET foreign_count = 3 WHERE id = 101");
    Redirect({{"10", kTagged, kTarget}});
    ExpectFirefoxsRulesHold();
    EXPECT_EQ(TagsOf(kTarget), (Rows{{"daily"}, {"news"}}));
    EXPECT_EQ(TagsOf(kTagged), Rows{});
    EXPECT_EQ(KeywordsOf(kTarget), (Rows{{"other"}}));
    EXPECT_EQ(KeywordsOf(kTagged), (Rows{{"tg"}}));
    EXPECT_EQ(ForeignCount(kTagged), "1");
    EXPECT_EQ(ForeignCount(kTarget), "5");
}

TEST_F(FirefoxTagsTest, RedirectsOfOnePlanSeeTheTagEntriesTheEarlierOnesMadeAndRemoved)
{
    // Both old URLs are tagged "news": each change adds to and takes from the same folder.
    Redirect({{"10", kTagged, kTarget}, {"12", kShared, kSharedNew}, {"13", kShared, kSharedNew}});
    ExpectFirefoxsRulesHold();
    const auto folder = [this](const char* tag) {
        return Query(std::string("SELECT h.url FROM moz_bookmarks b JOIN moz_bookmarks t ON t.id = b.parent JOIN "
                                 "moz_places h ON h.id = b.fk WHERE t.parent = 4 AND t.title = '") +
                     tag + "' ORDER BY b.position");
    };
    EXPECT_EQ(folder("news"), (Rows{{kTarget}, {kSharedNew}}));
    EXPECT_EQ(folder("daily"), (Rows{{kTarget}}));
    EXPECT_EQ(folder("shared"), (Rows{{kSharedNew}}));
    EXPECT_EQ(Query("SELECT COUNT(*) FROM moz_places WHERE url IN ('http://tagged.example/old', 'http://shared.example/old')"),
              (Rows{{"0"}}));
}

TEST_F(FirefoxTagsTest, AFailedCarryOverWritesNothing)
{
    // The database refuses the new tag entry: the whole plan is rolled back, and the bookmark
    // keeps its old URL, tags and keyword.
    Exec("CREATE TRIGGER refuse BEFORE INSERT ON moz_bookmarks WHEN NEW.parent = 20 BEGIN SELECT RAISE(ABORT, 'no'); END");
    const Rows before = Query("SELECT * FROM moz_bookmarks ORDER BY id");
    std::string error;
    const std::optional<FirefoxPlacesRead> read = ReadFirefoxPlaces(places, error);
    ASSERT_TRUE(read) << error;
    const FixPlan plan = RedirectPlan({{"10", kTagged, kTarget}});
    EXPECT_EQ(ApplyFirefoxPlan(places, plan, read->fingerprint, kNow, error), FirefoxApplyOutcome::Failed);
    EXPECT_EQ(Query("SELECT * FROM moz_bookmarks ORDER BY id"), before);
    EXPECT_EQ(ForeignCount(kTagged), "4");
    EXPECT_EQ(KeywordsOf(kTagged), (Rows{{"tg"}}));
}

// ---- seen by Firefox ----

TEST(FirefoxKeepsTheTags, FirefoxListsTheTagsKeywordAndAnnotationsOfTheNewUrl)
{
    if (!std::filesystem::exists("/usr/bin/firefox-esr") || !std::filesystem::exists("/usr/bin/python3"))
        GTEST_SKIP() << "firefox-esr is not installed";
    ScopedTempDir dir;
    const std::filesystem::path profile = dir.Path() / "profile";
    const std::string script = (kFixtures / "firefox" / "firefox_tags.py").string();
    const testing::ProgramResult made = RunProgram({"/usr/bin/python3", script, "make", profile.string()});
    if (made.exitStatus == kSkipped)
        GTEST_SKIP() << made.errors;
    ASSERT_EQ(made.exitStatus, 0) << made.errors;

    FixTarget target;
    target.kind = FixStoreKind::Firefox;
    target.name = "Firefox — profile";
    target.store = profile / "places.sqlite";
    target.lockFolder = profile;
    target.profileFolder = profile;
    std::string error;
    const std::optional<FixStoreSnapshot> snapshot = ReadFixStore(target, error);
    ASSERT_TRUE(snapshot) << error;
    // "Tagged" moves to a URL that is bookmarked and tagged already; "Shared menu" leaves
    // "Shared mobile" behind on the old URL.
    std::vector<Redirection> redirections;
    for (const StoreBookmark& bookmark : snapshot->bookmarks) {
        if (bookmark.title == "Tagged")
            redirections.push_back({bookmark.id, bookmark.url, "https://tagged.example/new"});
        else if (bookmark.title == "Shared menu")
            redirections.push_back({bookmark.id, bookmark.url, "https://shared.example/new"});
    }
    const FixPlan plan = RedirectPlan(redirections);
    ASSERT_EQ(plan.changes.size(), 2u);
    const FixResult result = ApplyBookmarkFix(target, *snapshot, plan, CheckTimeNow());
    ASSERT_EQ(result.outcome, FixOutcome::Applied) << result.message;

    const testing::ProgramResult listed =
        RunProgram({"/usr/bin/python3", script, "list", profile.string(), "http://tagged.example/old",
                    "https://tagged.example/new", "http://shared.example/old", "https://shared.example/new"});
    ASSERT_EQ(listed.exitStatus, 0) << listed.errors;
    // Firefox's own look-ups by URL (tagging service, keywords, history) and its tag folders'
    // positions and foreign_count: no error lines.
    EXPECT_EQ(testing::OutputLines(listed.output),
              (std::vector<std::string>{
                  R"j({"annotations": null, "bookmarks": [], "keyword": null, "tags": [], "url": "http://tagged.example/old"})j",
                  R"j({"annotations": {"zarvel/note": "kept"}, "bookmarks": ["Tagged", "Target"], "keyword": "tg", "tags": ["daily", "news"], "url": "https://tagged.example/new"})j",
                  R"j({"annotations": {}, "bookmarks": ["Shared mobile"], "keyword": "sh", "tags": ["shared"], "url": "http://shared.example/old"})j",
                  R"j({"annotations": {}, "bookmarks": ["Shared menu"], "keyword": null, "tags": ["shared"], "url": "https://shared.example/new"})j",
              }));
}

}  // namespace
}  // namespace zarvel
