#pragma once
// Reads the name servers out of a whois answer as it arrives, piece by piece.
//
// Every "Name Server:" (exact case) starts a value that runs to the end of its line (CR or LF);
// only the first label of a line counts. With `NserverLines::Yes` a line that begins with
// "nserver:" counts too, and its value is the first word behind the label (the Brazilian
// registry may write the server's addresses after its name). A value is trimmed of CR, LF,
// blank, tab and backspace and kept when it is longer than one character. A line that the
// answer does not end with CR or LF gives nothing.

#include <string>
#include <string_view>
#include <vector>

namespace zarvel {

enum class NserverLines { No, Yes };

class WhoisAnswerParser {
public:
    explicit WhoisAnswerParser(NserverLines nserverLines = NserverLines::No) noexcept
        : m_nserverLines(nserverLines)
    {
    }

    void Feed(std::string_view piece);

    // The name servers in the order of the answer.
    [[nodiscard]] const std::vector<std::string>& NameServers() const noexcept { return m_nameServers; }

private:
    void ParseLine(std::string_view line);

    NserverLines m_nserverLines;
    std::string m_line;  // the part of the current line received so far
    std::vector<std::string> m_nameServers;
};

}  // namespace zarvel
