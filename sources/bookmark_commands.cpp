#include "sources/bookmark_commands.h"

#include "sources/get_firefox_favorites.h"
#include "sources/get_google_favorites.h"
#include "sources/get_ie_favorites.h"
#include "sources/get_opera_favoritrd.h"

namespace zarvel {

std::unique_ptr<CFavorites> CreateBookmarkReader(int commandId)
{
    switch (commandId) {
    case kImportIeFavoritesCommand:
        return std::make_unique<CGetIEFavorites>();
    case kImportFirefoxFavoritesCommand:
        return std::make_unique<CGetFirefoxFavorites>();
    case kImportOperaFavoritesCommand:
        return std::make_unique<CGetOperaFavoritrd>();
    case kImportChromeFavoritesCommand:
        return std::make_unique<CGetGoogleFavorites>();
    default:
        return nullptr;
    }
}

}  // namespace zarvel
