#pragma once
// The database objects a manager has open on one file, and the lock they share.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sources/db/dws_db_obj_user.h"

namespace zarvel {

struct DbFileEntry {
    std::string path;  // UTF-8; entries are found by exact byte comparison
    std::mutex lock;   // held by the execute operations of every object below
    std::vector<std::unique_ptr<CDwsDbObjUser>> objects;  // in order of opening
};

}  // namespace zarvel
