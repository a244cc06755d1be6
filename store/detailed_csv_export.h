#pragma once
// The CSV export with details: every column the window shows (the eight cells and the Detail
// text), then the verdict class, when the link was last checked and the facts the verdict
// rests on. Unlike the plain export it keeps every character of every cell: each field stands
// between double quotes (a double quote inside doubled), commas and line breaks included, as
// spreadsheet programs read them. Lines end with CR LF; the text is UTF-8 without a mark.
//
//   Id 序号,Url 链接,Host 主机,Code 代码,Status 状态,Redirection 重定向,Title 标题,Referer 来源,
//   Detail 详情,Verdict 判定,Last Checked 上次检查,Evidence 证据
//
// The verdict class is its name ("ok", "broken", …; empty for a row not checked), the time is
// UTC ("2026-03-02T10:15:00Z"; empty when never checked), and the facts are joined by "; ".

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "table/results_table.h"

namespace zarvel {

[[nodiscard]] std::string BuildDetailedCsvText(const ResultsTable& table);
// The same of the given rows, in that order.
[[nodiscard]] std::string BuildDetailedCsvTextOfRows(const ResultsTable& table, const std::vector<int>& rows);

// Writes the detailed CSV of the table (or of the given rows) to `path` through
// WriteFileReplacing: an existing file is replaced whole or, on failure, left as it was, and
// keeps its mode; a new one is shared as the umask allows (NewFileMode::Shared). `error`
// receives the reason of a failure.
[[nodiscard]] bool ExportDetailedCsv(const ResultsTable& table, const std::filesystem::path& path,
                                     std::error_code* error = nullptr);
[[nodiscard]] bool ExportDetailedCsv(const ResultsTable& table, const std::vector<int>& rows,
                                     const std::filesystem::path& path, std::error_code* error = nullptr);

}  // namespace zarvel
