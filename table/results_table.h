#pragma once
// The results table: the rows of links with the results of their last check, each with eight
// UTF-8 cells and a selected flag. It is the only store of the rows; the window's list view
// shows it through the change notifications below.
//
// Threads: the table belongs to the window thread. Nothing in it locks; workers reach it only
// through calls that run on the window thread.
//
// Lookups: FindRowByUrl and FindRowWithSameHost answer from indexes kept beside the rows, in
// constant time for the usual table, and return exactly what a scan from row 0 would return
// (the first matching row). Appending a row costs the same at any table size; deleting a row
// costs one pass over the rows behind it, and deleting many rows at once costs one pass in all.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "table/flat_hash_index.h"
#include "table/result_column.h"
#include "table/row_record.h"

namespace zarvel {

using RowCells = std::array<std::string, kResultColumnCount>;

// Receives the table's changes. Row and column ranges are inclusive. "AboutTo" calls come
// before the rows change, the others after, so a Qt model can forward them one to one
// (beginInsertRows/endInsertRows, beginRemoveRows/endRemoveRows, beginResetModel/endResetModel,
// dataChanged). Observers must not change the table from inside a notification.
class ResultsTableObserver {
public:
    virtual ~ResultsTableObserver() = default;
    virtual void RowsAboutToBeInserted(int /*first*/, int /*last*/) {}
    virtual void RowsInserted(int /*first*/, int /*last*/) {}
    virtual void RowsAboutToBeRemoved(int /*first*/, int /*last*/) {}
    virtual void RowsRemoved(int /*first*/, int /*last*/) {}
    // Every row may have changed (many rows removed in many places, or all rows replaced).
    virtual void TableAboutToBeReset() {}
    virtual void TableReset() {}
    // Cell texts in the rectangle may have changed.
    virtual void CellsChanged(int /*firstRow*/, int /*lastRow*/, ResultColumn /*firstColumn*/,
                              ResultColumn /*lastColumn*/) {}
    // The selected flag of at least one row in the range really changed (rows between may not
    // have). Not raised when a call leaves every flag as it was.
    virtual void SelectionChanged(int /*firstRow*/, int /*lastRow*/) {}
};

class ResultsTable {
public:
    ResultsTable();
    ~ResultsTable();
    ResultsTable(const ResultsTable&) = delete;
    ResultsTable& operator=(const ResultsTable&) = delete;

    void AddObserver(ResultsTableObserver* observer);
    void RemoveObserver(ResultsTableObserver* observer);

    [[nodiscard]] int RowCount() const noexcept { return static_cast<int>(m_rows.size()); }
    [[nodiscard]] bool IsValidRow(int row) const noexcept { return row >= 0 && row < RowCount(); }

    // The cell text, or the empty text for a row that does not exist. Detail reads the
    // verdict's text from the row's record.
    [[nodiscard]] const std::string& Cell(int row, ResultColumn column) const;
    [[nodiscard]] RowCells RowText(int row) const;

    // Cells hold valid UTF-8: invalid sequences in `text` become U+FFFD. A row that does not
    // exist is left alone (false).
    bool SetCell(int row, ResultColumn column, std::string text);

    // Inserts a row at `position` (clamped to 0 … RowCount()); the row is not selected.
    // Returns the new row's index.
    int InsertRow(int position, RowCells cells);

    // The row's verdict, history and host findings; an empty record for a row that does not
    // exist. A row starts with an empty record; changing its Url cell empties it again (a new
    // link starts a new history), and emptying its result cells drops the verdict and the host
    // findings but keeps the history.
    [[nodiscard]] const RowRecord& Record(int row) const;
    bool SetRecord(int row, RowRecord record);
    int AppendRow(RowCells cells) { return InsertRow(RowCount(), std::move(cells)); }

    bool DeleteRow(int row);
    void DeleteAllRows();
    // Deletes every selected row at once; returns the index the first of them had, or -1.
    int DeleteSelectedRows();
    // Replaces all rows (none selected) with one reset notification. `records`, when not
    // empty, holds one record per row.
    void ReplaceAllRows(std::vector<RowCells> rows, std::vector<RowRecord> records = {});

    // Empties the Host, Code, Status and Redirection cells of one row.
    void ClearResultCells(int row);
    // The same for rows first … RowCount()-1; with `selectedOnly` only for the selected ones.
    void ClearResultCellsFrom(int first, bool selectedOnly);
    // Sets the Id cell of each row from `first` to the last to its position + 1.
    void RenumberIds(int first);

    [[nodiscard]] bool IsSelected(int row) const;
    void SetSelected(int row, bool selected);
    void SetAllSelected(bool selected);
    void InvertSelection();
    [[nodiscard]] int SelectedCount() const noexcept { return m_selectedCount; }
    // The first selected row at or after `from`, or -1.
    [[nodiscard]] int FirstSelectedRow(int from = 0) const;
    // Every selected row at or after `from`, ascending.
    [[nodiscard]] std::vector<int> SelectedRows(int from = 0) const;

    // The first row whose Url cell equals `url`, ASCII letters compared without case;
    // -1 when there is none or the URL is absent.
    [[nodiscard]] int FindRowByUrl(std::optional<std::string_view> url) const;
    // The first row r < min(limit, RowCount()) whose URL has the same host key as `url`
    // (ASCII case ignored); -1 when there is none, the URL is absent, its key is empty, or
    // limit <= 0.
    [[nodiscard]] int FindRowWithSameHost(std::optional<std::string_view> url, int limit) const;

    // Whether the last check run found the network down (most of its links failed the same
    // local way): its results are then about the machine, not the links, and nothing may act
    // on them as if they were. Set by the run at its end, cleared at the start of the next.
    [[nodiscard]] bool NetworkSeemedDown() const noexcept { return m_networkSeemedDown; }
    void SetNetworkSeemedDown(bool down) noexcept { m_networkSeemedDown = down; }

private:
    struct Row;
    struct Chain {
        Row* head = nullptr;
        Row* tail = nullptr;
    };
    enum class IndexKind { Url, Host };

    FlatHashIndex<Chain>& Index(IndexKind kind) { return kind == IndexKind::Url ? m_urlIndex : m_hostIndex; }
    Row* RowAt(int row) const { return IsValidRow(row) ? m_rows[static_cast<size_t>(row)].get() : nullptr; }
    void Link(Row& row, IndexKind kind);
    void Unlink(Row& row, IndexKind kind);
    void IndexRow(Row& row);
    void UnindexRow(Row& row);
    void EraseRange(int first, int last);
    void RenumberPositionsFrom(int first);
    void ClearEverything();
    static bool ForgetVerdict(Row& row);

    template <typename Notify>
    void NotifyAll(Notify&& notify);

    std::vector<std::unique_ptr<Row>> m_rows;
    FlatHashIndex<Chain> m_urlIndex;
    FlatHashIndex<Chain> m_hostIndex;
    std::vector<ResultsTableObserver*> m_observers;
    int m_selectedCount = 0;
    bool m_networkSeemedDown = false;
};

}  // namespace zarvel
