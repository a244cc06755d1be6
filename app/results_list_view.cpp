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

    m_repaintHold.setSingleShot(true);
    m_repaintHold.setInterval(kStreamingRepaintIntervalMs);
    connect(&m_repaintHold, &QTimer::timeout, this, &ResultsListView::EndRepaintHold);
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

namespace zarvel {

void ResultsListView::rowsInserted(const QModelIndex& parent, int first, int last)
{
    QTableView::rowsInserted(parent, first, last);
    // The first rows after a quiet spell show at once; rows that follow within the interval
    // wait for one repaint of the list, its scroll bar included, at its end.
    if (!m_repaintHold.isActive()) {
        m_repaintHold.start();
        return;
    }
    setUpdatesEnabled(false);
}

void ResultsListView::EndRepaintHold()
{
    if (!updatesEnabled()) {
        // Enabling updates again repaints the whole list.
        setUpdatesEnabled(true);
    }
}

}  // namespace zarvel
