#pragma once
// What the table keeps of a row beside its eight cells: the verdict of its last check (shown
// in the Detail column), its history between runs, and what the host probe found (so that a
// later row of the same host can be judged by it).

#include "probe/host_evidence.h"
#include "verdict/link_history.h"
#include "verdict/verdict.h"

namespace zarvel {

struct RowRecord {
    Verdict verdict;
    LinkHistory history;
    HostEvidence host;
};

}  // namespace zarvel
