/*
 * Cuts text that arrives in arbitrary pieces into lines and collects name server values from them.
 * Feed keeps an unfinished line in m_line between calls and passes a finished one to ParseLine,
 * which appends at most one value to m_nameServers. Pieces must therefore come in order, and one
 * parser serves one answer.
 */
#include "probe/whois_answer_parser.h"

#include <algorithm>
#include <utility>

#include "probe/host_text.h"

namespace zarvel {

namespace {

constexpr std::string_view kNameServerLabel = "Name Server:";
constexpr std::string_view kNserverLabel = "nserver:";
constexpr std::string_view kValueTrimSet = "\r\n \t\b";
constexpr std::string_view kWordEnd = " \t";

}  // namespace

void WhoisAnswerParser::Feed(std::string_view piece)
{
    while (!piece.empty()) {
        const size_t lineEnd = piece.find_first_of("\r\n");
        if (lineEnd == std::string_view::npos) {
            m_line.append(piece);
            return;
        }
        if (m_line.empty()) {
            ParseLine(piece.substr(0, lineEnd));
        } else {
            m_line.append(piece.substr(0, lineEnd));
            ParseLine(m_line);
            m_line.clear();
        }
        // Of a CR LF pair the CR ends the line; the LF then ends an empty one, which ParseLine
        // ignores.
        piece.remove_prefix(lineEnd + 1);
    }
}

void WhoisAnswerParser::ParseLine(std::string_view line)
{
    std::string value;
    const size_t label = line.find(kNameServerLabel);
    if (label != std::string_view::npos) {
        value = line.substr(label + kNameServerLabel.size());
        TrimRightChars(value, kValueTrimSet);
        TrimLeftChars(value, kValueTrimSet);
    } else if (m_nserverLines == NserverLines::Yes && line.starts_with(kNserverLabel)) {
        value = line.substr(kNserverLabel.size());
        // Blanks in front must go first, or the cut at the first blank would leave an empty value.
        TrimLeftChars(value, kValueTrimSet);
        // A lone word gives npos, for which erase would throw; the minimum turns that into erasing
        // nothing.
        value.erase(std::min(value.find_first_of(kWordEnd), value.size()));
        TrimRightChars(value, kValueTrimSet);
    } else {
        return;
    }
    if (value.size() > 1) {
        m_nameServers.push_back(std::move(value));
    }
}

}  // namespace zarvel
