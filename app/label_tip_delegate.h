#pragma once
// Paints the cells of the results list and shows a cell's whole text as a tooltip when the
// cell is too narrow for it (and only then).

#include <QStyledItemDelegate>

namespace zarvel {

class LabelTipDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // True when the cell's text does not fit into the cell as painted.
    [[nodiscard]] bool IsTextClipped(const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

}  // namespace zarvel
