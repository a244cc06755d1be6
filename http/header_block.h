#pragma once
// The status line and header lines of one HTTP answer, kept as they came in, each line ended
// by CR LF whatever line end the server used.

#include <optional>
#include <string>
#include <string_view>

namespace zarvel {

class HeaderBlock {
public:
    void Clear() noexcept { m_raw.clear(); }
    // Adds one line, given without its line end.
    void AddLine(std::string_view line);

    [[nodiscard]] bool Empty() const noexcept { return m_raw.empty(); }
    // Status line and header lines, each ending in CR LF; no blank line at the end.
    [[nodiscard]] const std::string& Raw() const noexcept { return m_raw; }

    // The number behind the version of a status line "HTTP/x.y NNN ...", read like atoi
    // (leading digits); nothing when the first line is no such status line.
    [[nodiscard]] std::optional<int> StatusCode() const;
    // The text behind the code on the status line, or nothing.
    [[nodiscard]] std::optional<std::string> StatusText() const;
    // Value of the first header line with this name (ASCII case ignored), without the blanks
    // around it; nothing when the answer has no such line.
    [[nodiscard]] std::optional<std::string> Field(std::string_view name) const;

private:
    [[nodiscard]] std::string_view StatusLine() const noexcept;

    std::string m_raw;
};

}  // namespace zarvel
