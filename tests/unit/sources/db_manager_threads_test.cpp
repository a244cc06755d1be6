// Label: threaded
// The database manager used from several threads: opening and releasing objects, and the lock
// that objects on one file share for their execute operations.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "sources/db/dws_db_manager.h"
#include "support/bookmark_fixtures.h"

namespace zarvel {
namespace {

TEST(DbManagerThreads, ObjectsOnOneFileWriteFromSeveralThreads)
{
    testing::ScopedBookmarkHome home;
    const std::string path = (home.home() / "shared.db").string();
    CDwsDbManager manager;
    {
        CDwsDbObjUser* setup = manager.OpenObject(path.c_str());
        ASSERT_NE(setup, nullptr);
        ASSERT_TRUE(setup->Prepare("CREATE TABLE t(thread INTEGER, n INTEGER);"));
        ASSERT_TRUE(setup->ExecuteNonQuery());
        setup->FreeCommand();
        manager.ReleaseObject(path.c_str(), setup);
    }

    constexpr int kThreads = 4;
    constexpr int kInserts = 25;
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            CDwsDbObjUser* db = manager.OpenObject(path.c_str());
            if (db == nullptr) {
                ++failures[t];
                return;
            }
            // Every insert is its own transaction; connections that meet another's lock
            // (the shared lock covers the execute operations only) wait for it.
            for (int i = 0; i < kInserts; ++i) {
                if (!db->Prepare("INSERT INTO t VALUES(?, ?);") || !db->BindInt(1, t) || !db->BindInt(2, i)
                    || !db->ExecuteNonQuery())
                    ++failures[t];
            }
            db->FreeCommand();
            manager.ReleaseObject(path.c_str(), db);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(failures[t], 0) << "thread " << t;

    CDwsDbObjUser* check = manager.OpenObject(path.c_str());
    ASSERT_NE(check, nullptr);
    int rows = 0;
    ASSERT_TRUE(check->Prepare("SELECT count(*) FROM t;"));
    EXPECT_TRUE(check->ExecuteInt(rows));
    EXPECT_EQ(rows, kThreads * kInserts);
}

}  // namespace
}  // namespace zarvel
