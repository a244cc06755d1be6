#include "sources/db/db_connection.h"

#include <sqlite3.h>

#include <memory>

#include "sources/db/database_error.h"

namespace zarvel {

db_connection::~db_connection()
{
    // sqlite3_close_v2 releases the handle even if a statement were still alive; the layer
    // finalizes every statement before this point, so it is only a safety net.
    if (m_handle != nullptr)
        sqlite3_close_v2(m_handle);
}

void db_connection::open(const std::string& utf8Path, DbOpenMode mode)
{
    close();
    const int flags = mode == DbOpenMode::ReadOnly ? SQLITE_OPEN_READONLY
                                                   : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (sqlite3_open_v2(utf8Path.c_str(), &m_handle, flags, nullptr) != SQLITE_OK)
        throw database_error(kUnableToOpenDatabase);
    sqlite3_busy_timeout(m_handle, static_cast<int>(kDbBusyTimeout.count()));
}

void db_connection::close()
{
    if (m_handle == nullptr)
        return;
    if (sqlite3_close(m_handle) != SQLITE_OK)
        throw database_error(*this);
    m_handle = nullptr;
}

void db_connection::execute(const char* sql)
{
    if (m_handle == nullptr)
        throw database_error(kDatabaseIsNotOpen);
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(m_handle, sql, -1, &raw, nullptr) != SQLITE_OK)
        throw database_error(*this);
    const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(raw, &sqlite3_finalize);
    if (statement == nullptr)
        return;  // the text held no statement
    const int result = sqlite3_step(statement.get());
    if (result != SQLITE_ROW && result != SQLITE_DONE)
        throw database_error(*this);
}

}  // namespace zarvel
