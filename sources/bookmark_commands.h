#pragma once
// The four bookmark-import commands of the import menu: their ids, menu texts and readers.

#include <array>
#include <memory>
#include <string_view>

#include "sources/favorites.h"

namespace zarvel {

inline constexpr int kImportIeFavoritesCommand = 1225;
inline constexpr int kImportFirefoxFavoritesCommand = 1226;
inline constexpr int kImportOperaFavoritesCommand = 1227;
inline constexpr int kImportChromeFavoritesCommand = 1229;

struct BookmarkCommand {
    int id;
    std::string_view menuText;
};

// In the order of their ids (1228 is not used).
inline constexpr std::array<BookmarkCommand, 4> kBookmarkCommands = {{
    {kImportIeFavoritesCommand, "导入 Internet Explorer 书签"},
    {kImportFirefoxFavoritesCommand, "导入 Mozilla Firefox 书签"},
    {kImportOperaFavoritesCommand, "导入 Opera 书签"},
    {kImportChromeFavoritesCommand, "导入 Google Chrome 书签"},
}};

// The reader of a bookmark command, or null for any other id.
[[nodiscard]] std::unique_ptr<CFavorites> CreateBookmarkReader(int commandId);

}  // namespace zarvel
