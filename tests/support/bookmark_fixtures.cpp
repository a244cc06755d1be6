/*
 * Gives tests a throwaway home and temporary folder, and helpers to fill and compare folders. The
 * constructor builds both below one fresh root and points TMPDIR and the home override at them;
 * the destructor undoes both and deletes the root. These settings hold for the whole process, so
 * only one such home should live at a time.
 */
#include "support/bookmark_fixtures.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "platform/whole_file.h"
#include "sources/browser_locations.h"

namespace zarvel::testing {

ScopedBookmarkHome::ScopedBookmarkHome()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "zarvel-test-home-XXXXXX").string();
    // mkdtemp replaces the X's in place, so afterwards pattern holds the real path.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_root = pattern;
    m_home = m_root / "home";
    m_temporary = m_root / "tmp";
    std::filesystem::create_directories(m_home);
    std::filesystem::create_directories(m_temporary);
    // Copied before setenv, which may invalidate the pointer; no value means the variable was
    // unset and must be unset again.
    if (const char* saved = std::getenv("TMPDIR"))
        m_savedTmpdir = saved;
    ::setenv("TMPDIR", m_temporary.c_str(), 1);
    SetHomeFolderOverride(m_home);
}

ScopedBookmarkHome::~ScopedBookmarkHome()
{
    SetHomeFolderOverride(std::nullopt);
    if (m_savedTmpdir)
        ::setenv("TMPDIR", m_savedTmpdir->c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    // Errors are dropped because a destructor must not throw.
    std::error_code ignored;
    // Tests may take permissions away; give them back so that everything can be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(m_root, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(m_root, ignored);
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::string ReadFile(const std::filesystem::path& path)
{
    // A read that gives no value comes back as an empty string.
    return zarvel::ReadWholeFile(path).value_or(std::string());
}

FolderSnapshot SnapshotFolder(const std::filesystem::path& folder)
{
    FolderSnapshot snapshot;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string relative = std::filesystem::relative(entry.path(), folder).string();
        // Folders get an entry too, so a leftover empty folder shows up in a comparison.
        snapshot[relative] = entry.is_directory() ? "/" : ReadFile(entry.path());
    }
    return snapshot;
}

}  // namespace zarvel::testing
