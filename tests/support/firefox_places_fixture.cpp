/*
 * Builds a bookmark database by running one SQL script through SQLite, and reads such a database
 * back as rows of text. MakeFirefoxPlaces reports failure through its result and `error`, while
 * QueryRows turns SQL that cannot be prepared into a failure of the running test. Each function
 * opens and closes its own connection, so no handle outlives a call.
 */
#include "support/firefox_places_fixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace zarvel::testing {

// A bookmark's fk is a moz_places id and its parent a moz_bookmarks id; rows of type 1 have an fk,
// rows of type 2 have none. Row 18 lies in 17 (tagname), which lies in 4 (tags), so it tags place
// 101, the page that row 11 bookmarks. Those two rows are why place 101 has foreign_count 2; keep
// the counts in step when adding rows. The bookmark rows name no columns, so each must give all 13
// values in table order.
const char* const kFirefoxPlacesFixture = R"(
CREATE TABLE moz_origins (id INTEGER PRIMARY KEY, prefix TEXT NOT NULL, host TEXT NOT NULL, frecency INTEGER NOT NULL,
  recalc_frecency INTEGER NOT NULL DEFAULT 0, UNIQUE (prefix, host));
CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR, rev_host LONGVARCHAR,
  visit_count INTEGER DEFAULT 0, hidden INTEGER DEFAULT 0 NOT NULL, typed INTEGER DEFAULT 0 NOT NULL,
  frecency INTEGER DEFAULT -1 NOT NULL, last_visit_date INTEGER, guid TEXT, foreign_count INTEGER DEFAULT 0 NOT NULL,
  url_hash INTEGER DEFAULT 0 NOT NULL, origin_id INTEGER REFERENCES moz_origins(id),
  recalc_frecency INTEGER NOT NULL DEFAULT 0);
CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER DEFAULT NULL, parent INTEGER,
  position INTEGER, title LONGVARCHAR, keyword_id INTEGER, folder_type TEXT, dateAdded INTEGER, lastModified INTEGER,
  guid TEXT, syncStatus INTEGER NOT NULL DEFAULT 0, syncChangeCounter INTEGER NOT NULL DEFAULT 1);
CREATE TABLE moz_bookmarks_deleted (guid TEXT PRIMARY KEY, dateRemoved INTEGER NOT NULL DEFAULT 0);
CREATE TABLE moz_historyvisits (id INTEGER PRIMARY KEY, from_visit INTEGER, place_id INTEGER, visit_date INTEGER,
  visit_type INTEGER, session INTEGER);
CREATE TABLE moz_items_annos (id INTEGER PRIMARY KEY, item_id INTEGER NOT NULL, anno_attribute_id INTEGER, content LONGVARCHAR);
CREATE TABLE moz_annos (id INTEGER PRIMARY KEY, place_id INTEGER NOT NULL, anno_attribute_id INTEGER, content LONGVARCHAR);
CREATE TABLE moz_inputhistory (place_id INTEGER NOT NULL, input LONGVARCHAR NOT NULL, use_count INTEGER, PRIMARY KEY (place_id, input));
INSERT INTO moz_bookmarks VALUES (1,2,NULL,0,0,'',NULL,NULL,1,1,'root________',1,1),
  (2,2,NULL,1,0,'menu',NULL,NULL,1,1,'menu________',1,1), (3,2,NULL,1,1,'toolbar',NULL,NULL,1,1,'toolbar_____',1,1),
  (4,2,NULL,1,2,'tags',NULL,NULL,1,1,'tags________',1,1), (5,2,NULL,1,3,'unfiled',NULL,NULL,1,1,'unfiled_____',1,1),
  (6,2,NULL,1,4,'mobile',NULL,NULL,1,1,'mobile______',1,1),
  (10,1,100,3,0,'Alive',NULL,NULL,5,5,'aaaaaaaaaaaa',2,0), (11,1,101,3,1,'Dead synced',NULL,NULL,5,5,'bbbbbbbbbbbb',2,0),
  (12,2,NULL,3,2,'News',NULL,NULL,5,5,'cccccccccccc',2,0), (13,1,102,12,0,'Visited dead',NULL,NULL,5,5,'dddddddddddd',1,1),
  (14,1,100,2,0,'Alive again',NULL,NULL,5,5,'eeeeeeeeeeee',2,0), (15,1,103,3,3,'Moved',NULL,NULL,5,5,'ffffffffffff',2,0),
  (16,1,104,6,0,'Mobile dead',NULL,NULL,5,5,'gggggggggggg',0,1), (17,2,NULL,4,0,'tagname',NULL,NULL,5,5,'hhhhhhhhhhhh',2,0),
  (18,1,101,17,0,NULL,NULL,NULL,5,5,'iiiiiiiiiiii',2,0);
INSERT INTO moz_places (id, url, foreign_count, url_hash, guid, visit_count, last_visit_date) VALUES
  (100,'https://alive.example/',2,47356946116747,'p00000000000',0,NULL), (101,'http://dead.example/one',2,0,'p00000000001',0,NULL),
  (102,'http://dead.example/two',1,125510810164514,'p00000000002',1,1700000000000000),
  (103,'http://moved.example/old',1,0,'p00000000003',0,NULL), (104,'http://dead.example/mobile',1,0,'p00000000004',0,NULL);
INSERT INTO moz_historyvisits (place_id, visit_date, visit_type) VALUES (102, 1700000000000000, 1);
)";

// `places` must not hold these tables yet: CREATE TABLE would fail, and the script stops at its
// first error. No transaction surrounds it, so statements that ran before an error stay in the
// file.
bool MakeFirefoxPlaces(const std::filesystem::path& places, std::string& error)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(places.c_str(), &db) != SQLITE_OK) {
        // A failed open can still leave a handle, which holds the error text and has to be closed;
        // copy the text before closing.
        error = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return false;
    }
    char* message = nullptr;
    const int status = sqlite3_exec(db, kFirefoxPlacesFixture, nullptr, nullptr, &message);
    if (status != SQLITE_OK)
        error = message != nullptr ? message : "cannot run the fixture's SQL";
    sqlite3_free(message);
    sqlite3_close(db);
    return status == SQLITE_OK;
}

std::vector<std::vector<std::string>> QueryRows(const std::filesystem::path& database, const char* sql, bool write)
{
    std::vector<std::vector<std::string>> rows;
    sqlite3* db = nullptr;
    // Neither mode includes SQLITE_OPEN_CREATE, so a missing file fails to open, giving no rows,
    // and is not created empty.
    if (sqlite3_open_v2(database.c_str(), &db, write ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    // The statement is null after a failed prepare, which skips the loop. A plain UPDATE or DELETE
    // does its work in the first step and yields no row.
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
            // SQLite's pointer lasts until the next step at most, so the text is copied. A stored
            // text 'NULL' reads the same as a missing value.
            row.push_back(text != nullptr ? text : "NULL");
        }
        rows.push_back(std::move(row));
    }
    // The statement goes first, because sqlite3_close refuses a connection that still has one.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

}  // namespace zarvel::testing
