#pragma once
// The results list: a table view in the manner of a report list (grid lines, whole rows
// selected, several rows at once, no row numbers, fixed row height, the whole text of a cell
// too narrow for it as a tooltip).

#include <QTableView>

namespace zarvel {

class ResultsListView : public QTableView {
    Q_OBJECT

public:
    explicit ResultsListView(QWidget* parent = nullptr);

    // Applies the column widths of a freshly set model.
    void setModel(QAbstractItemModel* model) override;

public slots:
    // Selects every row. A selection in many pieces is cleared first: Qt compares the old
    // and the new selection piece by piece, which costs the square of the number of pieces.
    void selectAll() override;
};

}  // namespace zarvel
