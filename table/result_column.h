#pragma once
// The eight columns of the results table, with the headings and widths the window shows.

#include <array>
#include <string_view>

namespace zarvel {

enum class ResultColumn : int {
    Id = 0,
    Url = 1,
    Host = 2,
    Code = 3,
    Status = 4,
    Redirection = 5,
    Title = 6,
    Referer = 7,
    // Shown after the eight cells: the verdict's text, kept in the row's record. The CSV
    // export, the clipboard and the session's cell keys know only the eight cells.
    Detail = 8,
};

inline constexpr int kResultColumnCount = 8;
inline constexpr int kShownColumnCount = 9;

[[nodiscard]] constexpr int ColumnIndex(ResultColumn column) noexcept
{
    return static_cast<int>(column);
}

struct ResultColumnHeading {
    std::string_view text;
    int widthPixels;
};

// Headings and initial widths, in column order; all headings are left-aligned.
inline constexpr std::array<ResultColumnHeading, kResultColumnCount> kResultColumnHeadings{{
    {"Id 序号", 60},
    {"Url 链接", 120},
    {"Host 主机", 80},
    {"Code 代码", 80},
    {"Status 状态", 100},
    {"Redirection 重定向", 120},
    {"Title 标题", 80},
    {"Referer 来源", 80},
}};

inline constexpr ResultColumnHeading kDetailColumnHeading{"Detail 详情", 260};

// The heading of any shown column, the Detail column included.
[[nodiscard]] constexpr const ResultColumnHeading& ShownColumnHeading(int column) noexcept
{
    return column == ColumnIndex(ResultColumn::Detail) ? kDetailColumnHeading
                                                       : kResultColumnHeadings[static_cast<size_t>(column)];
}

}  // namespace zarvel
