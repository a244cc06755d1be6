#pragma once
// Opens SQLite database files by path and owns the database objects it hands out.
//
// OpenObject and ReleaseObject may be called from several threads; the destructor must not
// race with them. Objects opened on the same path share one lock (their execute operations
// hold it) but each has a connection of its own.

#include <memory>
#include <string>
#include <vector>

#include "sources/db/db_connection.h"
#include "sources/db/db_file_entry.h"
#include "sources/db/dws_db_obj_user.h"
#include "sources/db/dws_section.h"

namespace zarvel {

class CDwsDbManager {
public:
    CDwsDbManager() = default;
    CDwsDbManager(const CDwsDbManager&) = delete;
    CDwsDbManager& operator=(const CDwsDbManager&) = delete;
    // Closes and deletes every object still open.
    virtual ~CDwsDbManager();

    // A new object open on `path`, owned by the manager, or null when `path` is null, longer
    // than 4096 bytes or cannot be opened. With ReadWriteCreate a missing file is created.
    [[nodiscard]] CDwsDbObjUser* OpenObject(const char* path, DbOpenMode mode = DbOpenMode::ReadWriteCreate);

    // Closes and deletes `object`; `path` must be the one it was opened with. Anything else is
    // ignored. The file's entry (and its lock) stays for later objects on the same path.
    void ReleaseObject(const char* path, const CDwsDBObject* object);

private:
    [[nodiscard]] DbFileEntry* FindEntry(const std::string& utf8Path) const;

    CDwsSection m_lock;
    std::vector<std::unique_ptr<DbFileEntry>> m_entries;  // in order of first opening
};

}  // namespace zarvel
