/*
 * Keeps a list of shared row copies in step with a ResultsTable by observing it. Each notification
 * replaces, inserts or erases handles at the same row positions as in the table and raises the
 * change count; copies already handed out are not edited.
 */
#include "store/session_snapshot.h"

#include <algorithm>

namespace zarvel {

SessionRowMirror::SessionRowMirror(ResultsTable& table) : m_table(table)
{
    CopyAll();
    m_table.AddObserver(this);
}

SessionRowMirror::~SessionRowMirror()
{
    m_table.RemoveObserver(this);
}

std::shared_ptr<const SessionRowCopy> SessionRowMirror::CopyOfRow(int row) const
{
    return std::make_shared<const SessionRowCopy>(SessionRowCopy{m_table.RowText(row), m_table.Record(row)});
}

void SessionRowMirror::CopyAll()
{
    m_rows.clear();
    m_rows.reserve(static_cast<size_t>(m_table.RowCount()));
    for (int row = 0; row < m_table.RowCount(); ++row)
        m_rows.push_back(CopyOfRow(row));
}

void SessionRowMirror::RowsInserted(int first, int last)
{
    std::vector<std::shared_ptr<const SessionRowCopy>> added;
    added.reserve(static_cast<size_t>(last - first + 1));
    for (int row = first; row <= last; ++row)
        added.push_back(CopyOfRow(row));
    // first and last are both included, so 2 to 4 adds three rows. Collecting them beforehand
    // shifts the later handles only once.
    m_rows.insert(m_rows.begin() + first, std::make_move_iterator(added.begin()),
                  std::make_move_iterator(added.end()));
    ++m_changes;
}

void SessionRowMirror::RowsRemoved(int first, int last)
{
    // The range is cut to the rows held: with 5 rows, removing 3 to 9 gives end 5 and erases rows
    // 3 and 4.
    const int end = std::min(last + 1, static_cast<int>(m_rows.size()));
    if (first >= 0 && first < end)
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + end);
    ++m_changes;
}

void SessionRowMirror::TableReset()
{
    CopyAll();
    ++m_changes;
}

void SessionRowMirror::CellsChanged(int firstRow, int lastRow, ResultColumn, ResultColumn)
{
    for (int row = std::max(firstRow, 0); row <= lastRow && row < static_cast<int>(m_rows.size()); ++row)
        m_rows[static_cast<size_t>(row)] = CopyOfRow(row);
    ++m_changes;
}

}  // namespace zarvel
