#include "app/results_list_view.h"

#include <QHeaderView>

#include "app/label_tip_delegate.h"
#include "app/results_model.h"

namespace zarvel {

ResultsListView::ResultsListView(QWidget* parent) : QTableView(parent)
{
    setShowGrid(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setCornerButtonEnabled(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setItemDelegate(new LabelTipDelegate(this));
    verticalHeader()->hide();
    // Every row has the same height, so a long list costs nothing to lay out.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
}

void ResultsListView::setModel(QAbstractItemModel* model)
{
    QTableView::setModel(model);
    if (model == nullptr) {
        return;
    }
    for (int column = 0; column < model->columnCount(); ++column) {
        horizontalHeader()->resizeSection(column, ResultsModel::ColumnWidth(column));
    }
}

void ResultsListView::selectAll()
{
    if (selectionModel() != nullptr && selectionModel()->selection().size() > 1) {
        clearSelection();
    }
    QTableView::selectAll();
}

}  // namespace zarvel
