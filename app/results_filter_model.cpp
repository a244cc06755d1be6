#include "app/results_filter_model.h"

#include "app/results_model.h"
#include "verdict/verdict.h"

namespace zarvel {

ResultsFilterModel::ResultsFilterModel(QObject* parent) : QSortFilterProxyModel(parent)
{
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
    m_shown = shown;
    invalidateFilter();
}

void ResultsFilterModel::ShowTableOrder()
{
    sort(-1);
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
    case ShownRows::All:
        break;
    }
    return true;
}

}  // namespace zarvel
