#pragma once
// The results list: a table view in the manner of a report list (grid lines, whole rows
// selected, several rows at once, no row numbers, fixed row height, the whole text of a cell
// too narrow for it as a tooltip). The headings' menu (built by the window) offers items that
// show and hide columns.
//
// The columns fill the list's width: each column has a width of its own (its start width, or
// what the user dragged it to), and whatever the list has beyond their sum goes to the Url
// and Detail columns, half each (to the one shown, when the other is hidden). A list narrower
// than the sum scrolls sideways, as before.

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

    // The columns' own widths (without the share of the list's spare width), in column order,
    // and setting them (a hidden column keeps its width for when it is shown again).
    [[nodiscard]] QList<int> ColumnWidths() const { return m_ownWidths; }
    void SetColumnWidths(const QList<int>& widths);
    // Lays the columns out for the list's present width.
    void FitColumns();

    // While rows stream in (an import hands them over one by one), the list repaints at most
    // once per this interval instead of once per row.
    static constexpr int kStreamingRepaintIntervalMs = 40;

signals:
    // Ctrl+C and Delete on the list (the window copies or removes the selected rows).
    void CopyPressed();
    void DeletePressed();

public slots:
    // Selects every row. A selection in many pieces is cleared first: Qt compares the old
    // and the new selection piece by piece, which costs the square of the number of pieces.
    void selectAll() override;

protected slots:
    void rowsInserted(const QModelIndex& parent, int first, int last) override;

protected:
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void EndRepaintHold();
    void OnSectionResized(int column, int oldWidth, int newWidth);

    QList<int> m_ownWidths;
    QList<int> m_shares;   // what each column has of the spare width now
    bool m_fitting = false;

    QTimer m_repaintHold;
};

}  // namespace zarvel
