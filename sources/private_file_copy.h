#pragma once
// A private copy of a browser's file, made so that the browser's own files are only ever read.
//
// The copy lives in a folder of its own (mkdtemp, mode 0700) in the system's temporary folder,
// under the original file name; companions such as SQLite's "-wal" file sit beside it under
// their own names. Destroying the object removes the folder with everything in it.

#include <filesystem>
#include <string_view>
#include <vector>

namespace zarvel {

class PrivateFileCopy {
public:
    PrivateFileCopy() = default;
    PrivateFileCopy(PrivateFileCopy&& other) noexcept;
    PrivateFileCopy& operator=(PrivateFileCopy&& other) noexcept;
    PrivateFileCopy(const PrivateFileCopy&) = delete;
    PrivateFileCopy& operator=(const PrivateFileCopy&) = delete;
    ~PrivateFileCopy();

    // Copies the regular file `source` and each existing companion `source` + suffix.
    // The result is empty when `source` is not a regular file or cannot be copied whole;
    // a companion that cannot be copied is left out.
    [[nodiscard]] static PrivateFileCopy Make(const std::filesystem::path& source,
                                              const std::vector<std::string_view>& companionSuffixes = {});

    [[nodiscard]] bool empty() const noexcept { return m_file.empty(); }
    // The copy of the source file; empty when there is none.
    [[nodiscard]] const std::filesystem::path& path() const noexcept { return m_file; }

private:
    void Remove() noexcept;

    std::filesystem::path m_folder;
    std::filesystem::path m_file;
};

}  // namespace zarvel
