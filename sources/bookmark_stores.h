#pragma once
// Bookmark stores as the command line names them: "ie", "firefox", "opera", "chrome" (the
// import menu's readers) and the Chromium-family selectors ("brave", "chrome:Profile 2").
// It says where each was looked for, so that "nothing found" can name the places.

#include <filesystem>
#include <string>
#include <vector>

#include "sources/bookmark_entry.h"

namespace zarvel {

enum class BookmarkReadOutcome {
    NotFound,    // no store in any place searched
    Unreadable,  // a store was found but could not be read
    Read,
};

struct BookmarkRead {
    BookmarkReadOutcome outcome = BookmarkReadOutcome::NotFound;
    std::string storeName;                          // what was read: "Brave — Personal", "firefox"
    std::vector<std::filesystem::path> searched;    // every place looked at, in order
    int webLinks = 0;                               // links handed over that begin with "http"
};

// True for a name the command line accepts: a classic browser, "list" or a Chromium-family
// selector of a known browser (whether installed or not).
[[nodiscard]] bool IsKnownBookmarkSelector(const std::string& selector);

// Reads the store that `selector` names and hands each link to `target`.
[[nodiscard]] BookmarkRead ReadBookmarkStore(const std::string& selector, AddLinkTarget& target);

// The Chromium-family profiles found on this machine, one line each: selector, a tab, and the
// menu text ("brave:Default\tBrave — Personal").
[[nodiscard]] std::vector<std::string> BookmarkStoreListLines();

}  // namespace zarvel
