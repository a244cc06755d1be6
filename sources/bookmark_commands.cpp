/*
 * Turns an import menu command id into a new reader, owned by the caller, through the store
 * registry.
 */
#include "sources/bookmark_commands.h"

namespace zarvel {

std::unique_ptr<CFavorites> CreateBookmarkReader(int commandId)
{
    const BookmarkStore* store = BookmarkStoreOfCommand(commandId);
    return store != nullptr && store->newReader != nullptr ? store->newReader() : nullptr;
}

}  // namespace zarvel
