#pragma once
// The transaction state of one connection.

namespace zarvel {

class db_connection;

class db_transaction {
public:
    explicit db_transaction(db_connection& connection) noexcept : m_connection(&connection) {}
    db_transaction(const db_transaction&) = delete;
    db_transaction& operator=(const db_transaction&) = delete;
    // Rolls back a transaction that is still active, ignoring any failure.
    ~db_transaction();

    // Each runs its statement on the connection and throws database_error when that fails.
    void begin();
    void commit();
    void rollback();

    [[nodiscard]] bool active() const noexcept { return m_active; }

private:
    db_connection* m_connection;
    bool m_active = false;
};

}  // namespace zarvel
