/*
 * Turns a plain text or a connection's SQLite state into the message an exception carries. The
 * text is copied while the exception is being built, so later calls on the handle, such as the
 * reset of a closing reader, cannot change it.
 */
#include "sources/db/database_error.h"

#include <sqlite3.h>

#include "sources/db/db_connection.h"

namespace zarvel {

namespace {

std::string MessageOf(const db_connection& connection)
{
    sqlite3* handle = connection.handle();
    if (handle == nullptr)
        return kDatabaseIsNotOpen;
    const char* message = sqlite3_errmsg(handle);
    return message != nullptr ? message : "";
}

std::string MessageOf(const db_connection& connection, int resultCode)
{
    sqlite3* handle = connection.handle();
    // A call can fail without recording anything on the connection, as a bind on a null statement
    // does; the text then comes from the result code alone.
    if (handle != nullptr && sqlite3_errcode(handle) != SQLITE_OK)
        return MessageOf(connection);
    const char* text = sqlite3_errstr(resultCode);
    return text != nullptr ? text : "";
}

}  // namespace

database_error::database_error(const std::string& text) : std::runtime_error(text) {}

database_error::database_error(const char* text) : std::runtime_error(text) {}

database_error::database_error(const db_connection& connection) : std::runtime_error(MessageOf(connection)) {}

database_error::database_error(const db_connection& connection, int resultCode)
    : std::runtime_error(MessageOf(connection, resultCode))
{
}

}  // namespace zarvel
