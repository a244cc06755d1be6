#pragma once
// Fixture homes for the bookmark reader tests: a private home folder that the readers are
// pointed at, a private temporary folder, and helpers to fill them and to compare folders.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zarvel::testing {

// While it lives, the bookmark readers see `home()` as the user's home folder and $TMPDIR is
// `temporary()`, so a test can check that a private copy leaves nothing behind. Both folders
// are removed at the end.
class ScopedBookmarkHome {
public:
    ScopedBookmarkHome();
    ScopedBookmarkHome(const ScopedBookmarkHome&) = delete;
    ScopedBookmarkHome& operator=(const ScopedBookmarkHome&) = delete;
    ~ScopedBookmarkHome();

    [[nodiscard]] const std::filesystem::path& home() const { return m_home; }
    [[nodiscard]] const std::filesystem::path& temporary() const { return m_temporary; }

private:
    std::filesystem::path m_root;
    std::filesystem::path m_home;
    std::filesystem::path m_temporary;
    std::optional<std::string> m_savedTmpdir;
};

// Writes `bytes` to `path`, creating the folders above it.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);
[[nodiscard]] std::string ReadFile(const std::filesystem::path& path);

// Every file below `folder` (relative path -> content) and every folder (relative path -> "/").
using FolderSnapshot = std::map<std::string, std::string>;
[[nodiscard]] FolderSnapshot SnapshotFolder(const std::filesystem::path& folder);

}  // namespace zarvel::testing
