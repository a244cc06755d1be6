#include "app/results_list_view.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>

#include <algorithm>

#include <QEvent>
#include <QKeyEvent>

#include "app/label_tip_delegate.h"
#include "app/results_model.h"
#include "table/result_column.h"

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
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &ResultsListView::OnSectionResized);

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
    QList<int> widths;
    for (int column = 0; column < model->columnCount(); ++column) {
        widths.append(ResultsModel::ColumnWidth(column));
    }
    SetColumnWidths(widths);
}

void ResultsListView::SetColumnWidths(const QList<int>& widths)
{
    const int columns = horizontalHeader()->count();
    m_ownWidths.clear();
    m_shares.fill(0, columns);
    for (int column = 0; column < columns; ++column) {
        const int width = column < widths.size() ? widths[column] : ResultsModel::ColumnWidth(column);
        m_ownWidths.append(std::max(width, horizontalHeader()->minimumSectionSize()));
    }
    FitColumns();
}

void ResultsListView::FitColumns()
{
    QHeaderView* header = horizontalHeader();
    const int columns = header->count();
    if (m_ownWidths.size() != columns) {
        return;
    }
    int used = 0;
    for (int column = 0; column < columns; ++column) {
        if (!header->isSectionHidden(column)) {
            used += m_ownWidths[column];
        }
    }
    const int spare = std::max(viewport()->width() - used, 0);
    // The spare width goes to the Url and Detail columns that are shown, else to the last
    // column shown.
    QList<int> takers;
    for (const ResultColumn column : {ResultColumn::Url, ResultColumn::Detail}) {
        if (ColumnIndex(column) < columns && !header->isSectionHidden(ColumnIndex(column))) {
            takers.append(ColumnIndex(column));
        }
    }
    for (int column = columns - 1; takers.isEmpty() && column >= 0; --column) {
        if (!header->isSectionHidden(column)) {
            takers.append(column);
        }
    }
    m_shares.fill(0, columns);
    for (int i = 0; i < takers.size(); ++i) {
        // The first taker gets the odd pixel.
        m_shares[takers[i]] = spare / static_cast<int>(takers.size()) + (i == 0 ? spare % static_cast<int>(takers.size()) : 0);
    }
    m_fitting = true;
    for (int column = 0; column < columns; ++column) {
        if (!header->isSectionHidden(column)) {
            header->resizeSection(column, m_ownWidths[column] + m_shares[column]);
        }
    }
    m_fitting = false;
}

void ResultsListView::OnSectionResized(int column, int /*oldWidth*/, int newWidth)
{
    if (m_fitting || column < 0 || column >= m_ownWidths.size() || newWidth <= 0) {
        return;  // our own fitting, or a column being hidden
    }
    // The user (or a caller) set this width: it becomes the column's own, less the share of
    // the spare width it has now. The other columns stay until the list's width changes.
    m_ownWidths[column] = std::max(newWidth - m_shares[column], horizontalHeader()->minimumSectionSize());
}

void ResultsListView::keyPressEvent(QKeyEvent* event)
{
    // Qt's own Ctrl+C copies the current cell alone.
    if (event->matches(QKeySequence::Copy)) {
        emit CopyPressed();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Delete && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        emit DeletePressed();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

bool ResultsListView::viewportEvent(QEvent* event)
{
    const bool handled = QTableView::viewportEvent(event);
    if (event->type() == QEvent::Resize) {
        FitColumns();
    }
    return handled;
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
            FitColumns();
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
