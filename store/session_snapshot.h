#pragma once
// A copy of the table's rows that can be taken on the window thread in about a millisecond at
// 100,000 rows and written out on another thread while the table goes on changing.
//
// SessionRowMirror follows the table through its change notifications and keeps each row as
// an immutable shared copy; a changed row gets a fresh copy, so a snapshot already handed out
// never sees the change. Taking a snapshot copies only the row handles. The price is a second
// copy of every cell text in memory.
//
// Threads: the mirror belongs to the table's (the window) thread. A snapshot may be read on
// any thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "table/results_table.h"

namespace zarvel {

// One row as the session file keeps it: its cells and its verdict and history.
struct SessionRowCopy {
    RowCells cells;
    RowRecord record;
};

struct SessionSnapshot {
    std::vector<std::shared_ptr<const SessionRowCopy>> rows;
};

class SessionRowMirror final : private ResultsTableObserver {
public:
    // Starts with a copy of the table's rows; `table` must outlive the mirror.
    explicit SessionRowMirror(ResultsTable& table);
    ~SessionRowMirror() override;
    SessionRowMirror(const SessionRowMirror&) = delete;
    SessionRowMirror& operator=(const SessionRowMirror&) = delete;

    [[nodiscard]] SessionSnapshot Snapshot() const { return SessionSnapshot{m_rows}; }
    // Counts the changes of rows and cells so far (selection changes do not count): equal
    // counts mean equal session contents.
    [[nodiscard]] std::uint64_t ChangeCount() const noexcept { return m_changes; }

private:
    void RowsInserted(int first, int last) override;
    void RowsRemoved(int first, int last) override;
    void TableReset() override;
    void CellsChanged(int firstRow, int lastRow, ResultColumn firstColumn, ResultColumn lastColumn) override;

    [[nodiscard]] std::shared_ptr<const SessionRowCopy> CopyOfRow(int row) const;
    void CopyAll();

    ResultsTable& m_table;
    std::vector<std::shared_ptr<const SessionRowCopy>> m_rows;
    std::uint64_t m_changes = 0;
};

}  // namespace zarvel
