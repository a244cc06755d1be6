#pragma once
// What the table keeps of a row beside its eight cells: the verdict of its last check (shown
// in the Detail column), its history between runs, what the host probe found (so that a
// later row of the same host can be judged by it), the pages that link to it, and the nearest
// archived copy of its page when one was looked up.

#include <optional>
#include <string>
#include <vector>

#include "probe/host_evidence.h"
#include "verdict/link_history.h"
#include "verdict/verdict.h"

namespace zarvel {

// One place where a link was found: the page's URL, the line of the link's element in that
// page (1-based; 0 when unknown) and the link's text (alt text for an image).
struct LinkPlace {
    std::string page;
    int line = 0;
    std::string text;

    bool operator==(const LinkPlace&) const = default;
};

// The nearest archived copy of a link's page, as an archive service named it.
struct ArchivedCopy {
    std::string url;
    std::string timestamp;  // the archive's own form, YYYYMMDDhhmmss
};

struct RowRecord {
    Verdict verdict;
    LinkHistory history;
    HostEvidence host;
    std::vector<LinkPlace> places;        // every page linking here, in the order found
    std::optional<ArchivedCopy> archived;  // looked up for a broken link, on request
};

}  // namespace zarvel
