// Reading a small file whole, bounded: a file over the bound, a folder or a missing file is
// refused and says which; one at the bound and an empty one are read. Reading only a file's
// front: cut at the bound, and nothing for what is no regular file.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/whole_file.h"
#include "support/scoped_temp_dir.h"

namespace zarvel {
namespace {

TEST(WholeFile, ReadsUpToTheBoundAndSaysWhyNot)
{
    const testing::ScopedTempDir dir;
    const std::filesystem::path tenBytes = dir.WriteFile("ten", "0123456789");
    const std::filesystem::path empty = dir.WriteFile("empty", "");
    struct Case {
        const char* name;
        std::filesystem::path path;
        std::size_t bound;
        WholeFileFailure failure;
    };
    const Case cases[] = {
        {"at the bound", tenBytes, 10, WholeFileFailure::None},
        {"no bound", tenBytes, std::string::npos, WholeFileFailure::None},
        {"over the bound", tenBytes, 9, WholeFileFailure::TooLarge},
        {"empty", empty, 0, WholeFileFailure::None},
        {"missing", dir.Path() / "missing", 100, WholeFileFailure::Unreadable},
        {"a folder", dir.Path(), 100, WholeFileFailure::Unreadable},
    };
    for (const Case& c : cases) {
        WholeFileFailure failure = WholeFileFailure::TooLarge;
        const std::optional<std::string> text = ReadWholeFile(c.path, c.bound, &failure);
        EXPECT_EQ(failure, c.failure) << c.name;
        EXPECT_EQ(text.has_value(), c.failure == WholeFileFailure::None) << c.name;
        if (text) {
            EXPECT_EQ(*text, c.path == empty ? "" : "0123456789") << c.name;
        }
    }
}

TEST(WholeFile, TheFrontIsCutAtTheBound)
{
    const testing::ScopedTempDir dir;
    const std::filesystem::path tenBytes = dir.WriteFile("ten", "0123456789");
    const std::filesystem::path fifo = dir.Path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // must be refused, not waited on
    struct Case {
        const char* name;
        std::filesystem::path path;
        std::size_t bound;
        std::optional<std::string> front;
    };
    const Case cases[] = {
        {"nothing", tenBytes, 0, ""},
        {"below the size", tenBytes, 9, "012345678"},
        {"at the size", tenBytes, 10, "0123456789"},
        {"above the size", tenBytes, 11, "0123456789"},
        {"missing", dir.Path() / "missing", 100, std::nullopt},
        {"a folder", dir.Path(), 100, std::nullopt},
        {"a fifo", fifo, 100, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadFileFront(c.path, c.bound), c.front) << c.name;
}

}  // namespace
}  // namespace zarvel
