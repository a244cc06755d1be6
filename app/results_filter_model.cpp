/*
 * Decides which rows of the results model the list shows and in what order, leaving the model
 * itself unchanged. The choice kept in m_shown is tested row by row in filterAcceptsRow against
 * the row's verdict class. A new choice or a sort first updates the mapping and then emits
 * ArrangementChanged, so listeners see the finished arrangement. The static functions turn counts
 * and choices into text.
 */
#include "app/results_filter_model.h"

#include <string>

#include "app/results_model.h"
#include "platform/text.h"
#include "table/verdict_summary.h"
#include "verdict/verdict.h"

namespace zarvel {

ResultsFilterModel::ResultsFilterModel(QObject* parent) : QSortFilterProxyModel(parent)
{
    // Rows are compared by the model's sort role instead of the displayed text; ignoring case
    // matters only where that role gives strings.
    setSortRole(ResultsModel::kSortRole);
    setSortCaseSensitivity(Qt::CaseInsensitive);
    // A row whose verdict changes moves in or out of the filter and to its sorted place.
    setDynamicSortFilter(true);
}

void ResultsFilterModel::SetShownRows(ShownRows shown)
{
    if (shown == m_shown) {
        return;
    }
    // Must be set before the filter is invalidated, because the refiltering reads it.
    m_shown = shown;
    invalidateFilter();
    emit ArrangementChanged();
}

void ResultsFilterModel::ShowTableOrder()
{
    // Column -1 restores the source order. The call goes through the override below, so the signal
    // is sent here too.
    sort(-1);
}

void ResultsFilterModel::sort(int column, Qt::SortOrder order)
{
    QSortFilterProxyModel::sort(column, order);
    emit ArrangementChanged();
}

QString ResultsFilterModel::CountText(int shown, int total)
{
    return QString::fromStdString(GroupedCount(shown) + " of " + GroupedCount(total) + " shown 显示" +
                                  std::to_string(shown) + "/" + std::to_string(total) + "行");
}

QString ResultsFilterModel::CountShortText(int shown, int total)
{
    return QString::fromStdString(GroupedCount(shown) + "/" + GroupedCount(total));
}

QString ResultsFilterModel::SettingName(ShownRows shown)
{
    // There is no default case, so a compiler can warn when a new choice has no name. A value
    // outside the enum gives a null string.
    switch (shown) {
    case ShownRows::All:
        return QStringLiteral("all");
    case ShownRows::Ok:
        return QStringLiteral("ok");
    case ShownRows::Broken:
        return QStringLiteral("broken");
    case ShownRows::BlockedOrTransient:
        return QStringLiteral("blocked-or-transient");
    case ShownRows::Redirect:
        return QStringLiteral("redirect");
    }
    return {};
}

std::optional<ShownRows> ResultsFilterModel::ShownRowsOfSettingName(const QString& name)
{
    // Searches with SettingName itself, so both directions agree: "broken" fails on All and Ok,
    // then matches Broken. A new choice must be added to this list too, or its saved name is not
    // recognised. The match is case-sensitive.
    for (const ShownRows shown :
         {ShownRows::All, ShownRows::Ok, ShownRows::Broken, ShownRows::BlockedOrTransient, ShownRows::Redirect}) {
        if (SettingName(shown) == name) {
            return shown;
        }
    }
    return std::nullopt;
}

QString ResultsFilterModel::Caption(ShownRows shown)
{
    switch (shown) {
    case ShownRows::All:
        return QStringLiteral("Show All 显示全部");
    case ShownRows::Ok:
        return QStringLiteral("OK Only 只显示正常");
    case ShownRows::Broken:
        return QStringLiteral("Broken Only 只显示失效");
    case ShownRows::BlockedOrTransient:
        return QStringLiteral("Blocked or Transient Only 只显示被拦截或暂时失败");
    case ShownRows::Redirect:
        return QStringLiteral("Redirected Only 只显示重定向");
    }
    return {};
}

bool ResultsFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (m_shown == ShownRows::All) {
        return true;
    }
    // The class is read from column 0, whichever column the list is sorted by.
    const auto verdictClass = static_cast<VerdictClass>(
        sourceModel()->index(sourceRow, 0, sourceParent).data(ResultsModel::kVerdictClassRole).toInt());
    switch (m_shown) {
    case ShownRows::Ok:
        return verdictClass == VerdictClass::Ok;
    case ShownRows::Broken:
        return verdictClass == VerdictClass::Broken;
    case ShownRows::BlockedOrTransient:
        return verdictClass == VerdictClass::Blocked || verdictClass == VerdictClass::Transient;
    case ShownRows::Redirect:
        return verdictClass == VerdictClass::Redirect;
    // Already answered above; listed to keep the switch complete.
    case ShownRows::All:
        break;
    }
    return true;
}

}  // namespace zarvel
