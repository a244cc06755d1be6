#pragma once
// Reading a file into memory, bounded: what every reader of a small file (a list, a config, a
// cookie file, a session, a bookmark store, a shortcut) needs, in one place. A whole file
// larger than the bound is refused rather than cut, since half a file reads as a different
// file; a reader that wants only the front of a file asks for that instead.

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

// The first `mostBytes` bytes of a regular file (all of a shorter one), or nothing when it
// cannot be opened or is no regular file: a FIFO or device in its place is refused without
// waiting on it. A read error ends the text where it happened.
[[nodiscard]] std::optional<std::string> ReadFileFront(const std::filesystem::path& path, std::size_t mostBytes);

}  // namespace zarvel
