#pragma once
// Mozilla Firefox's bookmarks: the table moz_bookmarks of a profile's places.sqlite, read from
// a private copy through the SQLite access layer.

#include <filesystem>
#include <vector>

#include "sources/favorites.h"
#include "sources/private_file_copy.h"

namespace zarvel {

class CGetFirefoxFavorites : public CFavorites {
public:
    // Title and URL of every bookmark whose place is not hidden, in the database's order.
    static constexpr const char* kQuery =
        "SELECT moz_bookmarks.title,moz_places.url FROM moz_bookmarks,moz_places "
        "WHERE moz_bookmarks.fk=moz_places.id AND moz_places.hidden = 0;";

    // Reads the first profile whose places.sqlite can be queried (see GetProfileDatabases) and
    // sends each row. True when at least one row was read.
    bool GetFavorites(AddLinkTarget* target) override;

    // The places.sqlite files named by profiles.ini, in the order they are tried: the default
    // profile first (the Default= path of an [Install...] section, else the profile marked
    // Default=1), then the sections Profile0 to Profile19 in order. Only files that exist.
    // Of the Firefox folders (FirefoxFolders) that hold any, the one whose default profile's
    // database (or its "-wal") changed last is taken.
    [[nodiscard]] std::vector<std::filesystem::path> GetProfileDatabases() const;

    // A private copy of `places` together with its "-wal" file, so that bookmarks not yet
    // written back into the database are read too. Empty when the copy fails.
    [[nodiscard]] PrivateFileCopy GetPlacesCopy(const std::filesystem::path& places) const;
};

}  // namespace zarvel
