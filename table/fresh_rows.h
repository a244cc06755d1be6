#pragma once
// Which rows of a table need no new request: links whose last check answered well (OK or a
// redirect) no longer ago than a chosen age. Every other row is stale: failed, blocked,
// transient, unknown, never checked, or OK longer ago. The window's "check failed or old
// links" and zarvel-check's --max-age both decide it here.

#include <chrono>
#include <vector>

#include "table/row_record.h"

namespace zarvel {

class ResultsTable;

// True when the record's latest check answered well at most `maxAge` before `now`. A time
// after `now` (a clock that went back) is not trusted: such a row is checked again.
[[nodiscard]] bool IsFreshOk(const RowRecord& record, CheckTime now, std::chrono::seconds maxAge) noexcept;

// The same for a row of the table; a row whose Code cell is empty (results cleared, or never
// checked) is never fresh.
[[nodiscard]] bool IsFreshOkRow(const ResultsTable& table, int row, CheckTime now, std::chrono::seconds maxAge);

// Every row that is not fresh, ascending.
[[nodiscard]] std::vector<int> StaleRows(const ResultsTable& table, CheckTime now, std::chrono::seconds maxAge);

}  // namespace zarvel
