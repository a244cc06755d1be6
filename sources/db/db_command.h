#pragma once
// One prepared statement of a connection: the command of a database object.

struct sqlite3_stmt;

namespace zarvel {

class db_connection;

class db_command {
public:
    // Prepares `sql` (UTF-8) of `lengthInBytes` bytes, or up to its zero byte with -1.
    // Throws database_error with SQLite's message when SQLite refuses it.
    db_command(db_connection& connection, const char* sql, int lengthInBytes);
    // The same for UTF-16 text.
    db_command(db_connection& connection, const char16_t* sql, int lengthInBytes);
    db_command(const db_command&) = delete;
    db_command& operator=(const db_command&) = delete;
    ~db_command();  // finalizes the statement

    [[nodiscard]] db_connection& connection() const noexcept { return *m_connection; }
    // Null when the text held no statement (only blanks or comments).
    [[nodiscard]] sqlite3_stmt* statement() const noexcept { return m_statement; }
    // The statement's column count, taken right after preparing.
    [[nodiscard]] int columns() const noexcept { return m_columns; }

    // Open readers on this command; the statement is reset when the last one closes.
    int readers = 0;

private:
    db_connection* m_connection;
    sqlite3_stmt* m_statement = nullptr;
    int m_columns = 0;
};

}  // namespace zarvel
