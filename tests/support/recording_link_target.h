#pragma once
// An AddLinkTarget that records every entry handed to it, for tests of the importers.

#include <string>
#include <vector>

#include "sources/bookmark_entry.h"

namespace zarvel::testing {

class RecordingLinkTarget : public AddLinkTarget {
public:
    void OnAddLink(const BookmarkEntry* entry) override;

    // Every entry received, repeats included, in order of arrival.
    std::vector<BookmarkEntry> entries;
    // Calls with a null entry.
    int nullCalls = 0;

    // The entries the main window would keep: the first of each URL (ASCII case ignored)
    // among those that begin with "http".
    [[nodiscard]] std::vector<BookmarkEntry> Accepted() const;
    [[nodiscard]] std::vector<std::string> Urls() const;
};

}  // namespace zarvel::testing
