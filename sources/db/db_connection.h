#pragma once
// One SQLite connection, owned by one database object.

struct sqlite3;

#include <chrono>
#include <string>

namespace zarvel {

enum class DbOpenMode {
    ReadWriteCreate,  // opens for reading and writing, creating the file when it is missing
    ReadOnly,         // opens an existing file for reading only
};

// How long a connection waits for a lock that another connection holds on the same file before
// it reports "database is locked". Objects on one file share a lock only for their execute
// operations; preparing a statement or committing can still meet another connection's lock.
inline constexpr std::chrono::milliseconds kDbBusyTimeout{5000};

class db_connection {
public:
    db_connection() = default;
    db_connection(const db_connection&) = delete;
    db_connection& operator=(const db_connection&) = delete;
    // Closes a handle that is still set, without reporting anything.
    ~db_connection();

    // Opens `utf8Path`. Throws "unable to open database" on failure; the handle SQLite hands
    // back even then stays set until close() or destruction.
    void open(const std::string& utf8Path, DbOpenMode mode);

    // Nothing when not open. Throws with SQLite's message when SQLite refuses to close (the
    // handle then stays set); the handle is null afterwards otherwise.
    void close();

    // Prepares `sql`, steps it once and finalizes it. Throws "database is not open" without a
    // handle and SQLite's message when a call fails.
    void execute(const char* sql);

    [[nodiscard]] sqlite3* handle() const noexcept { return m_handle; }

private:
    sqlite3* m_handle = nullptr;
};

}  // namespace zarvel
