#pragma once
// The CSV export of the results table: a header line, then one line per row with the Id, Url,
// Host, Code, Status and Redirection cells (Title and Referer are not exported). Lines end
// with CR LF. The Id stands unquoted; the other fields stand between double quotes, a double
// quote inside doubled; the Host, Code, Status and Redirection fields lose their commas.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "table/results_table.h"

namespace zarvel {

inline constexpr std::string_view kCsvHeaderLine = "Id 序号,Url 链接,Host 主机,Code 代码,Status 状态,Redirect 重定向\r\n";

// Excel reads a CSV file as the system's ANSI code page unless it begins with a UTF-8
// byte-order mark; with the mark it shows the Chinese headings and cells correctly.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
enum class CsvByteOrderMark { Without, With };

// One row's line, CR LF included.
[[nodiscard]] std::string CsvRowLine(const RowCells& cells);
void AppendCsvRowLine(std::string& text, const RowCells& cells);
// Header and every row, in table order; with the mark, the same bytes behind it.
[[nodiscard]] std::string BuildCsvText(const ResultsTable& table, CsvByteOrderMark mark = CsvByteOrderMark::Without);
// The header and the given rows, in the order given (rows that do not exist are left out).
[[nodiscard]] std::string BuildCsvTextOfRows(const ResultsTable& table, const std::vector<int>& rows,
                                             CsvByteOrderMark mark = CsvByteOrderMark::Without);
// Writes the text as the whole file through a new file that then takes its name, so a failure
// (a full disk, a folder that cannot be written) leaves an existing file as it was. False when
// it could not be written; `error`, when given, receives the reason. A new file gets the mode
// the umask leaves of 0666, a replaced one keeps its own (NewFileMode::Shared).
[[nodiscard]] bool WriteCsvFile(const std::filesystem::path& path, std::string_view text,
                                std::error_code* error = nullptr);

}  // namespace zarvel
