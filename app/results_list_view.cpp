#include "app/results_list_view.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>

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
    // The headings have a menu of their own (the window builds it, with AddColumnActions);
    // without it a right click there would reach the window behind and open its About menu.
    horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);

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

void ResultsListView::AddColumnActions(QMenu& menu)
{
    QAbstractItemModel* columns = model();
    if (columns == nullptr) {
        return;
    }
    QHeaderView* header = horizontalHeader();
    const int visible = header->count() - header->hiddenSectionCount();
    for (int column = 0; column < columns->columnCount(); ++column) {
        QAction* action = menu.addAction(columns->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
        action->setCheckable(true);
        action->setChecked(!header->isSectionHidden(column));
        // The last column shown stays: a list without columns could not be right-clicked back.
        action->setEnabled(header->isSectionHidden(column) || visible > 1);
        connect(action, &QAction::triggered, this, [this, column] {
            QHeaderView* headings = horizontalHeader();
            headings->setSectionHidden(column, !headings->isSectionHidden(column));
            if (!headings->isSectionHidden(column) && headings->sectionSize(column) == 0) {
                headings->resizeSection(column, ResultsModel::ColumnWidth(column));
            }
        });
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
