#pragma once
// Internet Explorer's favorites: a folder tree of ".url" shortcut files, here the favorites
// folder of the Wine prefix ~/.wine.

#include <filesystem>
#include <optional>
#include <string>

#include "sources/favorites.h"

namespace zarvel {

class CGetIEFavorites : public CFavorites {
public:
    // False when there is no favorites folder; true otherwise, also when it held nothing.
    bool GetFavorites(AddLinkTarget* target) override;

    // The favorites folder when it exists, else empty.
    [[nodiscard]] std::filesystem::path GetFavoritesFolder() const;

    // Sends every http shortcut in `folder` and below, depth first. `subFolderName` is the
    // folder's own name when it is a sub-folder of the favorites folder (nothing for the top).
    void ScanFolder(const std::filesystem::path& folder, const std::optional<std::string>& subFolderName,
                    AddLinkTarget* target) const;
};

}  // namespace zarvel
