#pragma once
// The bookmark stores Zarvel reads, one row per kind of store: how the command line names it
// (`--bookmarks`, `--fix`), the import menu's caption and command, the browser as messages name
// it, where it is looked for and its reader. The Chromium family is one row; its browsers and
// their folders are the rows of its own table (sources/chromium_profiles.cpp), and its
// selectors ("brave", "chrome:Profile 2") are that table's. The fix stores of these kinds are
// in fix/ (fix/fix_store.h), keyed by BookmarkStoreKind.
//
// Reading a store says where it was looked for, so that "nothing found" can name the places.

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sources/bookmark_entry.h"
#include "sources/favorites.h"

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

enum class BookmarkStoreKind { InternetExplorer, Firefox, Opera, Chrome, ChromiumFamily };

inline constexpr int kImportIeFavoritesCommand = 1225;
inline constexpr int kImportFirefoxFavoritesCommand = 1226;
inline constexpr int kImportOperaFavoritesCommand = 1227;
inline constexpr int kImportChromeFavoritesCommand = 1229;

// A store's place on this machine: every place looked at goes to `searched`, and `outcome`
// becomes Read when a store is there. `selector` matters to the Chromium family only.
using LocateBookmarkStore = void (*)(const std::string& selector, BookmarkRead& read);
// A new reader of the store; the Chromium family has one per profile (CGetChromiumBookmarks).
using NewBookmarkReader = std::unique_ptr<CFavorites> (*)();

struct BookmarkStore {
    BookmarkStoreKind kind;
    std::string_view selector;     // as the command line takes it; "" for the Chromium family
    int commandId;                 // the import menu's command; 0 for the Chromium family
    std::string_view menuText;     // the import menu's caption, exactly as the window shows it
    std::string_view browserName;  // "No <browserName> bookmarks found"
    LocateBookmarkStore locate;
    NewBookmarkReader newReader;   // null for the Chromium family
    bool chromiumWhenMissing;      // without its own store, the Chromium-family one of that name is read
};

namespace store_rows {
void LocateIe(const std::string& selector, BookmarkRead& read);
void LocateFirefox(const std::string& selector, BookmarkRead& read);
void LocateOpera(const std::string& selector, BookmarkRead& read);
void LocateChrome(const std::string& selector, BookmarkRead& read);
void LocateChromium(const std::string& selector, BookmarkRead& read);
std::unique_ptr<CFavorites> NewIeReader();
std::unique_ptr<CFavorites> NewFirefoxReader();
std::unique_ptr<CFavorites> NewOperaReader();
std::unique_ptr<CFavorites> NewChromeReader();
}  // namespace store_rows

// The import menu's order; Opera has been built on Chromium since 2013, so without the old
// bookmark file the current Opera's bookmarks are read.
inline constexpr std::array<BookmarkStore, 5> kBookmarkStores = {{
    {BookmarkStoreKind::InternetExplorer, "ie", kImportIeFavoritesCommand, "导入 Internet Explorer 书签",
     "Internet Explorer", store_rows::LocateIe, store_rows::NewIeReader, false},
    {BookmarkStoreKind::Firefox, "firefox", kImportFirefoxFavoritesCommand, "导入 Mozilla Firefox 书签", "Firefox",
     store_rows::LocateFirefox, store_rows::NewFirefoxReader, false},
    {BookmarkStoreKind::Opera, "opera", kImportOperaFavoritesCommand, "导入 Opera 书签", "Opera",
     store_rows::LocateOpera, store_rows::NewOperaReader, true},
    {BookmarkStoreKind::Chrome, "chrome", kImportChromeFavoritesCommand, "导入 Google Chrome 书签", "Chrome",
     store_rows::LocateChrome, store_rows::NewChromeReader, false},
    {BookmarkStoreKind::ChromiumFamily, "", 0, "其他浏览器 Other browsers", "", store_rows::LocateChromium, nullptr,
     false},
}};

// The row whose selector is `selector` (ASCII case ignored), or null (the Chromium family's
// selectors are not rows).
[[nodiscard]] const BookmarkStore* FindBookmarkStore(std::string_view selector);

// The row of an import menu command, or null.
[[nodiscard]] const BookmarkStore* BookmarkStoreOfCommand(int commandId);

[[nodiscard]] const BookmarkStore& BookmarkStoreOf(BookmarkStoreKind kind);

// True for a name the command line accepts: a row's selector, "list" or a Chromium-family
// selector of a known browser (whether installed or not).
[[nodiscard]] bool IsKnownBookmarkSelector(const std::string& selector);

// Reads the store that `selector` names and hands each link to `target`.
[[nodiscard]] BookmarkRead ReadBookmarkStore(const std::string& selector, AddLinkTarget& target);

// The Chromium-family profiles found on this machine, one line each: selector, a tab, and the
// menu text ("brave:Default\tBrave — Personal").
[[nodiscard]] std::vector<std::string> BookmarkStoreListLines();

}  // namespace zarvel
