#pragma once
// Fills the command line's table from the link sources it was given.

#include <string>
#include <vector>

#include "cli/options.h"

namespace zarvel {
class CZarvelDlg;
}

namespace zarvel::cli {

// Adds the links of every source, in order, to the window's table. A link argument is taken
// whole; links read from text take the text-file import's rules (the first word of each
// line); neither gets a scheme test. HTML files, pages and bookmarks go through the window's
// add-link hand-off (http links only).
// A link already in the table, in any letter case, is not added again. False, with `error`
// set, when a source cannot be read.
[[nodiscard]] bool AddLinksFromSources(const std::vector<LinkSource>& sources, CZarvelDlg& dlg, std::string& error);

}  // namespace zarvel::cli
