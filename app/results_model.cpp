/*
 * Serves the table's cells to Qt views and turns the table's change reports into Qt model
 * notifications. It holds no rows itself, so each read goes straight to the table. Inserts,
 * removals and resets arrive as a pair of calls, one before the table changes and one after. Each
 * pair maps to a Qt begin and end call, and views rely on that order to keep their indexes and
 * selection right. Cell and selection changes need a single call each.
 */
#include "app/results_model.h"

#include <QBrush>
#include <QColor>

#include <charconv>

#include "app/verdict_colors.h"
#include "table/result_column.h"

namespace zarvel {

ResultsModel::ResultsModel(ResultsTable& table, QObject* parent)
    : QAbstractTableModel(parent), m_table(table)
{
    // The destructor goes through the same reference to unregister, so the table must outlive the
    // model.
    m_table.AddObserver(this);
}

ResultsModel::~ResultsModel()
{
    m_table.RemoveObserver(this);
}

int ResultsModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : m_table.RowCount();
}

int ResultsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kShownColumnCount;
}

QVariant ResultsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) {
        return {};
    }
    const auto column = static_cast<ResultColumn>(index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        const std::string& cell = m_table.Cell(index.row(), column);
        return QString::fromUtf8(cell.data(), static_cast<qsizetype>(cell.size()));
    }
    case Qt::BackgroundRole: {
        // The colour depends on the row alone, so each cell of a row gets the same one; an empty
        // QVariant leaves the view's own background.
        const std::optional<QColor> color = VerdictBackground(m_table.Record(index.row()).verdict.verdictClass);
        return color ? QVariant(QBrush(*color)) : QVariant();
    }
    case kVerdictClassRole:
        return static_cast<int>(m_table.Record(index.row()).verdict.verdictClass);
    case kSortRole: {
        const std::string& cell = m_table.Cell(index.row(), column);
        if (column == ResultColumn::Id || column == ResultColumn::Code) {
            long long number = 0;
            const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), number);
            // The whole cell must be a number: "404" sorts as 404, but "404x" stops at the "x" and
            // is sorted as text, as is an empty or overflowing cell. Sorted as text, "1000" would
            // come before "99".
            if (error == std::errc() && end == cell.data() + cell.size()) {
                return number;
            }
        }
        return QString::fromUtf8(cell.data(), static_cast<qsizetype>(cell.size()));
    }
    default:
        return {};
    }
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kShownColumnCount) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (role) {
    case Qt::DisplayRole: {
        const std::string_view text = ShownColumnHeading(section).text;
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return {};
    }
}

int ResultsModel::ColumnWidth(int column)
{
    if (column < 0 || column >= kShownColumnCount) {
        return 0;
    }
    return ShownColumnHeading(column).widthPixels;
}

void ResultsModel::RowsAboutToBeInserted(int first, int last)
{
    // The empty parent index means the top level; both row numbers are inclusive, as Qt expects.
    beginInsertRows({}, first, last);
}

void ResultsModel::RowsInserted(int /*first*/, int /*last*/)
{
    endInsertRows();
}

void ResultsModel::RowsAboutToBeRemoved(int first, int last)
{
    beginRemoveRows({}, first, last);
}

void ResultsModel::RowsRemoved(int /*first*/, int /*last*/)
{
    endRemoveRows();
}

void ResultsModel::TableAboutToBeReset()
{
    beginResetModel();
}

void ResultsModel::TableReset()
{
    endResetModel();
}

void ResultsModel::CellsChanged(int firstRow, int lastRow, ResultColumn firstColumn,
                                ResultColumn lastColumn)
{
    // A new verdict changes the colour of the whole row.
    if (firstColumn == ResultColumn::Detail) {
        emit dataChanged(index(firstRow, 0), index(lastRow, kShownColumnCount - 1),
                         {Qt::DisplayRole, Qt::BackgroundRole, kVerdictClassRole});
        return;
    }
    // Other changes affect only the text of the reported block, so the view need not fetch the
    // row's colour again.
    emit dataChanged(index(firstRow, ColumnIndex(firstColumn)), index(lastRow, ColumnIndex(lastColumn)),
                     {Qt::DisplayRole});
}

void ResultsModel::SelectionChanged(int firstRow, int lastRow)
{
    emit TableSelectionChanged(firstRow, lastRow);
}

}  // namespace zarvel
