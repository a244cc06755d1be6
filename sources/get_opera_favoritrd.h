#pragma once
// Opera's (classic) bookmarks: the text file opera6.adr, read from a private copy.

#include "sources/favorites.h"
#include "sources/private_file_copy.h"

namespace zarvel {

class CGetOperaFavoritrd : public CFavorites {
public:
    // False when Opera's file is missing or its copy cannot be read; true otherwise.
    bool GetFavorites(AddLinkTarget* target) override;

    // True when Opera's bookmark file was found; `copy` then holds a private copy of it, or
    // nothing when the copy could not be made.
    [[nodiscard]] bool GetBookmarkCopy(PrivateFileCopy& copy) const;
};

}  // namespace zarvel
