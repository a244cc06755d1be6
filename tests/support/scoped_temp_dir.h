#pragma once
// A fresh folder under the system temporary folder, removed with everything in it at the end.

#include <filesystem>
#include <string>
#include <string_view>

namespace zarvel::testing {

class ScopedTempDir {
public:
    ScopedTempDir();
    ~ScopedTempDir();
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& Path() const noexcept { return m_path; }
    // Writes `bytes` to a file below the folder (creating sub-folders) and returns its path.
    std::filesystem::path WriteFile(std::string_view relativePath, std::string_view bytes) const;

private:
    std::filesystem::path m_path;
};

// The whole content of a file, or the empty text when it cannot be read.
[[nodiscard]] std::string ReadWholeFile(const std::filesystem::path& path);

}  // namespace zarvel::testing
