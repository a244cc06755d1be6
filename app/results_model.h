#pragma once
// The Qt face of the results table: the list view reads the rows through it, and it forwards
// every change the table reports, one Qt notification per reported range, so that a large
// table stays smooth (nothing here walks rows that the view did not ask for).

#include <QAbstractTableModel>

#include "table/results_table.h"

namespace zarvel {

class ResultsModel : public QAbstractTableModel, private ResultsTableObserver {
    Q_OBJECT

public:
    explicit ResultsModel(ResultsTable& table, QObject* parent = nullptr);
    ~ResultsModel() override;

    [[nodiscard]] ResultsTable& Table() const { return m_table; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The pixel width a column starts with.
    [[nodiscard]] static int ColumnWidth(int column);

    // Data roles beside the displayed text: the row's verdict class (an int of VerdictClass)
    // and the value a column sorts by (numbers for Id and Code, else the text).
    static constexpr int kVerdictClassRole = Qt::UserRole + 1;
    static constexpr int kSortRole = Qt::UserRole + 2;

signals:
    // The selected flags of rows first … last may have changed in the table.
    void TableSelectionChanged(int first, int last);

private:
    void RowsAboutToBeInserted(int first, int last) override;
    void RowsInserted(int first, int last) override;
    void RowsAboutToBeRemoved(int first, int last) override;
    void RowsRemoved(int first, int last) override;
    void TableAboutToBeReset() override;
    void TableReset() override;
    void CellsChanged(int firstRow, int lastRow, ResultColumn firstColumn,
                      ResultColumn lastColumn) override;
    void SelectionChanged(int firstRow, int lastRow) override;

    ResultsTable& m_table;
};

}  // namespace zarvel
