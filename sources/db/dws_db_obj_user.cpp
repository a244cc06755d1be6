/*
 * Runs one prepared command at a time on a connection of its own. Open comes first, then a
 * prepare, then the binds, then either a one-shot execute, which steps once and can hand back the
 * first column, or ExecuteReader followed by Read and the column getters. Guarded turns a failure
 * of the work passed to it into false plus a stored text. The execute operations hold the lock
 * shared by the objects on the same file; preparing, binding, reading rows and transactions do not
 * take it.
 */
#include "sources/db/dws_db_obj_user.h"

#include <sqlite3.h>

#include <climits>
#include <exception>
#include <string_view>

#include "sources/db/database_error.h"

namespace zarvel {

namespace {

// Passes the code along as well as the connection, since a refused bind may leave no message on
// the connection.
void Check(const db_command& command, int resultCode)
{
    if (resultCode != SQLITE_OK)
        throw database_error(command.connection(), resultCode);
}

int LengthForSqlite(size_t bytes)
{
    // SQLite takes lengths as int. A UTF-16 text of 1073741824 units is 2147483648 bytes, one more
    // than INT_MAX, and is refused here instead of turning negative in the cast.
    if (bytes > static_cast<size_t>(INT_MAX))
        throw database_error(sqlite3_errstr(SQLITE_TOOBIG));
    return static_cast<int>(bytes);
}

std::string ColumnText(sqlite3_stmt* statement, int column)
{
    // The length is taken first, then the text, both in UTF-8 form, so the pointer stays valid.
    const int length = sqlite3_column_bytes(statement, column);
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (text == nullptr || length <= 0)
        return {};
    const std::string_view value(text, static_cast<size_t>(length));
    // The text ends at its first zero byte: a value of the five bytes a, b, zero, c, d comes back
    // as "ab".
    return std::string(value.substr(0, value.find('\0')));
}

std::u16string ColumnText16(sqlite3_stmt* statement, int column)
{
    // Asking for the text first makes SQLite convert the value to UTF-16, so the length that
    // follows is that of the converted form. It is in bytes: 6 bytes give 3 units. Zero units
    // inside the text are kept, unlike in ColumnText.
    const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(statement, column));
    const int length = sqlite3_column_bytes16(statement, column);
    if (text == nullptr || length <= 0)
        return {};
    return std::u16string(text, static_cast<size_t>(length) / 2);
}

}  // namespace

// The transaction keeps the address of m_connection, so the two must stay together for the
// object's whole life.
CDwsDbObjUser::CDwsDbObjUser() : m_transaction(std::make_unique<db_transaction>(m_connection)) {}

CDwsDbObjUser::~CDwsDbObjUser()
{
    // The order matters. Closing the reader touches the command, so the command must still exist;
    // the statement must be finalized before the connection closes, or SQLite refuses; and the
    // transaction may still have to run its rollback on the open connection.
    m_reader.close();
    m_command.reset();
    m_transaction.reset();
    try {
        m_connection.close();
    } catch (...) {
        // The connection's own destructor releases a handle that SQLite would not close.
    }
}

// Runs the work and returns true, or stores the exception's text and returns false. A success
// leaves the stored text alone, so it means something only right after a false result.
template <typename Work>
bool CDwsDbObjUser::Guarded(Work&& work)
{
    try {
        work();
        return true;
    } catch (const database_error& error) {
        m_lastError = error.what();
    } catch (const std::exception& error) {
        m_lastError = error.what();
    }
    return false;
}

std::unique_lock<std::mutex> CDwsDbObjUser::LockFile() const
{
    // Before a successful Open there is no file lock, and the empty lock returned then holds
    // nothing.
    return m_lock != nullptr ? std::unique_lock(*m_lock) : std::unique_lock<std::mutex>();
}

db_command& CDwsDbObjUser::CurrentCommand() const
{
    if (m_command == nullptr)
        throw database_error(kCommandIsNull);
    return *m_command;
}

// Gives the command the reader is on, after checking the column's upper bound. Columns count from
// 0: with 3 of them, 2 passes and 3 throws. A text without a statement has 0 columns, so even
// column 0 is out of range.
db_command& CDwsDbObjUser::ReaderColumn(int column) const
{
    db_command* command = m_reader.command();
    if (command == nullptr)
        throw database_error(kReaderIsClosed);
    // A negative column is let through: SQLite answers it with an empty value.
    if (column > command->columns() - 1)
        throw database_error(kIndexOutOfRange);
    return *command;
}

template <typename Character>
void CDwsDbObjUser::PrepareCommand(const Character* sql, int lengthInBytes)
{
    // The old command goes before the new text is compiled, so after a failed prepare there is no
    // command and binds or executes report "Command is null".
    FreeCommand();
    m_command = std::make_unique<db_command>(m_connection, sql, lengthInBytes);
}

template <typename Take>
bool CDwsDbObjUser::ExecuteOnce(bool needsRow, Take&& take)
{
    // Taken outside the guarded work, so the lock is still held while the temporary reader closes
    // and resets the statement.
    const auto lock = LockFile();
    return Guarded([&] {
        db_command& command = CurrentCommand();
        // Closing this reader at the end of the work rewinds the statement, on failure too, so the
        // command can be run again. If m_reader is open on the same command, the count only falls
        // from 2 to 1: nothing is rewound, and the step taken here has moved m_reader's position.
        db_reader temporary;
        temporary.open(command);
        const bool hasRow = temporary.read();
        if (needsRow && !hasRow)
            throw database_error(kNothingToRead);
        // The value must be taken while the temporary reader is open, because the reset ends the
        // row.
        if (hasRow)
            take(command.statement());
    });
}

bool CDwsDbObjUser::Open(const std::string& utf8Path, std::mutex& fileLock, DbOpenMode mode)
{
    if (!Guarded([&] { m_connection.open(utf8Path, mode); }))
        return false;
    // Set only after the connection has opened. The lock belongs to the caller and must outlive
    // this object.
    m_lock = &fileLock;
    return true;
}

bool CDwsDbObjUser::PrepareW(const std::u16string& sql)
{
    PrepareCommand(sql.c_str(), LengthForSqlite(sql.size() * sizeof(char16_t)));
    return true;
}

bool CDwsDbObjUser::Prepare(const std::string& sql)
{
    return Guarded([&] { PrepareCommand(sql.c_str(), LengthForSqlite(sql.size())); });
}

bool CDwsDbObjUser::PrepareW(const char16_t* sql)
{
    PrepareCommand(sql, -1);
    return true;
}

bool CDwsDbObjUser::Prepare(const char* sql)
{
    return Guarded([&] { PrepareCommand(sql, -1); });
}

std::string CDwsDbObjUser::GetLastErrorText() const
{
    return m_lastError;
}

void CDwsDbObjUser::FreeCommand()
{
    // Closing a reader lowers the count inside its command, so it has to happen before the command
    // is deleted.
    if (m_command != nullptr && m_reader.command() == m_command.get())
        m_reader.close();
    m_command.reset();
}

bool CDwsDbObjUser::GetLastInsertId(std::int64_t& id)
{
    return Guarded([&] {
        if (m_connection.handle() == nullptr)
            throw database_error(kDatabaseIsNotOpen);
        id = sqlite3_last_insert_rowid(m_connection.handle());
    });
}

bool CDwsDbObjUser::BindTextW(int index, const std::u16string& text)
{
    return Guarded([&] {
        db_command& command = CurrentCommand();
        // The length is in bytes, so 3 units are passed as 6. SQLITE_TRANSIENT makes SQLite copy
        // the text before the call returns, so the caller may change or free it at once. Parameter
        // indexes start at 1, while column indexes start at 0.
        Check(command, sqlite3_bind_text64(command.statement(), index, reinterpret_cast<const char*>(text.data()),
                                           text.size() * sizeof(char16_t), SQLITE_TRANSIENT, SQLITE_UTF16));
    });
}

bool CDwsDbObjUser::BindText(int index, const std::string& text)
{
    return Guarded([&] {
        db_command& command = CurrentCommand();
        Check(command, sqlite3_bind_text64(command.statement(), index, text.data(), text.size(), SQLITE_TRANSIENT,
                                           SQLITE_UTF8));
    });
}

bool CDwsDbObjUser::BindBlob(int index, const void* data, int lengthInBytes)
{
    return Guarded([&] {
        db_command& command = CurrentCommand();
        // SQLite leaves a negative blob length undefined, so it is refused before the call. A null
        // pointer binds NULL.
        if (lengthInBytes < 0)
            throw database_error(sqlite3_errstr(SQLITE_MISUSE));
        Check(command, sqlite3_bind_blob(command.statement(), index, data, lengthInBytes, SQLITE_TRANSIENT));
    });
}

bool CDwsDbObjUser::BindTextW(int index, const char16_t* text, int lengthInBytes)
{
    return Guarded([&] {
        db_command& command = CurrentCommand();
        // A negative length makes SQLite read up to the zero unit; otherwise it is a count of
        // bytes, not of units.
        Check(command, sqlite3_bind_text16(command.statement(), index, text, lengthInBytes, SQLITE_TRANSIENT));
    });
}

bool CDwsDbObjUser::BindText(int index, const char* text, int /*length*/)
{
    return Guarded([&] {
        db_command& command = CurrentCommand();
        Check(command, sqlite3_bind_text(command.statement(), index, text, -1, SQLITE_TRANSIENT));
    });
}

bool CDwsDbObjUser::BindDouble(int index, double value)
{
    return Guarded([&] {
        db_command& command = CurrentCommand();
        Check(command, sqlite3_bind_double(command.statement(), index, value));
    });
}

bool CDwsDbObjUser::BindInt64(int index, std::int64_t value)
{
    return Guarded([&] {
        db_command& command = CurrentCommand();
        Check(command, sqlite3_bind_int64(command.statement(), index, value));
    });
}

bool CDwsDbObjUser::BindInt(int index, int value)
{
    return Guarded([&] {
        db_command& command = CurrentCommand();
        Check(command, sqlite3_bind_int(command.statement(), index, value));
    });
}

bool CDwsDbObjUser::BindNull(int index)
{
    return Guarded([&] {
        db_command& command = CurrentCommand();
        Check(command, sqlite3_bind_null(command.statement(), index));
    });
}

bool CDwsDbObjUser::ExecuteReader()
{
    const auto lock = LockFile();
    // Nothing is stepped yet: the first Read runs the statement up to its first row. Calling this
    // again while the reader is on the same command does not rewind it; ResetReader does.
    return Guarded([&] { m_reader.open(CurrentCommand()); });
}

bool CDwsDbObjUser::ExecuteNonQuery()
{
    return ExecuteOnce(false, [](sqlite3_stmt*) {});
}

bool CDwsDbObjUser::ExecuteInt(int& value)
{
    return ExecuteOnce(true, [&](sqlite3_stmt* statement) { value = sqlite3_column_int(statement, 0); });
}

bool CDwsDbObjUser::ExecuteInt64(std::int64_t& value)
{
    return ExecuteOnce(true, [&](sqlite3_stmt* statement) { value = sqlite3_column_int64(statement, 0); });
}

bool CDwsDbObjUser::ExecuteDouble(double& value)
{
    return ExecuteOnce(true, [&](sqlite3_stmt* statement) { value = sqlite3_column_double(statement, 0); });
}

bool CDwsDbObjUser::ExecuteString(std::string& value)
{
    return ExecuteOnce(true, [&](sqlite3_stmt* statement) { value = ColumnText(statement, 0); });
}

bool CDwsDbObjUser::ExecuteStringW(std::u16string& value)
{
    return ExecuteOnce(true, [&](sqlite3_stmt* statement) { value = ColumnText16(statement, 0); });
}

bool CDwsDbObjUser::ExecuteBlob(void* /*buffer*/, int /*capacity*/, int& /*length*/)
{
    return false;
}

bool CDwsDbObjUser::Read(bool& hasRow)
{
    if (Guarded([&] { hasRow = m_reader.read(); }))
        return true;
    // A failed step throws before the assignment, so the caller's flag is cleared here and cannot
    // keep the true of an earlier row.
    hasRow = false;
    return false;
}

bool CDwsDbObjUser::ResetReader()
{
    return Guarded([&] { m_reader.reset(); });
}

bool CDwsDbObjUser::CloseReader()
{
    m_reader.close();
    return true;
}

bool CDwsDbObjUser::GetInt(int column, int& value)
{
    // A column that is refused throws before the assignment, so the caller's value stays as it
    // was.
    return Guarded([&] { value = sqlite3_column_int(ReaderColumn(column).statement(), column); });
}

bool CDwsDbObjUser::GetInt64(int column, std::int64_t& value)
{
    return Guarded([&] { value = sqlite3_column_int64(ReaderColumn(column).statement(), column); });
}

bool CDwsDbObjUser::GetDouble(int column, double& value)
{
    return Guarded([&] { value = sqlite3_column_double(ReaderColumn(column).statement(), column); });
}

bool CDwsDbObjUser::GetString(int column, std::string& value)
{
    return Guarded([&] { value = ColumnText(ReaderColumn(column).statement(), column); });
}

bool CDwsDbObjUser::GetStringW(int column, std::u16string& value)
{
    return Guarded([&] { value = ColumnText16(ReaderColumn(column).statement(), column); });
}

bool CDwsDbObjUser::GetBlob(int /*column*/, void* /*buffer*/, int /*capacity*/, int& /*length*/)
{
    return false;
}

bool CDwsDbObjUser::GetColumnName(int column, std::string& name)
{
    return Guarded([&] {
        sqlite3_stmt* statement = ReaderColumn(column).statement();
        // SQLite has no name for a column outside the statement (and no statement for a text
        // without one): that gives the empty name.
        const char* text = statement != nullptr ? sqlite3_column_name(statement, column) : nullptr;
        name = text != nullptr ? text : "";
    });
}

bool CDwsDbObjUser::GetColumnNameW(int column, std::u16string& name)
{
    return Guarded([&] {
        sqlite3_stmt* statement = ReaderColumn(column).statement();
        const auto* text =
            statement != nullptr ? static_cast<const char16_t*>(sqlite3_column_name16(statement, column)) : nullptr;
        name = text != nullptr ? text : u"";
    });
}

bool CDwsDbObjUser::BeginTransaction()
{
    // SQLite does not nest transactions: a second begin fails and the first stays active.
    return Guarded([&] { m_transaction->begin(); });
}

bool CDwsDbObjUser::CommitTransaction()
{
    // The active flag is cleared only after the commit succeeds. After a failed one, the caller
    // can try again or roll back, and destroying the object rolls back what is still active.
    return Guarded([&] { m_transaction->commit(); });
}

bool CDwsDbObjUser::RollbackTransaction()
{
    return Guarded([&] { m_transaction->rollback(); });
}

sqlite3* CDwsDbObjUser::GetHandle() const
{
    // The object keeps ownership and closes the handle itself, so a caller must neither close it
    // nor use it after the object is gone.
    return m_connection.handle();
}

}  // namespace zarvel
