#pragma once
// The four bookmark-import commands of the import menu: their ids, menu texts and readers, as
// the rows of the store registry (sources/bookmark_stores.h) that have a command.

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

#include "sources/bookmark_stores.h"
#include "sources/favorites.h"

namespace zarvel {

struct BookmarkCommand {
    int id;
    std::string_view menuText;
};

namespace store_rows {
constexpr std::size_t kCommandCount = static_cast<std::size_t>(
    std::count_if(kBookmarkStores.begin(), kBookmarkStores.end(), [](const BookmarkStore& s) { return s.commandId != 0; }));

constexpr std::array<BookmarkCommand, kCommandCount> CommandsOfStores()
{
    std::array<BookmarkCommand, kCommandCount> commands{};
    std::size_t next = 0;
    for (const BookmarkStore& store : kBookmarkStores)
        if (store.commandId != 0)
            commands[next++] = {store.commandId, store.menuText};
    return commands;
}
}  // namespace store_rows

// In the order of their ids (1228 is not used).
inline constexpr std::array<BookmarkCommand, store_rows::kCommandCount> kBookmarkCommands = store_rows::CommandsOfStores();

// The reader of a bookmark command, or null for any other id.
[[nodiscard]] std::unique_ptr<CFavorites> CreateBookmarkReader(int commandId);

}  // namespace zarvel
