#include "sources/db/db_transaction.h"

#include "sources/db/database_error.h"
#include "sources/db/db_connection.h"

namespace zarvel {

db_transaction::~db_transaction()
{
    if (!m_active)
        return;
    try {
        m_connection->execute("rollback;");
    } catch (...) {
        // Nothing more can be done for a transaction whose rollback fails while it goes away.
    }
}

void db_transaction::begin()
{
    m_connection->execute("begin;");
    m_active = true;
}

void db_transaction::commit()
{
    m_connection->execute("commit;");
    m_active = false;
}

void db_transaction::rollback()
{
    m_connection->execute("rollback;");
    m_active = false;
}

}  // namespace zarvel
