#pragma once
// The compact output: one line per place of a broken link, as compilers write their errors,
// so that editors and terminals jump to it:
//
//     PAGE:LINE: broken: URL — Detail
//
// pages in the order the run met them, places of one page in line order. A place without a
// line gives "PAGE: broken: …"; a broken link found on no page (given directly) gives
// "broken: URL — Detail". Nothing else is written: no header, no line for a link that works.

#include <string>

namespace zarvel {
class ResultsTable;
}

namespace zarvel::report {

[[nodiscard]] std::string BuildCompactLines(const ResultsTable& table);

}  // namespace zarvel::report
