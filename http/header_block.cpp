/*
 * Keeps the lines of an answer in one string and searches it anew for each question, so there is
 * no parsed state that could fall out of step with the text. The line added first is taken as the
 * status line, whatever it holds.
 */
#include "http/header_block.h"

#include <climits>

#include "platform/text.h"

namespace zarvel {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

std::string_view TrimBlanks(std::string_view text) noexcept
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The part of the status line behind the version ("302 Found"), or nothing.
std::optional<std::string_view> BehindVersion(std::string_view statusLine)
{
    if (!StartsWithIgnoreAsciiCase(statusLine, "HTTP/"))
        return std::nullopt;
    const size_t space = statusLine.find(' ');
    if (space == std::string_view::npos)
        return std::nullopt;
    const size_t codeStart = statusLine.find_first_not_of(' ', space);
    if (codeStart == std::string_view::npos)
        return std::nullopt;
    return statusLine.substr(codeStart);
}

}  // namespace

void HeaderBlock::AddLine(std::string_view line)
{
    m_raw.append(line);
    m_raw.append(kLineEnd);
}

std::string_view HeaderBlock::StatusLine() const noexcept
{
    const std::string_view raw = m_raw;
    // Without a line end `find` gives npos and the whole text is taken, which is empty before the
    // first AddLine.
    return raw.substr(0, raw.find(kLineEnd));
}

// For "HTTP/1.1 302 Found" the rest is "302 Found" and the loop stops at the blank with 302. At
// least one digit must come first, so "HTTP/1.1 abc" gives nothing.
std::optional<int> HeaderBlock::StatusCode() const
{
    const auto rest = BehindVersion(StatusLine());
    if (!rest || rest->empty() || (*rest)[0] < '0' || (*rest)[0] > '9')
        return std::nullopt;
    long long code = 0;
    for (const char c : *rest) {
        if (c < '0' || c > '9')
            break;
        code = code * 10 + (c - '0');
        // Checked after each digit, so `code` is at most INT_MAX before the next multiplication
        // and cannot overflow a long long.
        if (code > INT_MAX)
            return std::nullopt;
    }
    return static_cast<int>(code);
}

std::optional<std::string> HeaderBlock::StatusText() const
{
    const auto rest = BehindVersion(StatusLine());
    if (!rest)
        return std::nullopt;
    const size_t space = rest->find(' ');
    // A code with no text behind it gives an empty string, not nothing.
    if (space == std::string_view::npos)
        return std::string();
    return std::string(TrimBlanks(rest->substr(space + 1)));
}

std::optional<std::string> HeaderBlock::Field(std::string_view name) const
{
    std::string_view rest = m_raw;
    bool statusLine = true;
    while (!rest.empty()) {
        const size_t end = rest.find(kLineEnd);
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + kLineEnd.size());
        // Skipped by position, so a first line with a colon is never taken for a field.
        if (statusLine) {
            statusLine = false;
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        if (EqualsIgnoreAsciiCase(TrimBlanks(line.substr(0, colon)), name))
            return std::string(TrimBlanks(line.substr(colon + 1)));
    }
    return std::nullopt;
}

}  // namespace zarvel
