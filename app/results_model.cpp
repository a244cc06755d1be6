#include "app/results_model.h"

#include "check/result_column.h"

namespace zarvel {

ResultsModel::ResultsModel(ResultsTable& table, QObject* parent)
    : QAbstractTableModel(parent), m_table(table)
{
    m_table.AddObserver(this);
}

ResultsModel::~ResultsModel()
{
    m_table.RemoveObserver(this);
}

int ResultsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_table.RowCount();
}

int ResultsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kResultColumnCount;
}

QVariant ResultsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) {
        return {};
    }
    const std::string& cell = m_table.Cell(index.row(), static_cast<ResultColumn>(index.column()));
    return QString::fromUtf8(cell.data(), static_cast<qsizetype>(cell.size()));
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kResultColumnCount) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (role) {
    case Qt::DisplayRole: {
        const std::string_view text = kResultColumnHeadings[static_cast<size_t>(section)].text;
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
    if (column < 0 || column >= kResultColumnCount) {
        return 0;
    }
    return kResultColumnHeadings[static_cast<size_t>(column)].widthPixels;
}

void ResultsModel::RowsAboutToBeInserted(int first, int last)
{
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
    emit dataChanged(index(firstRow, ColumnIndex(firstColumn)), index(lastRow, ColumnIndex(lastColumn)),
                     {Qt::DisplayRole});
}

void ResultsModel::SelectionChanged(int firstRow, int lastRow)
{
    emit TableSelectionChanged(firstRow, lastRow);
}

}  // namespace zarvel
