/*
 * Reads through the stream's buffer one character at a time, so that a piece can stop at the
 * length limit as well as at a line feed.
 */
#include "sources/bookmark_line_reader.h"

namespace zarvel {

BookmarkLineReader::BookmarkLineReader(const std::filesystem::path& path)
    : m_file(path, std::ios::in | std::ios::binary)
{
}

bool BookmarkLineReader::ReadLine(std::string& line)
{
    line.clear();
    if (!m_file.is_open())
        return false;
    std::streambuf* buffer = m_file.rdbuf();
    using Traits = std::streambuf::traits_type;
    // Separates an empty piece from the end of the file: a piece that starts with a zero byte
    // gives an empty line but still returns true.
    bool any = false;
    while (line.size() < kBookmarkLinePieceLength) {
        const Traits::int_type next = buffer->sbumpc();
        if (Traits::eq_int_type(next, Traits::eof()))
            break;
        any = true;
        const char c = Traits::to_char_type(next);
        line += c;
        if (c == '\n')
            break;
    }
    if (const size_t zero = line.find('\0'); zero != std::string::npos)
        line.resize(zero);
    return any;
}

}  // namespace zarvel
