/*
 * Decides from a row's verdict and check history whether its last good answer is recent enough;
 * IsFreshOkRow adds the state of the Code cell, and StaleRows collects the rows that fail it.
 */
#include "table/fresh_rows.h"

#include "table/results_table.h"

namespace zarvel {

bool IsFreshOk(const RowRecord& record, CheckTime now, std::chrono::seconds maxAge) noexcept
{
    const VerdictClass verdictClass = record.verdict.verdictClass;
    if (verdictClass != VerdictClass::Ok && verdictClass != VerdictClass::Redirect)
        return false;
    const LinkHistory& history = record.history;
    if (!history.lastOk || history.failStreak != 0 || maxAge.count() < 0)
        return false;
    // The latest check must be the good one: a later check that said nothing (a bot wall)
    // leaves the link in doubt.
    if (history.lastChecked && *history.lastChecked > *history.lastOk)
        return false;
    const CheckTime lastOk = *history.lastOk;
    // With an age of 3600 and now at 10000, a check at 6400 is fresh and one at 6399 is not.
    return lastOk <= now && now - lastOk <= maxAge.count();
}

bool IsFreshOkRow(const ResultsTable& table, int row, CheckTime now, std::chrono::seconds maxAge)
{
    // SetCell can empty Code and leave the record standing, so the cell is tested too.
    return table.IsValidRow(row) && !table.Cell(row, ResultColumn::Code).empty() &&
           IsFreshOk(table.Record(row), now, maxAge);
}

std::vector<int> StaleRows(const ResultsTable& table, CheckTime now, std::chrono::seconds maxAge)
{
    std::vector<int> stale;
    for (int row = 0; row < table.RowCount(); ++row)
        if (!IsFreshOkRow(table, row, now, maxAge))
            stale.push_back(row);
    return stale;
}

}  // namespace zarvel
