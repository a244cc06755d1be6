/*
 * Steps through a statement that several readers may share. Opening counts the reader on the
 * command, reading steps the statement, and the last reader to close rewinds it. Readers on one
 * command therefore share a single position.
 */
#include "sources/db/db_reader.h"

#include <sqlite3.h>

#include "sources/db/database_error.h"
#include "sources/db/db_command.h"
#include "sources/db/db_connection.h"

namespace zarvel {

void db_reader::open(db_command& command)
{
    if (m_command == &command)
        return;
    close();
    m_command = &command;
    ++command.readers;
}

void db_reader::close() noexcept
{
    if (m_command == nullptr)
        return;
    if (--m_command->readers <= 0) {
        m_command->readers = 0;
        // The result is ignored because it only repeats the failure of the last step, which read()
        // has already thrown.
        sqlite3_reset(m_command->statement());
    }
    m_command = nullptr;
}

bool db_reader::read()
{
    if (m_command == nullptr)
        throw database_error(kReaderIsClosed);
    if (m_command->statement() == nullptr)
        return false;  // a text without a statement has no rows
    switch (sqlite3_step(m_command->statement())) {
    case SQLITE_ROW:
        return true;
    case SQLITE_DONE:
        return false;
    default:
        throw database_error(m_command->connection());
    }
}

void db_reader::reset()
{
    if (m_command == nullptr)
        throw database_error(kReaderIsClosed);
    // SQLite returns the last step's error again here, so a reset after a failed read() throws as
    // well.
    if (sqlite3_reset(m_command->statement()) != SQLITE_OK)
        throw database_error(m_command->connection());
}

}  // namespace zarvel
