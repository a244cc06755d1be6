#pragma once
// The bookmarks of one profile of a Chromium-family browser, read as the JSON document it is,
// so that each bookmark keeps the path of folders that holds it.

#include <cstddef>
#include <string>

#include "sources/chromium_profiles.h"
#include "sources/favorites.h"

namespace zarvel {

// Large collections run to a few tens of megabytes; a file past this is not read (its tree
// in memory takes several times its size).
inline constexpr std::size_t kChromiumBookmarksByteLimit = std::size_t{64} << 20;

class CGetChromiumBookmarks : public CFavorites {
public:
    explicit CGetChromiumBookmarks(ChromiumProfile profile) : m_profile(std::move(profile)) {}

    // Sends every bookmark of the profile, folder by folder in the browser's order, with the
    // Referer text "<browser>/<folder path>" ("Brave/Bookmarks bar/News"). False when the
    // file cannot be read or is not a bookmark file.
    bool GetFavorites(AddLinkTarget* target) override;

    // The Referer text of a bookmark in `folderPath`.
    [[nodiscard]] static std::string SourceText(const std::string& browserName, const std::string& folderPath);

private:
    ChromiumProfile m_profile;
};

}  // namespace zarvel
