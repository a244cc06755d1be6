// Firefox: profiles.ini picks the profile, its places.sqlite is copied (with its "-wal") and
// the copy queried.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/text.h"
#include "sources/get_firefox_favorites.h"
#include "support/bookmark_fixtures.h"
#include "support/recording_link_target.h"

namespace zarvel {
namespace {

using testing::RecordingLinkTarget;
using testing::ScopedBookmarkHome;
using testing::WriteFile;

using namespace std::string_literals;
using Connection = std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)>;

// Missing parent folders are made first, because SQLite creates a database file but not the folder
// it lies in.
Connection OpenDatabase(const std::filesystem::path& path)
{
    std::filesystem::create_directories(path.parent_path());
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open(path.c_str(), &raw);
    // Ownership is taken before the result is checked: sqlite3_open usually hands out a handle
    // even when it fails, and that handle must be closed too.
    Connection connection(raw, &sqlite3_close_v2);
    EXPECT_EQ(rc, SQLITE_OK);
    sqlite3_exec(raw, "PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr);  // fixtures need no fsync
    return connection;
}

// Runs one statement or several separated by semicolons. A failure is recorded with SQLite's
// message and the SQL, but the test goes on.
void Execute(sqlite3* db, const std::string& sql)
{
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << "\n"
                                                                                 << sql;
    // The message is allocated by SQLite, so SQLite must free it; after a success it is null,
    // which sqlite3_free ignores.
    sqlite3_free(error);
}

struct Bookmark {
    std::optional<std::string> title;  // nothing: NULL
    std::string url;
    // Stored in moz_places, not in moz_bookmarks. The tests use 1 and 7, and both are expected to
    // keep a bookmark from being sent.
    int hidden = 0;
};

// The folder rows take ids 1 to 3 with type 2 and no place, so bookmarks added later get ids from
// 4 upwards. AddBookmarks relies on folder 2 being here. Running this twice on one database fails,
// since the tables already exist.
const char* const kSchema =
    "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR,"
    " visit_count INTEGER DEFAULT 0, hidden INTEGER DEFAULT 0 NOT NULL);"
    "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER DEFAULT NULL,"
    " parent INTEGER, position INTEGER, title LONGVARCHAR);"
    "INSERT INTO moz_bookmarks(id, type, parent, position, title) VALUES(1, 2, 0, 0, 'root'),"
    " (2, 2, 1, 0, 'menu'), (3, 2, 1, 1, 'toolbar');";

// Adds the bookmarks as places and bookmarks of folder 2; values are bound, never spliced.
void AddBookmarks(sqlite3* db, const std::vector<Bookmark>& bookmarks)
{
    // No transaction is opened here, so each insert commits by itself unless the caller has begun
    // one; the test with the locked database does so to keep its rows pending.
    for (const Bookmark& bookmark : bookmarks) {
        sqlite3_stmt* place = nullptr;
        // A fatal assertion leaves only this function, not the test that called it.
        ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO moz_places(url, hidden) VALUES(?, ?);", -1, &place, nullptr),
                  SQLITE_OK);
        // SQLITE_TRANSIENT makes SQLite copy the text, and the length of -1 means it is read up to
        // its terminating zero. Invalid UTF-8 is stored as it is, which the test of damaged text
        // needs.
        sqlite3_bind_text(place, 1, bookmark.url.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(place, 2, bookmark.hidden);
        EXPECT_EQ(sqlite3_step(place), SQLITE_DONE);
        // A statement left open would delay the real close of the connection, as sqlite3_close_v2
        // waits for the last one to be finalized.
        sqlite3_finalize(place);
        // Must be read before the next insert, which replaces it with the id of the moz_bookmarks
        // row.
        const sqlite3_int64 placeId = sqlite3_last_insert_rowid(db);

        sqlite3_stmt* mark = nullptr;
        // Every bookmark gets position 0, so the rows have no defined order among themselves; that
        // is why SortedPairs sorts.
        ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO moz_bookmarks(type, fk, parent, position, title)"
                                         " VALUES(1, ?, 2, 0, ?);",
                                     -1, &mark, nullptr),
                  SQLITE_OK);
        sqlite3_bind_int64(mark, 1, placeId);
        // A parameter that is never bound is NULL, so a missing title differs in the database from
        // an empty one.
        if (bookmark.title)
            sqlite3_bind_text(mark, 2, bookmark.title->data(), static_cast<int>(bookmark.title->size()),
                              SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(mark), SQLITE_DONE);
        sqlite3_finalize(mark);
    }
}

// The connection closes on return, which leaves the database committed and unlocked. Callers may
// then set its modification time without a later write changing it. The path must not hold these
// tables already.
void MakePlaces(const std::filesystem::path& path, const std::vector<Bookmark>& bookmarks)
{
    Connection db = OpenDatabase(path);
    Execute(db.get(), kSchema);
    AddBookmarks(db.get(), bookmarks);
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Checks what all Firefox entries share, then returns title and URL sorted by bytes, so expected
// lists must be written in that order: "" first, "Twice A" before "bad", Chinese titles last.
// Duplicates stay.
Pairs SortedPairs(const RecordingLinkTarget& target)
{
    Pairs pairs;
    for (const BookmarkEntry& entry : target.entries) {
        EXPECT_EQ(entry.source, "firefox");
        EXPECT_TRUE(entry.folder.empty());
        EXPECT_TRUE(IsValidUtf8(entry.title) && IsValidUtf8(entry.url));
        pairs.emplace_back(entry.title, entry.url);
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

class FirefoxFavoritesTest : public ::testing::Test {
protected:
    // The classic profile folder. It is only a path: nothing exists there until a test writes to
    // it.
    std::filesystem::path Firefox() const { return home.home() / ".mozilla" / "firefox"; }
    void WriteProfiles(const std::string& text) const { WriteFile(Firefox() / "profiles.ini", text); }

    ScopedBookmarkHome home;
};

// Eight bookmarks go in and six come out: the two with a nonzero hidden flag are dropped. A NULL
// title arrives as an empty string, ftp is kept, and two bookmarks of one URL are both sent.
TEST_F(FirefoxFavoritesTest, SendsEveryVisibleBookmark)
{
    WriteProfiles("[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default\nIsRelative=1\n"
                  "Path=abcd.default\nDefault=1\n");
    MakePlaces(Firefox() / "abcd.default" / "places.sqlite",
               {{"中文书签", "http://zh.example/"},
                {std::nullopt, "https://untitled.example/"},
                {"Hidden place", "http://hidden.example/", 1},
                {"Other hidden flag", "http://hidden2.example/", 7},
                {"Files", "ftp://files.example/"},
                {"Twice A", "http://twice.example/"},
                {"Twice B", "http://twice.example/"},
                {std::string("bad \xFF title"), "http://bad.example/\xC0"}});

    RecordingLinkTarget target;
    EXPECT_TRUE(CGetFirefoxFavorites().GetFavorites(&target));
    // The stray bytes FF and C0 are not valid UTF-8; each is expected as U+FFFD, which is EF BF BD
    // in UTF-8.
    EXPECT_EQ(SortedPairs(target), (Pairs{{"", "https://untitled.example/"},
                                          {"Files", "ftp://files.example/"},
                                          {"Twice A", "http://twice.example/"},
                                          {"Twice B", "http://twice.example/"},
                                          {"bad \xEF\xBF\xBD title", "http://bad.example/\xEF\xBF\xBD"},
                                          {"中文书签", "http://zh.example/"}}));
}

// Each case writes a profiles.ini and some databases, then checks which profile was read by the
// URL that arrives.
TEST_F(FirefoxFavoritesTest, ChoosesTheProfile)
{
    struct Case {
        const char* name;
        std::string profiles;
        std::map<std::string, std::string> databases;  // profile folder -> url of its one bookmark,
                                                        // or "not a database", "no tables", "empty file"
        std::vector<std::string> urls;
        // What GetFavorites returns; in this table it is false exactly where no URL is expected.
        bool result;
    };
    const std::string absolute = (home.home() / "elsewhere").string();
    // An installation's default wins over Default=1, which wins over file order. A profile whose
    // database is missing or unusable is passed over, but a valid one without bookmarks ends the
    // search: b is read, a is not tried and the result is false. [Profile20] is ignored although
    // it stands alone, so the limit concerns the number in the name, not how many sections there
    // are. [profile3] counts despite its lower case, while [Profile] and [Profile-1] do not. The s
    // suffix keeps the zero bytes of the binary text.
    const Case cases[] = {
        {"the default of an installation comes first",
         "[Profile0]\nPath=a\n[Profile1]\nPath=b\nDefault=1\n[Install4F96D1932A9F858E]\nDefault=c\nLocked=1\n"
         "[Profile2]\nPath=c\n",
         {{"a", "http://a/"}, {"b", "http://b/"}, {"c", "http://c/"}},
         {"http://c/"},
         true},
        {"then the profile marked Default=1", "[Profile0]\nPath=a\n[Profile1]\nPath=b\nDefault=1\n",
         {{"a", "http://a/"}, {"b", "http://b/"}}, {"http://b/"}, true},
        {"StartWithLastProfile=0 is only a flag", "[General]\nStartWithLastProfile=0\n[Profile0]\nPath=a\n",
         {{"a", "http://a/"}}, {"http://a/"}, true},
        {"a profile without a database is passed over", "[Profile0]\nPath=a\n[Profile1]\nPath=b\n",
         {{"b", "http://b/"}}, {"http://b/"}, true},
        {"an absolute path", "[Profile0]\nIsRelative=0\nPath=" + absolute + "\n", {{absolute, "http://abs/"}},
         {"http://abs/"}, true},
        {"IsRelative=0 with a relative path names nothing", "[Profile0]\nIsRelative=0\nPath=a\n[Profile1]\nPath=b\n",
         {{"a", "http://a/"}, {"b", "http://b/"}}, {"http://b/"}, true},
        {"a file that is not a database is passed over", "[Profile0]\nPath=a\n[Profile1]\nPath=b\n",
         {{"a", "not a database"}, {"b", "http://b/"}}, {"http://b/"}, true},
        {"a database without the tables is passed over", "[Profile0]\nPath=a\n[Profile1]\nPath=b\n",
         {{"a", "no tables"}, {"b", "http://b/"}}, {"http://b/"}, true},
        {"an empty file is passed over", "[Profile0]\nPath=a\n[Profile1]\nPath=b\n",
         {{"a", "empty file"}, {"b", "http://b/"}}, {"http://b/"}, true},
        {"a default profile without bookmarks is still the one read",
         "[Profile0]\nPath=a\n[Profile1]\nPath=b\nDefault=1\n", {{"a", "http://a/"}, {"b", "no bookmarks"}}, {},
         false},
        {"an installation default that does not exist", "[InstallX]\nDefault=gone\n[Profile0]\nPath=a\n",
         {{"a", "http://a/"}}, {"http://a/"}, true},
        {"twenty sections at most", "[Profile20]\nPath=a\n", {{"a", "http://a/"}}, {}, false},
        {"sections with odd names", "junk line\n[Profile]\nPath=a\n[Profile-1]\nPath=a\n[profile3]\nPath=b\n",
         {{"a", "http://a/"}, {"b", "http://b/"}}, {"http://b/"}, true},
        {"no profiles", "[General]\nStartWithLastProfile=1\n", {}, {}, false},
        {"empty profiles.ini", "", {{"a", "http://a/"}}, {}, false},
        {"binary profiles.ini", "\x00\xFF[Profile0\x00]\nPath=\x01\n"s, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Databases of the previous case would otherwise still be found, and creating their tables
        // again would fail.
        std::filesystem::remove_all(home.home());
        WriteProfiles(c.profiles);
        for (const auto& [folder, content] : c.databases) {
            // A key starting with a slash is used as it stands; others are folders below the
            // Firefox folder.
            const auto path = (folder.front() == '/' ? std::filesystem::path(folder) : Firefox() / folder)
                            / "places.sqlite";
            // The marker texts stand for special files, and other content is the URL of a single
            // bookmark. SQLite takes an empty file for a valid database without tables, so that
            // case differs from the 8192 bytes of x, which have no SQLite header.
            if (content == "not a database")
                WriteFile(path, std::string(8192, 'x'));
            else if (content == "empty file")
                WriteFile(path, "");
            else if (content == "no tables")
                Execute(OpenDatabase(path).get(), "CREATE TABLE unrelated(x);");
            else if (content == "no bookmarks")
                MakePlaces(path, {});
            else
                MakePlaces(path, {{"title", content}});
        }
        RecordingLinkTarget target;
        EXPECT_EQ(CGetFirefoxFavorites().GetFavorites(&target), c.result);
        EXPECT_EQ(target.Urls(), c.urls);
        // The working copy must be gone after failed reads as well as good ones.
        EXPECT_TRUE(std::filesystem::is_empty(home.temporary()));
    }
}

TEST_F(FirefoxFavoritesTest, TakesTheFolderWhoseDefaultProfileChangedLast)
{
    // Classic, XDG (current Firefox), Snap and Flatpak folders; one bookmark each.
    const std::filesystem::path folders[] = {
        Firefox(),
        home.home() / ".config" / "mozilla" / "firefox",
        home.home() / "snap" / "firefox" / "common" / ".mozilla" / "firefox",
        home.home() / ".var" / "app" / "org.mozilla.firefox" / ".mozilla" / "firefox",
    };
    // One fixed moment for all files, so that their ages differ by exact hours.
    const auto now = std::filesystem::file_time_type::clock::now();
    // Each folder is the newest once, so a fixed preference among the four could not pass.
    for (size_t newest = 0; newest < std::size(folders); ++newest) {
        SCOPED_TRACE(folders[newest].string());
        std::filesystem::remove_all(home.home());
        for (size_t i = 0; i < std::size(folders); ++i) {
            WriteFile(folders[i] / "profiles.ini", "[Profile0]\nPath=p\nDefault=1\n[Profile1]\nPath=q\n");
            MakePlaces(folders[i] / "p" / "places.sqlite", {{"t", "http://folder" + std::to_string(i) + "/"}});
            // Another profile changed later does not count: only the default profile's does.
            MakePlaces(folders[i] / "q" / "places.sqlite", {{"t", "http://other/"}});
            // Newer than every default profile, in all four folders, so a reader that looked at
            // any profile's time would find a tie.
            std::filesystem::last_write_time(folders[i] / "q" / "places.sqlite", now);
            // Set after the databases are written, as writing would renew the time. With newest =
            // 1 the ages are 48, 1, 50 and 51 hours, so folder 1 must win.
            std::filesystem::last_write_time(folders[i] / "p" / "places.sqlite",
                                             now - std::chrono::hours(i == newest ? 1 : 48 + i));
        }
        RecordingLinkTarget target;
        EXPECT_TRUE(CGetFirefoxFavorites().GetFavorites(&target));
        EXPECT_EQ(target.Urls(), std::vector<std::string>{"http://folder" + std::to_string(newest) + "/"});
    }

    // A write-ahead log written later makes its database the newer one.
    std::filesystem::remove_all(home.home());
    // Folder 0 is 10 hours old and folder 1 is 9, so by the databases alone folder 1 would win.
    for (size_t i = 0; i < 2; ++i) {
        WriteFile(folders[i] / "profiles.ini", "[Profile0]\nPath=p\n");
        MakePlaces(folders[i] / "p" / "places.sqlite", {{"t", "http://folder" + std::to_string(i) + "/"}});
        std::filesystem::last_write_time(folders[i] / "p" / "places.sqlite", now - std::chrono::hours(10 - i));
    }
    // An empty log adds no bookmarks; only its time matters, and it turns the choice to folder 0.
    WriteFile(folders[0] / "p" / "places.sqlite-wal", "");
    std::filesystem::last_write_time(folders[0] / "p" / "places.sqlite-wal", now);
    RecordingLinkTarget target;
    EXPECT_TRUE(CGetFirefoxFavorites().GetFavorites(&target));
    EXPECT_EQ(target.Urls(), std::vector<std::string>{"http://folder0/"});
}

// Tried first with nothing there, then with a path that exists but cannot be read as a file. One
// target serves both calls, so the last check covers both.
TEST_F(FirefoxFavoritesTest, NoFirefoxGivesFalse)
{
    RecordingLinkTarget target;
    EXPECT_FALSE(CGetFirefoxFavorites().GetFavorites(&target));
    std::filesystem::create_directories(Firefox() / "profiles.ini");  // a folder in its place
    EXPECT_FALSE(CGetFirefoxFavorites().GetFavorites(&target));
    EXPECT_TRUE(target.entries.empty());
}

TEST_F(FirefoxFavoritesTest, ReadsBookmarksStillInTheWriteAheadLog)
{
    WriteProfiles("[Profile0]\nPath=p\n");
    const auto places = Firefox() / "p" / "places.sqlite";
    // Firefox keeps its database open in WAL mode; bookmarks added since the last checkpoint
    // are only in the "-wal" file.
    Connection firefox = OpenDatabase(places);
    // Without automatic checkpoints SQLite does not move the log into the database by itself while
    // this connection is open.
    Execute(firefox.get(), "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;");
    Execute(firefox.get(), kSchema);
    // Moves the tables into the database and empties the log, so only the bookmark added next is
    // in the log. A reader that copied the database alone would find the tables but no bookmark.
    Execute(firefox.get(), "PRAGMA wal_checkpoint(TRUNCATE);");
    AddBookmarks(firefox.get(), {{"In the log", "http://wal.example/"}});
    // Makes sure the setup worked; with an empty log the test would prove nothing.
    ASSERT_GT(std::filesystem::file_size(places.string() + "-wal"), 0u);
    const auto before = testing::SnapshotFolder(home.home());

    RecordingLinkTarget target;
    EXPECT_TRUE(CGetFirefoxFavorites().GetFavorites(&target));
    EXPECT_EQ(SortedPairs(target), (Pairs{{"In the log", "http://wal.example/"}}));
    // Compared while the connection is still open: reading must neither checkpoint the log nor
    // leave files beside the database.
    EXPECT_EQ(testing::SnapshotFolder(home.home()), before);
    EXPECT_TRUE(std::filesystem::is_empty(home.temporary()));

    // Once Firefox has closed, the log is gone and the database is still in WAL mode.
    firefox.reset();
    // Closing the last connection writes the log into the database and deletes it.
    ASSERT_FALSE(std::filesystem::exists(places.string() + "-wal"));
    // A new target, because the first already holds this bookmark.
    RecordingLinkTarget afterClose;
    EXPECT_TRUE(CGetFirefoxFavorites().GetFavorites(&afterClose));
    EXPECT_EQ(SortedPairs(afterClose), (Pairs{{"In the log", "http://wal.example/"}}));
}

TEST_F(FirefoxFavoritesTest, ReadsADatabaseThatFirefoxHoldsLocked)
{
    WriteProfiles("[Profile0]\nPath=p\n");
    const auto places = Firefox() / "p" / "places.sqlite";
    MakePlaces(places, {{"Committed", "http://committed.example/"}});
    Connection firefox = OpenDatabase(places);
    // The exclusive lock keeps other connections from reading the database through SQLite, so only
    // a copy of the file can be queried.
    Execute(firefox.get(), "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;");
    // The new rows wait in this connection's cache until COMMIT, so the file still holds the
    // committed bookmark alone.
    AddBookmarks(firefox.get(), {{"Not yet committed", "http://pending.example/"}});
    const auto before = testing::SnapshotFolder(home.home());

    RecordingLinkTarget target;
    EXPECT_TRUE(CGetFirefoxFavorites().GetFavorites(&target));
    EXPECT_EQ(SortedPairs(target), (Pairs{{"Committed", "http://committed.example/"}}));
    EXPECT_EQ(testing::SnapshotFolder(home.home()), before);
    // Comes after the checks, since it makes the second bookmark visible. It also shows that the
    // reading did not disturb the open transaction.
    Execute(firefox.get(), "COMMIT;");
}

TEST_F(FirefoxFavoritesTest, LeavesTheProfileAsItWas)
{
    WriteProfiles("[Profile0]\nPath=p\n");
    MakePlaces(Firefox() / "p" / "places.sqlite", {{"A", "http://a.example/"}});
    // A name close to the database's own, which the reader must neither overwrite nor remove.
    WriteFile(Firefox() / "p" / "places.sqlite.bak", "the user's own file");
    const auto before = testing::SnapshotFolder(home.home());

    EXPECT_TRUE(CGetFirefoxFavorites().GetFavorites(nullptr));  // reads, sends nothing
    RecordingLinkTarget target;
    EXPECT_TRUE(CGetFirefoxFavorites().GetFavorites(&target));
    EXPECT_EQ(target.entries.size(), 1u);
    // Covers both calls, the one without a target and the one with it.
    EXPECT_EQ(testing::SnapshotFolder(home.home()), before);
    EXPECT_TRUE(std::filesystem::is_empty(home.temporary()));
}

}  // namespace
}  // namespace zarvel
