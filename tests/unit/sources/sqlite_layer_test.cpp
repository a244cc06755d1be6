// The SQLite access layer: the manager, the database object and its failure texts.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sources/db/ansi_to_utf8.h"
#include "sources/db/database_error.h"
#include "sources/db/dws_db_manager.h"
#include "support/bookmark_fixtures.h"

namespace zarvel {
namespace {

using testing::ScopedBookmarkHome;

// Fixture giving each test an empty bookmark home and a manager of its own. Database files are
// made inside that home, so tests can reuse names such as t.db without seeing each other's data.
class SqliteLayerTest : public ::testing::Test {
protected:
    // An empty name yields the home folder itself with a trailing separator; the path-length test
    // and the folder case below depend on that.
    std::string PathOf(const std::string& name) const { return (home.home() / name).string(); }

    // A database with table t(a, b): (1, 'one'), (2, NULL), (3, '中文').
    CDwsDbObjUser* OpenFilled(const std::string& name = "t.db")
    {
        CDwsDbObjUser* db = manager.OpenObject(PathOf(name).c_str());
        // EXPECT is used because gtest's ASSERT macros need a function returning void. A failed
        // open comes back as null, so callers check the result with ASSERT_NE before using it.
        EXPECT_NE(db, nullptr);
        if (db == nullptr)
            return nullptr;
        // The rows are one plain value, one NULL and one text outside ASCII. No column is unique,
        // which lets later tests insert further rows freely until they add an index.
        for (const char* sql : {"CREATE TABLE t(a INTEGER, b TEXT);", "INSERT INTO t VALUES(1, 'one');",
                                "INSERT INTO t VALUES(2, NULL);", "INSERT INTO t VALUES(3, '中文');"}) {
            EXPECT_TRUE(db->Prepare(sql)) << db->GetLastErrorText();
            EXPECT_TRUE(db->ExecuteNonQuery()) << db->GetLastErrorText();
        }
        // Leaves the object open but without a command. OperationsWithoutACommandFail starts from
        // exactly this state.
        db->FreeCommand();
        return db;
    }

    std::vector<std::string> ReadColumnB(CDwsDbObjUser& db)
    {
        // Collects column 1 from the reader's current position to the end, so the result shows
        // which rows were still unread. The caller must have opened a reader on a statement with
        // at least two columns. NULL appears as an empty string.
        std::vector<std::string> values;
        bool hasRow = false;
        // Both parts are needed: the end of the rows is a successful Read with hasRow false, while
        // a failed Read returns false.
        while (db.Read(hasRow) && hasRow) {
            std::string value = "unset";
            EXPECT_TRUE(db.GetString(1, value));
            values.push_back(value);
        }
        return values;
    }

    // Members are destroyed in reverse order, so the manager goes before the home. Swapping these
    // two lines would remove the folder while connections into it could still be open.
    ScopedBookmarkHome home;
    CDwsDbManager manager;
};

TEST_F(SqliteLayerTest, ReadsRowsAndColumnsThroughTheReader)
{
    CDwsDbObjUser* db = OpenFilled();
    ASSERT_NE(db, nullptr);
    // Passes a std::string to exercise that form of Prepare; most tests pass a C string. ORDER BY
    // fixes the row order that the checks below rely on.
    ASSERT_TRUE(db->Prepare(std::string("SELECT a, b FROM t ORDER BY a;")));
    ASSERT_TRUE(db->ExecuteReader());

    bool hasRow = false;
    ASSERT_TRUE(db->Read(hasRow));
    ASSERT_TRUE(hasRow);
    int a = 0;
    std::int64_t a64 = 0;
    double real = 0;
    std::string text;
    std::u16string wide;
    // The same INTEGER column is read as int, 64-bit and double. SQLite converts on reading, so 1
    // also arrives as 1.0. Columns count from 0.
    EXPECT_TRUE(db->GetInt(0, a));
    EXPECT_TRUE(db->GetInt64(0, a64));
    EXPECT_TRUE(db->GetDouble(0, real));
    EXPECT_TRUE(db->GetString(1, text));
    EXPECT_TRUE(db->GetStringW(1, wide));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(a64, 1);
    EXPECT_EQ(real, 1.0);
    EXPECT_EQ(text, "one");
    EXPECT_EQ(wide, u"one");
    EXPECT_TRUE(db->GetColumnName(1, text));
    EXPECT_TRUE(db->GetColumnNameW(0, wide));
    EXPECT_EQ(text, "b");
    EXPECT_EQ(wide, u"a");

    ASSERT_TRUE(db->Read(hasRow) && hasRow);
    // The marker proves that NULL overwrites the target with an empty string instead of leaving
    // the old value there.
    text = "unchanged";
    EXPECT_TRUE(db->GetString(1, text));  // NULL
    EXPECT_EQ(text, "");
    ASSERT_TRUE(db->Read(hasRow) && hasRow);
    EXPECT_TRUE(db->GetString(1, text));
    EXPECT_TRUE(db->GetStringW(1, wide));
    EXPECT_EQ(text, "中文");
    EXPECT_EQ(wide, u"中文");
    EXPECT_TRUE(db->GetString(-1, text));  // SQLite answers a negative column with an empty value
    EXPECT_EQ(text, "");
    EXPECT_TRUE(db->GetColumnName(-1, text));
    EXPECT_EQ(text, "");

    // After the last row: true, no row.
    hasRow = true;
    // hasRow was set to true beforehand, so the false checked next must have been written by Read.
    EXPECT_TRUE(db->Read(hasRow));
    EXPECT_FALSE(hasRow);
    EXPECT_TRUE(db->CloseReader());
    db->FreeCommand();
    // The path must be the one the object was opened with; OpenAndRelease shows that another path
    // is ignored.
    manager.ReleaseObject(PathOf("t.db").c_str(), db);
}

TEST_F(SqliteLayerTest, ColumnOperationsCheckTheReaderAndTheIndex)
{
    CDwsDbObjUser* db = OpenFilled();
    ASSERT_NE(db, nullptr);
    struct Operation {
        const char* name;
        std::function<bool(int column)> run;
    };
    int intValue = 7;
    std::int64_t int64Value = 7;
    double doubleValue = 7;
    std::string text = "unchanged";
    std::u16string wide = u"unchanged";
    // The lambdas capture by reference, so each run writes into the variables above and uses the
    // reader state of that moment. The same table can therefore be run before and after the reader
    // is opened.
    const Operation operations[] = {
        {"GetInt", [&](int c) { return db->GetInt(c, intValue); }},
        {"GetInt64", [&](int c) { return db->GetInt64(c, int64Value); }},
        {"GetDouble", [&](int c) { return db->GetDouble(c, doubleValue); }},
        {"GetString", [&](int c) { return db->GetString(c, text); }},
        {"GetStringW", [&](int c) { return db->GetStringW(c, wide); }},
        {"GetColumnName", [&](int c) { return db->GetColumnName(c, text); }},
        {"GetColumnNameW", [&](int c) { return db->GetColumnNameW(c, wide); }},
    };
    // A prepared statement alone is not enough: the column calls want an open reader, even for
    // column 0, which exists in this statement.
    ASSERT_TRUE(db->Prepare("SELECT a, b FROM t;"));
    for (const Operation& operation : operations) {
        SCOPED_TRACE(operation.name);
        EXPECT_FALSE(operation.run(0));
        EXPECT_EQ(db->GetLastErrorText(), kReaderIsClosed);
    }
    ASSERT_TRUE(db->ExecuteReader());
    bool hasRow = false;
    ASSERT_TRUE(db->Read(hasRow) && hasRow);
    for (const Operation& operation : operations) {
        SCOPED_TRACE(operation.name);
        // The statement has two columns, so 2 is the first index past the end and 1 the last valid
        // one. The successful call afterwards shows that a refused index does not spoil the
        // reader.
        EXPECT_FALSE(operation.run(2));
        EXPECT_EQ(db->GetLastErrorText(), kIndexOutOfRange);
        EXPECT_TRUE(operation.run(1));
    }
    // The assignment inside the argument runs before the call and passes text itself, so "kept" is
    // what a refused GetString must leave untouched. The GetInt call below does the same with 9.
    EXPECT_FALSE(db->GetString(2, text = "kept"));
    EXPECT_EQ(text, "kept");
    EXPECT_FALSE(db->GetInt(5, intValue = 9));
    EXPECT_EQ(intValue, 9);
}

TEST_F(SqliteLayerTest, OperationsWithoutACommandFail)
{
    CDwsDbObjUser* db = OpenFilled();
    ASSERT_NE(db, nullptr);
    int intValue = 0;
    std::int64_t int64Value = 0;
    double doubleValue = 0;
    std::string text;
    std::u16string wide;
    // Both the object forms and the pointer-with-length forms of binding are listed, since each
    // overload has to check for the command by itself or through another.
    const std::pair<const char*, std::function<bool()>> operations[] = {
        {"BindTextW", [&] { return db->BindTextW(1, u"x"); }},
        {"BindText", [&] { return db->BindText(1, std::string("x")); }},
        {"BindBlob", [&] { return db->BindBlob(1, "x", 1); }},
        {"BindTextW pointer", [&] { return db->BindTextW(1, u"x", 2); }},
        {"BindText pointer", [&] { return db->BindText(1, "x", 1); }},
        {"BindDouble", [&] { return db->BindDouble(1, 1.5); }},
        {"BindInt64", [&] { return db->BindInt64(1, 1); }},
        {"BindInt", [&] { return db->BindInt(1, 1); }},
        {"BindNull", [&] { return db->BindNull(1); }},
        {"ExecuteReader", [&] { return db->ExecuteReader(); }},
        {"ExecuteNonQuery", [&] { return db->ExecuteNonQuery(); }},
        {"ExecuteInt", [&] { return db->ExecuteInt(intValue); }},
        {"ExecuteInt64", [&] { return db->ExecuteInt64(int64Value); }},
        {"ExecuteDouble", [&] { return db->ExecuteDouble(doubleValue); }},
        {"ExecuteString", [&] { return db->ExecuteString(text); }},
        {"ExecuteStringW", [&] { return db->ExecuteStringW(wide); }},
    };
    for (const auto& [name, run] : operations) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(run());
        EXPECT_EQ(db->GetLastErrorText(), kCommandIsNull);
    }
    // Starts as true to show that Read clears the flag even when it fails.
    bool hasRow = true;
    EXPECT_FALSE(db->Read(hasRow));
    EXPECT_FALSE(hasRow);
    // Read and ResetReader complain about the closed reader, not about the absent command,
    // although both are lacking here.
    EXPECT_EQ(db->GetLastErrorText(), kReaderIsClosed);
    EXPECT_FALSE(db->ResetReader());
    EXPECT_EQ(db->GetLastErrorText(), kReaderIsClosed);
    // Closing when no reader is open counts as success, so cleanup code may call it without
    // checking first.
    EXPECT_TRUE(db->CloseReader());
    db->FreeCommand();  // nothing to free
}

TEST_F(SqliteLayerTest, PrepareFailuresLeaveNoCommand)
{
    CDwsDbObjUser* db = OpenFilled();
    ASSERT_NE(db, nullptr);
    // A valid command comes first so that the failed Prepare has something to drop. If the old
    // command survived, ExecuteReader below would succeed on the wrong statement.
    ASSERT_TRUE(db->Prepare("SELECT a FROM t;"));
    EXPECT_FALSE(db->Prepare("SELEKT nonsense"));
    EXPECT_NE(db->GetLastErrorText().find("syntax error"), std::string::npos);
    EXPECT_FALSE(db->ExecuteReader());
    EXPECT_EQ(db->GetLastErrorText(), kCommandIsNull);

    EXPECT_FALSE(db->Prepare(std::string("SELECT * FROM missing_table;")));
    EXPECT_EQ(db->GetLastErrorText(), "no such table: missing_table");
    // A null text is refused with false rather than being treated like the empty text, which
    // Prepare accepts.
    EXPECT_FALSE(db->Prepare(static_cast<const char*>(nullptr)));

    // The UTF-16 forms report through database_error and still drop the old command.
    ASSERT_TRUE(db->PrepareW(u"SELECT a FROM t;"));
    // Unlike Prepare, which returns false, PrepareW throws on bad SQL. Callers of the UTF-16 form
    // need a handler and must not count on the return value alone.
    EXPECT_THROW(db->PrepareW(std::u16string(u"SELEKT")), database_error);
    EXPECT_FALSE(db->ExecuteReader());
    EXPECT_EQ(db->GetLastErrorText(), kCommandIsNull);
    EXPECT_THROW(db->PrepareW(static_cast<const char16_t*>(u"SELECT * FROM nowhere")), database_error);

    // A success leaves the last error as it was.
    EXPECT_TRUE(db->PrepareW(u"SELECT count(*) FROM t;"));
    int count = 0;
    EXPECT_TRUE(db->ExecuteInt(count));
    EXPECT_EQ(count, 3);
    // This text was set by the failed ExecuteReader above. Neither the later throw from PrepareW
    // nor the successful calls replaced it, so the last error is meaningful only right after a
    // call that returned false.
    EXPECT_EQ(db->GetLastErrorText(), kCommandIsNull);
}

TEST_F(SqliteLayerTest, ATextWithoutAStatementHasNoRows)
{
    CDwsDbObjUser* db = OpenFilled();
    ASSERT_NE(db, nullptr);
    // SQLite compiles blank text or a lone comment without error but yields no statement. The
    // object then holds a command that can be run and has nothing to do, which differs from having
    // no command at all.
    for (const char* sql : {"", "  -- only a comment"}) {
        SCOPED_TRACE(sql);
        ASSERT_TRUE(db->Prepare(sql));
        ASSERT_TRUE(db->ExecuteReader());
        bool hasRow = true;
        EXPECT_TRUE(db->Read(hasRow));
        EXPECT_FALSE(hasRow);
        std::string name = "kept";
        EXPECT_TRUE(db->GetColumnName(-1, name));
        // Binding needs a real statement with parameters, so it fails here, while reading and
        // ExecuteNonQuery succeed with nothing to do.
        EXPECT_FALSE(db->BindInt(1, 1));
        EXPECT_TRUE(db->ExecuteNonQuery());
        int value = 0;
        // ExecuteInt must deliver a value, so a result without rows is a failure with its own
        // text, not a zero.
        EXPECT_FALSE(db->ExecuteInt(value));
        EXPECT_EQ(db->GetLastErrorText(), kNothingToRead);
    }
}

TEST_F(SqliteLayerTest, BindsValuesAsParameters)
{
    CDwsDbObjUser* db = manager.OpenObject(PathOf("bind.db").c_str());
    ASSERT_NE(db, nullptr);
    // The columns have no declared type, so SQLite applies no type conversion on storing and each
    // value keeps the type it was bound with.
    ASSERT_TRUE(db->Prepare("CREATE TABLE v(i, j, d, s, w, sp, wp, bl, n);"));
    ASSERT_TRUE(db->ExecuteNonQuery());
    ASSERT_TRUE(db->Prepare("INSERT INTO v VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?);"));
    // Pasted into the SQL text, the quote would end the literal and the rest would run as
    // statements. As a bound parameter it is stored and read back unchanged.
    const std::string hostile = "'); DROP TABLE v; --";
    // Parameters count from 1, unlike the reader's columns, which count from 0.
    EXPECT_TRUE(db->BindInt(1, -5));
    // 1 << 40 is 1099511627776, too large for 32 bits, so a cut to int on the way in or out would
    // show.
    EXPECT_TRUE(db->BindInt64(2, INT64_C(1) << 40));
    EXPECT_TRUE(db->BindDouble(3, 2.5));
    EXPECT_TRUE(db->BindText(4, hostile));
    EXPECT_TRUE(db->BindTextW(5, std::u16string(u"中文")));
    EXPECT_TRUE(db->BindText(6, "zero-terminated", 3));  // the length is not used
    EXPECT_TRUE(db->BindTextW(7, u"wide!", 8));         // four characters of eight bytes
    EXPECT_TRUE(db->BindBlob(8, "\x01\x02", 2));
    EXPECT_TRUE(db->BindNull(9));
    EXPECT_TRUE(db->ExecuteNonQuery());
    std::int64_t rowId = 0;
    EXPECT_TRUE(db->GetLastInsertId(rowId));
    // The first row inserted into a new table gets row id 1.
    EXPECT_EQ(rowId, 1);

    // The statement has nine placeholders, so 10 is the first number out of range.
    EXPECT_FALSE(db->BindInt(10, 1));
    EXPECT_EQ(db->GetLastErrorText(), "column index out of range");
    // A negative blob length is reported as misuse instead of being passed on as a size.
    EXPECT_FALSE(db->BindBlob(8, "x", -1));
    EXPECT_EQ(db->GetLastErrorText(), "bad parameter or other API misuse");

    struct Check {
        const char* sql;
        std::string expected;
    };
    // ExecuteString returns the first column as text whatever its stored type. The blob is read
    // through hex() and the NULL through typeof(), because as plain text the NULL would look like
    // an empty string.
    const Check checks[] = {
        {"SELECT i FROM v;", "-5"},
        {"SELECT j FROM v;", "1099511627776"},
        {"SELECT d FROM v;", "2.5"},
        {"SELECT s FROM v;", hostile},
        {"SELECT w FROM v;", "中文"},
        {"SELECT sp FROM v;", "zero-terminated"},
        {"SELECT wp FROM v;", "wide"},
        {"SELECT hex(bl) FROM v;", "0102"},
        {"SELECT typeof(n) FROM v;", "null"},
    };
    for (const Check& check : checks) {
        SCOPED_TRACE(check.sql);
        ASSERT_TRUE(db->Prepare(check.sql));
        std::string value;
        EXPECT_TRUE(db->ExecuteString(value));
        EXPECT_EQ(value, check.expected);
    }
    // Four columns are selected, yet each call below returns the first one, hence -5 in four
    // types. The table holds a single row, so every call must also start the statement over to
    // find it again.
    ASSERT_TRUE(db->Prepare("SELECT i, j, d, w FROM v;"));
    int i = 0;
    std::int64_t j = 0;
    double d = 0;
    std::u16string w;
    EXPECT_TRUE(db->ExecuteInt(i));
    EXPECT_TRUE(db->ExecuteInt64(j));
    EXPECT_TRUE(db->ExecuteDouble(d));
    EXPECT_TRUE(db->ExecuteStringW(w));
    EXPECT_EQ(i, -5);
    EXPECT_EQ(j, -5);
    EXPECT_EQ(d, -5.0);
    EXPECT_EQ(w, u"-5");

    // Copied into a string of its own, to compare after the next calls.
    std::string error = db->GetLastErrorText();
    int length = 0;
    // Both blob readers return false here and leave the last error as it was, so their failure
    // cannot be recognised from the text.
    EXPECT_FALSE(db->ExecuteBlob(nullptr, 0, length));
    EXPECT_FALSE(db->GetBlob(0, nullptr, 0, length));
    EXPECT_EQ(db->GetLastErrorText(), error);
}

TEST_F(SqliteLayerTest, ReaderPositionAndReset)
{
    CDwsDbObjUser* db = OpenFilled();
    ASSERT_NE(db, nullptr);
    ASSERT_TRUE(db->Prepare("SELECT a, b FROM t ORDER BY a;"));
    ASSERT_TRUE(db->ExecuteReader());
    bool hasRow = false;
    ASSERT_TRUE(db->Read(hasRow) && hasRow);
    // A second ExecuteReader goes on where the reading stands.
    ASSERT_TRUE(db->ExecuteReader());
    // Row 1 was consumed before the second ExecuteReader, so rows 2 and 3 remain. Had
    // ExecuteReader restarted the statement, "one" would be in the list.
    EXPECT_EQ(ReadColumnB(*db), (std::vector<std::string>{"", "中文"}));

    // ResetReader and CloseReader start the statement over.
    EXPECT_TRUE(db->ResetReader());
    // ResetReader keeps the reader open, so reading goes on without another ExecuteReader; after
    // CloseReader below one is needed.
    EXPECT_EQ(ReadColumnB(*db), (std::vector<std::string>{"one", "", "中文"}));
    EXPECT_TRUE(db->CloseReader());
    ASSERT_TRUE(db->ExecuteReader());
    ASSERT_TRUE(db->Read(hasRow) && hasRow);
    int a = 0;
    EXPECT_TRUE(db->GetInt(0, a));
    EXPECT_EQ(a, 1);

    // An execute operation beside the open reader steps the same statement and does not reset it.
    EXPECT_TRUE(db->ExecuteInt(a));
    // The reader stood on row 1; ExecuteInt stepped to row 2 and returned its a. The reader then
    // finds only row 3, so mixing the two calls on one command loses rows for the reader.
    EXPECT_EQ(a, 2);
    EXPECT_EQ(ReadColumnB(*db), (std::vector<std::string>{"中文"}));

    // Freeing the command closes the reader that refers to it.
    db->FreeCommand();
    EXPECT_FALSE(db->Read(hasRow));
    EXPECT_EQ(db->GetLastErrorText(), kReaderIsClosed);
    ASSERT_TRUE(db->Prepare("SELECT a, b FROM t ORDER BY a;"));
    ASSERT_TRUE(db->ExecuteReader());
    EXPECT_TRUE(db->Prepare("SELECT 1;"));  // replacing the command closes the reader too
    // The new statement has a column 0 too, but the reader belonged to the old one. Each Prepare
    // has to be followed by its own ExecuteReader before columns can be read.
    EXPECT_FALSE(db->GetInt(0, a));
    EXPECT_EQ(db->GetLastErrorText(), kReaderIsClosed);
}

TEST_F(SqliteLayerTest, StepFailuresCarrySqlitesMessage)
{
    CDwsDbObjUser* db = OpenFilled();
    ASSERT_NE(db, nullptr);
    // The index can be built because the filled rows hold 1, 2 and 3. The insert after it repeats
    // 1 and fails when it runs, not when it is prepared.
    ASSERT_TRUE(db->Prepare("CREATE UNIQUE INDEX ua ON t(a);"));
    ASSERT_TRUE(db->ExecuteNonQuery());
    ASSERT_TRUE(db->Prepare("INSERT INTO t VALUES(1, 'duplicate');"));
    EXPECT_FALSE(db->ExecuteNonQuery());
    EXPECT_EQ(db->GetLastErrorText(), "UNIQUE constraint failed: t.a");

    // The expression gives the smallest 64-bit integer, whose absolute value has no 64-bit form.
    // Prepare and ExecuteReader still succeed, and the error first appears in Read.
    ASSERT_TRUE(db->Prepare("SELECT abs(-9223372036854775807 - 1);"));  // integer overflow at run time
    ASSERT_TRUE(db->ExecuteReader());
    bool hasRow = true;
    EXPECT_FALSE(db->Read(hasRow));
    EXPECT_FALSE(hasRow);
    EXPECT_EQ(db->GetLastErrorText(), "integer overflow");
}

TEST_F(SqliteLayerTest, Transactions)
{
    CDwsDbObjUser* db = OpenFilled();
    // A second connection to the same file sees only committed data, which makes it the witness
    // for what the first one really stored.
    CDwsDbObjUser* other = manager.OpenObject(PathOf("t.db").c_str());
    ASSERT_NE(db, nullptr);
    ASSERT_NE(other, nullptr);
    // Starts from -1 so that a failed query cannot pass for an empty table. Freeing the command
    // ends the read; a statement left open could hold a lock that blocks the next commit on the
    // other connection.
    const auto count = [&] {
        int rows = -1;
        EXPECT_TRUE(other->Prepare("SELECT count(*) FROM t;"));
        EXPECT_TRUE(other->ExecuteInt(rows));
        other->FreeCommand();
        return rows;
    };
    const auto insert = [&] {
        EXPECT_TRUE(db->Prepare("INSERT INTO t VALUES(9, 'x');"));
        EXPECT_TRUE(db->ExecuteNonQuery());
        db->FreeCommand();
    };

    EXPECT_TRUE(db->BeginTransaction());
    insert();
    EXPECT_TRUE(db->RollbackTransaction());
    EXPECT_EQ(count(), 3);

    EXPECT_TRUE(db->BeginTransaction());
    insert();
    EXPECT_TRUE(db->CommitTransaction());
    EXPECT_EQ(count(), 4);

    // The commit above ended the transaction, so a second one has nothing to act on and SQLite's
    // message is passed through.
    EXPECT_FALSE(db->CommitTransaction());
    EXPECT_EQ(db->GetLastErrorText(), "cannot commit - no transaction is active");

    // An object released in the middle of a transaction rolls it back.
    EXPECT_TRUE(db->BeginTransaction());
    insert();
    manager.ReleaseObject(PathOf("t.db").c_str(), db);
    // Still 4, not 5: the inserted row was never committed and went when its connection closed.
    EXPECT_EQ(count(), 4);
}

TEST_F(SqliteLayerTest, OpenAndRelease)
{
    EXPECT_EQ(manager.OpenObject(nullptr), nullptr);
    manager.ReleaseObject(nullptr, nullptr);

    // A missing file is created, in read-write mode only.
    EXPECT_EQ(manager.OpenObject(PathOf("ro.db").c_str(), DbOpenMode::ReadOnly), nullptr);
    EXPECT_FALSE(std::filesystem::exists(PathOf("ro.db")));
    // Creating covers the file only, not the folders above it.
    EXPECT_EQ(manager.OpenObject(PathOf("no/such/folder.db").c_str()), nullptr);

    // Two objects on one path have connections of their own; releasing one leaves the other.
    CDwsDbObjUser* first = OpenFilled("shared.db");
    CDwsDbObjUser* second = manager.OpenObject(PathOf("shared.db").c_str());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // Separate handles mean separate commands, readers and transactions for the two objects.
    EXPECT_NE(first->GetHandle(), second->GetHandle());
    manager.ReleaseObject(PathOf("other.db").c_str(), first);  // wrong path: ignored
    ASSERT_TRUE(first->Prepare("SELECT 1;"));                  // still open
    first->FreeCommand();
    manager.ReleaseObject(PathOf("shared.db").c_str(), first);
    int count = 0;
    // Works after the first object is gone, and sees the three rows it had stored in the shared
    // file.
    ASSERT_TRUE(second->Prepare("SELECT count(*) FROM t;"));
    EXPECT_TRUE(second->ExecuteInt(count));
    EXPECT_EQ(count, 3);

    // Paths that differ in letter case are different files here.
    CDwsDbObjUser* upper = manager.OpenObject(PathOf("SHARED.db").c_str());
    ASSERT_NE(upper, nullptr);
    // The upper-case name created a new, empty database, so table t is unknown in it.
    EXPECT_FALSE(upper->Prepare("SELECT * FROM t;"));
    // A path with Chinese characters reaches SQLite as UTF-8.
    ASSERT_NE(manager.OpenObject(PathOf("书签.db").c_str()), nullptr);
    EXPECT_TRUE(std::filesystem::exists(home.home() / "书签.db"));
    // Objects still open, with commands, go with the manager.
}

TEST_F(SqliteLayerTest, APathTooLongToConvertIsRefusedRatherThanCut)
{
    const std::string folder = PathOf("");
    // With a folder part of 20 bytes, 4097 - 20 - 1 = 4076 letters are added, giving 4096 in all:
    // the capacity less one byte.
    std::string longPath = folder + std::string(kDbPathCapacity - folder.size() - 1, 'a');
    ASSERT_EQ(longPath.size(), kDbPathCapacity - 1);
    // 4096 bytes still pass (SQLite itself then refuses a name that long).
    EXPECT_EQ(manager.OpenObject(longPath.c_str()), nullptr);
    // One byte more brings the path to the full capacity, which is no longer accepted.
    longPath += "b";
    EXPECT_EQ(manager.OpenObject(longPath.c_str()), nullptr);
    // An empty folder proves that no database was created under a shortened name.
    EXPECT_TRUE(std::filesystem::is_empty(home.home()));
}

TEST_F(SqliteLayerTest, FilesThatAreNotDatabases)
{
    testing::WriteFile(home.home() / "text.db", std::string(4096, 'x'));
    testing::WriteFile(home.home() / "empty.db", "");
    struct Case {
        const char* name;
        std::string path;
        bool opens;
        std::string prepareError;
    };
    // SQLite reads a file's header only when it first needs the content. Text therefore opens and
    // fails at Prepare, and a file of zero bytes counts as a database without tables. A folder
    // fails at opening already.
    const Case cases[] = {
        {"text", PathOf("text.db"), true, "file is not a database"},
        {"empty file", PathOf("empty.db"), true, "no such table: moz_places"},
        {"folder", PathOf(""), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDwsDbObjUser* db = manager.OpenObject(c.path.c_str(), DbOpenMode::ReadOnly);
        // ASSERT stops the test on a mismatch, so a null object is skipped below only where the
        // case expects one.
        ASSERT_EQ(db != nullptr, c.opens);
        if (db == nullptr)
            continue;
        EXPECT_FALSE(db->Prepare("SELECT url FROM moz_places;"));
        EXPECT_EQ(db->GetLastErrorText(), c.prepareError);
        manager.ReleaseObject(c.path.c_str(), db);
    }
}

}  // namespace
}  // namespace zarvel
