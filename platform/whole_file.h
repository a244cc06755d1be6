#pragma once
// Reading a whole file into memory, bounded: what every reader of a small file (a list, a
// config, a cookie file, a session, a bookmark store) needs, in one place. A file larger than
// the bound is refused rather than cut, since half a file reads as a different file.

#include <cstddef>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

namespace zarvel {

enum class WholeFileFailure {
    None,
    Unreadable,  // missing, not a regular file's bytes (a folder), or a read error
    TooLarge,    // more than the bound
};

// The file's bytes, or nothing (and why, when `why` is given).
[[nodiscard]] std::optional<std::string> ReadWholeFile(const std::filesystem::path& path,
                                                       std::size_t mostBytes = std::numeric_limits<std::size_t>::max(),
                                                       WholeFileFailure* why = nullptr);

}  // namespace zarvel
