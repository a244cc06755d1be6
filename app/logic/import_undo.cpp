// "Undo Import 撤销导入": the table an import replaced, kept until the table next changes.

#include "app/logic/import_undo.h"

#include <utility>

namespace zarvel {

void CZarvelDlg::ReplaceTableForImport()
{
    if (m_listResults.RowCount() == 0) {
        // Nothing to give back; an older table is no longer the one before this import.
        DropReplacedTable();
        m_listResults.DeleteAllRows();
        return;
    }
    auto kept = std::make_unique<ReplacedTable>();
    const int count = m_listResults.RowCount();
    kept->rows.reserve(static_cast<size_t>(count));
    kept->records.reserve(static_cast<size_t>(count));
    for (int row = 0; row < count; ++row) {
        kept->rows.push_back(m_listResults.RowText(row));
        kept->records.push_back(m_listResults.Record(row));
    }
    kept->selected = m_listResults.SelectedRows();
    kept->networkSeemedDown = m_listResults.NetworkSeemedDown();
    kept->resumeRow = m_nResumeRow;
    kept->runFinished = m_bRunFinished;
    kept->selectedOnly = m_bSelectedOnly;
    kept->selectedRows = m_selectedRows;
    kept->rowsFinishedAfterResume = m_rowsFinishedAfterResume;
    kept->siteCheck = m_siteCheck;
    kept->progressLow = m_progressLow;
    kept->progressHigh = m_progressHigh;
    kept->progressPosition = m_progressPosition;
    m_replacedTable = std::move(kept);
    m_listResults.DeleteAllRows();
    m_listResults.SetNetworkSeemedDown(false);
}

void CZarvelDlg::DropReplacedTable() noexcept
{
    m_replacedTable.reset();
}

void CZarvelDlg::UndoImport()
{
    if (m_bWorkerActive || m_bClosing || !m_replacedTable)
        return;
    const std::unique_ptr<ReplacedTable> kept = std::move(m_replacedTable);
    // The reset forgets what belonged to the import's table (its stopped run, a site check);
    // the old table's own state comes back after it, and the selection before the run state,
    // as a selection change marks the run finished.
    m_listResults.ReplaceAllRows(std::move(kept->rows), std::move(kept->records));
    for (const int row : kept->selected)
        m_listResults.SetSelected(row, true);
    m_listResults.SetNetworkSeemedDown(kept->networkSeemedDown);
    m_nResumeRow = kept->resumeRow;
    m_bRunFinished = kept->runFinished;
    m_bSelectedOnly = kept->selectedOnly;
    m_selectedRows = std::move(kept->selectedRows);
    m_rowsFinishedAfterResume = std::move(kept->rowsFinishedAfterResume);
    m_siteCheck = std::move(kept->siteCheck);
    m_nContextRow = -1;
    SetProgressRange(kept->progressLow, kept->progressHigh);
    SetProgressPosition(kept->progressPosition);
    SetStatusText("Import undone 已撤销导入");
    AutosaveSession();
}

}  // namespace zarvel
