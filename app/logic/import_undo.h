#pragma once
// The table an import replaced, as Undo Import puts it back: its rows and records and the run
// state the window shows with them.

#include <optional>
#include <vector>

#include "app/logic/zarvel_dlg.h"

namespace zarvel {

struct CZarvelDlg::ReplacedTable {
    std::vector<RowCells> rows;
    std::vector<RowRecord> records;
    std::vector<int> selected;
    bool networkSeemedDown = false;

    int resumeRow = 0;
    bool runFinished = true;
    bool selectedOnly = false;
    std::vector<int> selectedRows;
    std::vector<int> rowsFinishedAfterResume;
    std::optional<SiteCheck> siteCheck;

    int progressLow = 0;
    int progressHigh = 0;
    int progressPosition = 0;
};

}  // namespace zarvel
