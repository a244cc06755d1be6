#pragma once
// The CSV export of the results table: a header line, then one line per row with the Id, Url,
// Host, Code, Status and Redirection cells (Title and Referer are not exported). Lines end
// with CR LF. The Id stands unquoted; the other fields stand between double quotes, a double
// quote inside doubled; the Host, Code, Status and Redirection fields lose their commas.

#include <filesystem>
#include <string>
#include <string_view>

#include "check/results_table.h"

namespace zarvel {

inline constexpr std::string_view kCsvHeaderLine = "Id 序号,Url 链接,Host 主机,Code 代码,Status 状态,Redirect 重定向\r\n";

// One row's line, CR LF included.
[[nodiscard]] std::string CsvRowLine(const RowCells& cells);
void AppendCsvRowLine(std::string& text, const RowCells& cells);
// Header and every row, in table order.
[[nodiscard]] std::string BuildCsvText(const ResultsTable& table);
// Creates or truncates the file and writes the text. False when it could not be written.
[[nodiscard]] bool WriteCsvFile(const std::filesystem::path& path, std::string_view text);

}  // namespace zarvel
