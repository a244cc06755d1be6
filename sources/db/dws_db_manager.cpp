#include "sources/db/dws_db_manager.h"

#include <cstring>
#include <mutex>

#include "sources/db/ansi_to_utf8.h"

namespace zarvel {

CDwsDbManager::~CDwsDbManager()
{
    for (std::unique_ptr<DbFileEntry>& entry : m_entries) {
        for (std::unique_ptr<CDwsDbObjUser>& object : entry->objects)
            object.reset();
        entry.reset();
    }
}

DbFileEntry* CDwsDbManager::FindEntry(const std::string& utf8Path) const
{
    for (const std::unique_ptr<DbFileEntry>& entry : m_entries)
        if (entry->path == utf8Path)
            return entry.get();
    return nullptr;
}

CDwsDbObjUser* CDwsDbManager::OpenObject(const char* path, DbOpenMode mode)
{
    if (path == nullptr)
        return nullptr;
    // A path that does not fit would be cut to the name of another file, which SQLite would
    // then open or even create.
    if (std::strlen(path) > kDbPathCapacity - 1)
        return nullptr;
    std::lock_guard lock(m_lock);
    const std::string utf8Path = AnsiToUtf8(path, kDbPathCapacity);

    DbFileEntry* entry = FindEntry(utf8Path);
    std::unique_ptr<DbFileEntry> newEntry;
    if (entry == nullptr) {
        newEntry = std::make_unique<DbFileEntry>();
        newEntry->path = utf8Path;
        entry = newEntry.get();
    }
    auto object = std::make_unique<CDwsDbObjUser>();
    if (!object->Open(utf8Path, entry->lock, mode))
        return nullptr;  // a new entry goes away with its lock
    CDwsDbObjUser* opened = object.get();
    entry->objects.push_back(std::move(object));
    if (newEntry != nullptr)
        m_entries.push_back(std::move(newEntry));
    return opened;
}

void CDwsDbManager::ReleaseObject(const char* path, const CDwsDBObject* object)
{
    if (path == nullptr || object == nullptr)
        return;
    std::lock_guard lock(m_lock);
    DbFileEntry* entry = FindEntry(AnsiToUtf8(path, kDbPathCapacity));
    if (entry == nullptr)
        return;
    for (auto it = entry->objects.begin(); it != entry->objects.end(); ++it) {
        if (it->get() == object) {
            // Deleting the object closes its reader, frees its command and closes its
            // connection, in the order SQLite needs.
            entry->objects.erase(it);
            return;
        }
    }
}

}  // namespace zarvel
