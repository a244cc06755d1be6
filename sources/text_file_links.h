#pragma once
// The links of a text file with one link per line: the first word of each line.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sources/link_reader.h"

namespace zarvel {

// Called with each link, already UTF-8; the text is valid during the call only.
using TextLinkSink = std::function<void(const std::string& link)>;
// The same with where the word starts: its line, and its byte column after a byte-order mark.
using PlacedTextLinkSink = std::function<void(const std::string& link, TextPlace place)>;

// Splits text into lines and hands the first word of each non-blank line to its sink.
// Lines end with CR LF, LF or a lone CR. A line longer than kMaxPieceBytes is taken in pieces
// of that many bytes, each read as a line of its own. Blanks are CR, LF, tab, backspace and
// space; a zero byte ends the line's text. A UTF-8 byte-order mark at the start of the text is
// dropped. Words that are not UTF-8 are read as GB18030. Bytes may be fed in any chunks.
class TextFileLinkSplitter {
public:
    static constexpr std::size_t kMaxPieceBytes = 8190;

    explicit TextFileLinkSplitter(TextLinkSink sink);
    explicit TextFileLinkSplitter(PlacedTextLinkSink sink) : m_sink(std::move(sink)) {}

    void Feed(std::string_view bytes);
    // Hands over the last line when the text does not end with a line end.
    void Finish();

private:
    void EndPiece();
    void EndLine();

    PlacedTextLinkSink m_sink;
    std::string m_piece;
    bool m_afterCarriageReturn = false;
    bool m_firstPiece = true;
    int m_line = 1;           // of the piece being gathered
    int m_pieceColumn = 0;    // bytes of its line before it (pieces of a long line)
};

// The text list's reader: each line's first word, placed at its line and column.
class TextListLinkReader final : public LinkReader {
public:
    [[nodiscard]] std::vector<FoundLink> ReadLinks(std::string_view text, const LinkOrigin& origin) const override;
};

// The words of a whole text, in order.
[[nodiscard]] std::vector<std::string> SplitTextFileLinks(std::string_view text);

// How reading a text file went; true when it was read.
struct TextFileRead {
    enum class Outcome { Read, Unreadable, NotText };
    Outcome outcome = Outcome::Read;
    std::string_view binaryKind;  // NotText: what the file seems to be (BinaryFileKind)

    explicit operator bool() const noexcept { return outcome == Outcome::Read; }
};

// Reads a text file through the splitter. A file whose first block shows it is not text
// (BinaryFileKind) is refused before any link reaches the sink.
[[nodiscard]] TextFileRead ReadTextFileLinks(const std::filesystem::path& path, const TextLinkSink& sink);

}  // namespace zarvel
