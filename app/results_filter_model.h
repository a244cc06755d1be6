#pragma once
// What the list shows of the results: all rows or only one verdict class, in table order or
// sorted by a column. The table itself keeps its order (the export, the session and every
// command work on it); this only changes the view. Rows map to table rows through
// mapToSource / mapFromSource.

#include <QSortFilterProxyModel>

namespace zarvel {

enum class ShownRows { All, Ok, Broken, BlockedOrTransient, Redirect };

class ResultsFilterModel : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit ResultsFilterModel(QObject* parent = nullptr);

    void SetShownRows(ShownRows shown);
    [[nodiscard]] ShownRows Shown() const noexcept { return m_shown; }
    // Back to the table's own order.
    void ShowTableOrder();

    // The caption of a choice in the filter menu.
    [[nodiscard]] static QString Caption(ShownRows shown);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    ShownRows m_shown = ShownRows::All;
};

}  // namespace zarvel
