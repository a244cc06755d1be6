/*
 * Turns a text into links, one per line. Feed gathers bytes into the current piece; a line end or
 * a full piece goes to EndPiece, which cuts out the first word, converts it and calls the sink.
 * State lives in the splitter between Feed calls, so chunks may break anywhere, but Finish must
 * follow the last one or an unended line is lost. The two in-memory functions and the file reader
 * all drive this same splitter.
 */
#include "sources/text_file_links.h"

#include <array>
#include <fstream>
#include <optional>
#include <utility>

#include "platform/text.h"
#include "sources/binary_file_kind.h"

namespace zarvel {

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) noexcept
{
    return c == '\r' || c == '\n' || c == '\t' || c == '\b' || c == ' ';
}

// The first word of a line: from the first byte that is not blank up to the next blank.
// A zero byte ends the text wherever it stands. The word is a view into `line`.
std::string_view FirstWord(std::string_view line) noexcept
{
    // Without a zero byte find gives npos and substr keeps the whole line; a line that begins with
    // one yields an empty word.
    line = line.substr(0, line.find('\0'));
    size_t begin = 0;
    while (begin < line.size() && IsBlank(line[begin]))
        ++begin;
    size_t end = begin;
    while (end < line.size() && !IsBlank(line[end]))
        ++end;
    return line.substr(begin, end - begin);
}

}  // namespace

// Wraps the plain sink in one that ignores the place, so the rest of the class deals with a single
// sink type.
TextFileLinkSplitter::TextFileLinkSplitter(TextLinkSink sink)
    : m_sink([plain = std::move(sink)](const std::string& link, TextPlace) { plain(link); })
{
}

void TextFileLinkSplitter::Feed(std::string_view bytes)
{
    for (const char c : bytes) {
        // The flag outlives a Feed call, so a CR at the end of one chunk and an LF at the start of
        // the next still count as one line end.
        const bool afterCarriageReturn = m_afterCarriageReturn;
        m_afterCarriageReturn = false;
        if (c == '\n') {
            // The LF of a CR LF pair closes nothing more: the CR already ended the line.
            if (!afterCarriageReturn)
                EndLine();
            continue;
        }
        if (c == '\r') {
            EndLine();
            m_afterCarriageReturn = true;
            continue;
        }
        m_piece.push_back(c);
        if (m_piece.size() == kMaxPieceBytes) {
            EndPiece();
            // Moves the column base along: a word starting at the second piece's first byte gets
            // column 0 + 8190 + 1 = 8191.
            m_pieceColumn += static_cast<int>(kMaxPieceBytes);
        }
    }
}

void TextFileLinkSplitter::Finish()
{
    if (!m_piece.empty())
        EndPiece();
    m_afterCarriageReturn = false;
}

void TextFileLinkSplitter::EndLine()
{
    // Runs for blank lines too: no word means no sink call, but the line is still counted.
    EndPiece();
    ++m_line;
    m_pieceColumn = 0;
}

void TextFileLinkSplitter::EndPiece()
{
    std::string_view piece = m_piece;
    if (m_firstPiece && piece.starts_with(kUtf8ByteOrderMark))
        piece.remove_prefix(kUtf8ByteOrderMark.size());
    m_firstPiece = false;
    const std::string_view word = FirstWord(piece);
    if (!word.empty()) {
        const auto column = static_cast<int>(word.data() - piece.data()) + m_pieceColumn + 1;
        m_sink(LocalTextToUtf8(word), TextPlace{m_line, column});
    }
    // Must come after the sink call, since the word is a view into m_piece.
    m_piece.clear();
}

std::vector<std::string> SplitTextFileLinks(std::string_view text)
{
    std::vector<std::string> links;
    TextFileLinkSplitter splitter([&](const std::string& link) { links.push_back(link); });
    splitter.Feed(text);
    splitter.Finish();
    return links;
}

std::vector<FoundLink> TextListLinkReader::ReadLinks(std::string_view text, const LinkOrigin& origin) const
{
    std::vector<FoundLink> links;
    TextFileLinkSplitter splitter(PlacedTextLinkSink([&](const std::string& link, TextPlace place) {
        links.push_back({link, origin.location, place.line, place.column, {}});
    }));
    splitter.Feed(text);
    splitter.Finish();
    return links;
}

TextFileRead ReadTextFileLinks(const std::filesystem::path& path, const TextLinkSink& sink)
{
    constexpr TextFileRead kUnreadable{TextFileRead::Outcome::Unreadable, {}};
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return kUnreadable;
    TextFileLinkSplitter splitter(sink);
    std::array<char, 65536> buffer{};
    static_assert(buffer.size() >= kBinaryCheckBytes);
    bool firstBlock = true;
    while (file) {
        file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read usually falls short and ends the loop, yet gcount still tells how many
        // bytes it brought.
        const std::string_view block(buffer.data(), static_cast<size_t>(file.gcount()));
        if (std::exchange(firstBlock, false)) {
            if (const std::optional<std::string_view> kind = BinaryFileKind(block))
                return {TextFileRead::Outcome::NotText, *kind};
        }
        splitter.Feed(block);
    }
    // Reaching the end of the file sets failbit as well, so only bad() tells a read error apart.
    if (file.bad())
        return kUnreadable;
    splitter.Finish();
    return {};
}

}  // namespace zarvel
