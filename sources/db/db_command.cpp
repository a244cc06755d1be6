/*
 * Compiles one SQL text, UTF-8 or UTF-16, into a statement that lives as long as the command. Both
 * constructors first demand an open connection, then a non-null text, and take the column count
 * last. sqlite3_close refuses while a statement exists, so a command must go before its connection
 * is closed.
 */
#include "sources/db/db_command.h"

#include <sqlite3.h>

#include "sources/db/database_error.h"
#include "sources/db/db_connection.h"

namespace zarvel {

namespace {

sqlite3* OpenHandle(const db_connection& connection)
{
    if (connection.handle() == nullptr)
        throw database_error(kDatabaseIsNotOpen);
    return connection.handle();
}

}  // namespace

db_command::db_command(db_connection& connection, const char* sql, int lengthInBytes) : m_connection(&connection)
{
    sqlite3* handle = OpenHandle(connection);
    if (sql == nullptr)
        throw database_error(sqlite3_errstr(SQLITE_MISUSE));
    // The destructor does not run when a constructor throws, but SQLite sets the statement to null
    // on failure, so none is left to finalize.
    if (sqlite3_prepare_v2(handle, sql, lengthInBytes, &m_statement, nullptr) != SQLITE_OK)
        throw database_error(connection);
    m_columns = sqlite3_column_count(m_statement);
}

db_command::db_command(db_connection& connection, const char16_t* sql, int lengthInBytes) : m_connection(&connection)
{
    sqlite3* handle = OpenHandle(connection);
    if (sql == nullptr)
        throw database_error(sqlite3_errstr(SQLITE_MISUSE));
    if (sqlite3_prepare16_v2(handle, sql, lengthInBytes, &m_statement, nullptr) != SQLITE_OK)
        throw database_error(connection);
    m_columns = sqlite3_column_count(m_statement);
}

db_command::~db_command()
{
    sqlite3_finalize(m_statement);
}

}  // namespace zarvel
