#pragma once
// The HTML report: one self-contained page (its style and script inline, nothing loaded from
// anywhere, a Content-Security-Policy that allows nothing else) with a summary by verdict class
// and its bar, a table of every link that sorts by any column and filters by text and class
// in the browser, and every broken link with each page that links to it.
//
// Every text from a link or a page is escaped; only http and https addresses become links.

#include <string>
#include <string_view>

#include "table/results_table.h"

namespace zarvel::report {

// `nonce` allows the page's own style and script under its Content-Security-Policy; letters
// and digits only. Empty: a fresh random one.
[[nodiscard]] std::string BuildHtmlReport(const ResultsTable& table, std::string_view nonce = {});

}  // namespace zarvel::report
