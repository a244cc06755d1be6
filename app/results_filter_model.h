#pragma once
// What the list shows of the results: all rows or only one verdict class, in table order or
// sorted by a column. The table itself keeps its order (the export, the session and every
// command work on it); this only changes the view. Rows map to table rows through
// mapToSource / mapFromSource.

#include <optional>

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
    // The name a choice is remembered by ("all", "ok", "broken", "blocked-or-transient",
    // "redirect"), and back (nothing for a name it does not know).
    [[nodiscard]] static QString SettingName(ShownRows shown);
    [[nodiscard]] static std::optional<ShownRows> ShownRowsOfSettingName(const QString& name);

    // "440 of 5,000 shown 显示440/5000行", and in short "440/5,000".
    [[nodiscard]] static QString CountText(int shown, int total);
    [[nodiscard]] static QString CountShortText(int shown, int total);

    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

signals:
    // A new choice of rows or a new order (not the moves of rows whose cells change).
    void ArrangementChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    ShownRows m_shown = ShownRows::All;
};

}  // namespace zarvel
