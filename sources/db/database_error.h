#pragma once
// The failure of an operation of the SQLite access layer. Object operations catch it and turn
// it into a false result plus a last-error text.

#include <stdexcept>
#include <string>

namespace zarvel {

class db_connection;

class database_error : public std::runtime_error {
public:
    // One of the layer's own texts, such as "Command is null".
    explicit database_error(const std::string& text);
    explicit database_error(const char* text);
    // The connection's current SQLite message.
    explicit database_error(const db_connection& connection);
    // The connection's SQLite message for a call that returned `resultCode`; SQLite's text for
    // that code when the call left no message on the connection.
    database_error(const db_connection& connection, int resultCode);
};

// The layer's own failure texts.
inline constexpr const char* kUnableToOpenDatabase = "unable to open database";
inline constexpr const char* kDatabaseIsNotOpen = "database is not open";
inline constexpr const char* kCommandIsNull = "Command is null";
inline constexpr const char* kNothingToRead = "nothing to read";
inline constexpr const char* kReaderIsClosed = "reader is closed";
inline constexpr const char* kIndexOutOfRange = "index out of range";

}  // namespace zarvel
