// "Check Failed or Old Links 只检查失败或过期的": a run of only the rows whose results are not
// fresh enough to stand.

#include "app/logic/command_ids.h"
#include "app/logic/zarvel_dlg.h"
#include "table/fresh_rows.h"

namespace zarvel {

std::chrono::seconds StaleCheckAge(int commandId)
{
    using std::chrono::hours;
    switch (commandId) {
    case command::kCheckStaleOlderThanHour: return hours(1);
    case command::kCheckStaleOlderThanDay: return hours(24);
    case command::kCheckStaleOlderThanWeek: return hours(7 * 24);
    case command::kCheckStaleOlderThanMonth: return hours(30 * 24);
    default: break;
    }
    // Failed only: every OK row stands, however old.
    return std::chrono::seconds::max();
}

void CZarvelDlg::CheckFailedOrOldLinks(std::chrono::seconds maxAge)
{
    if (m_bWorkerActive || m_bClosing)
        return;
    const std::vector<int> stale = StaleRows(m_listResults, CheckTimeNow(), maxAge);
    if (stale.empty()) {
        SetStatusText("Every link was OK within that time 所选时间内的链接均正常");
        return;
    }
    m_listResults.SetAllSelected(false);
    for (const int row : stale)
        m_listResults.SetSelected(row, true);
    OnRefreshSelected();
}

}  // namespace zarvel
