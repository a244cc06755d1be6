#pragma once
// The results list: a table view in the manner of a report list (grid lines, whole rows
// selected, several rows at once, no row numbers, fixed row height, the whole text of a cell
// too narrow for it as a tooltip). The headings' menu (built by the window) offers items that
// show and hide columns.

#include <QMenu>
#include <QTableView>
#include <QTimer>

namespace zarvel {

class ResultsListView : public QTableView {
    Q_OBJECT

public:
    explicit ResultsListView(QWidget* parent = nullptr);

    // Applies the column widths of a freshly set model.
    void setModel(QAbstractItemModel* model) override;

    // Adds one checkable item per column to `menu`; choosing one shows or hides its column.
    void AddColumnActions(QMenu& menu);

    // While rows stream in (an import hands them over one by one), the list repaints at most
    // once per this interval instead of once per row.
    static constexpr int kStreamingRepaintIntervalMs = 40;

public slots:
    // Selects every row. A selection in many pieces is cleared first: Qt compares the old
    // and the new selection piece by piece, which costs the square of the number of pieces.
    void selectAll() override;

protected slots:
    void rowsInserted(const QModelIndex& parent, int first, int last) override;

private:
    void EndRepaintHold();


    QTimer m_repaintHold;
};

}  // namespace zarvel
