/*
 * Gives the harnesses a private folder tree, a check that aborts and a recorder that vets
 * bookmarks. ScratchHome builds on ScratchFolder, and both keep their result in a function-local
 * static, so all inputs of a process share one tree. Call ScratchHome before asking for a
 * browser's file location, because that call sets the home override.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "platform/text.h"
#include "sources/browser_locations.h"

namespace zarvel::fuzz {

namespace {

class ScratchFolderOwner {
public:
    ScratchFolderOwner()
    {
        // A memory file system when there is one: the file readers' harnesses write, copy
        // and remove a file for every input, which a disk makes slow.
        std::error_code error;
        std::filesystem::path base = "/dev/shm";
        // Making an entry in a folder takes both write and search permission, so both are asked
        // for before this base is chosen.
        if (::access(base.c_str(), W_OK | X_OK) != 0) {
            base = std::filesystem::temp_directory_path(error);
            if (error)
                base = "/tmp";
        }
        // mkdtemp replaces the six X's in place, so it needs a writable string, which afterwards
        // holds the real name.
        std::string pattern = (base / "zarvel-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        m_path = pattern;
    }
    ScratchFolderOwner(const ScratchFolderOwner&) = delete;
    ScratchFolderOwner& operator=(const ScratchFolderOwner&) = delete;
    ~ScratchFolderOwner()
    {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    const std::filesystem::path& path() const noexcept { return m_path; }

private:
    std::filesystem::path m_path;
};

}  // namespace

void Require(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "property failed: %s\n", what);
    std::abort();
}

const std::filesystem::path& ScratchFolder()
{
    static const ScratchFolderOwner owner;
    return owner.path();
}

const std::filesystem::path& ScratchHome()
{
    // ScratchFolder is first evaluated before TMPDIR changes, so its base never comes from the
    // folder made here.
    static const std::filesystem::path home = [] {
        const std::filesystem::path folder = ScratchFolder() / "home";
        const std::filesystem::path temporary = ScratchFolder() / "tmp";
        std::filesystem::create_directories(folder);
        std::filesystem::create_directories(temporary);
        ::setenv("TMPDIR", temporary.c_str(), 1);
        ::setenv("USER", "fuzz", 1);
        SetHomeFolderOverride(folder);
        return folder;
    }();
    return home;
}

void BookmarkRecorder::OnAddLink(const BookmarkEntry* entry)
{
    // The null check must come first, since the following checks dereference the entry.
    Require(entry != nullptr, "a reader hands over an entry");
    Require(IsValidUtf8(entry->title), "a bookmark title is UTF-8");
    Require(IsValidUtf8(entry->url), "a bookmark URL is UTF-8");
    Require(IsValidUtf8(entry->folder), "a bookmark folder is UTF-8");
    entries.push_back(*entry);
}

void WriteScratchFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a late write error still reaches the check below, as does a
    // failed open.
    file.close();
    Require(!file.fail(), "the scratch file is written");
}

}  // namespace zarvel::fuzz
