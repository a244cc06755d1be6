#pragma once
// Reads a bookmark file line by line the way the C library's fgets does with an 8192-byte
// buffer: at most 8190 characters at a time, so a longer line arrives in pieces, each of which
// the caller handles as a line. A piece keeps its line feed, if it has one; a zero byte ends
// the text of a piece, as it ends a C string.

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

namespace zarvel {

inline constexpr std::size_t kBookmarkLinePieceLength = 8190;

class BookmarkLineReader {
public:
    explicit BookmarkLineReader(const std::filesystem::path& path);

    [[nodiscard]] bool is_open() const { return m_file.is_open(); }

    // Reads the next piece into `line`; false (with `line` empty) when nothing is left.
    [[nodiscard]] bool ReadLine(std::string& line);

private:
    std::ifstream m_file;
};

}  // namespace zarvel
