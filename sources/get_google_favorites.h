#pragma once
// Google Chrome's bookmarks (Chromium's when Chrome has none): the JSON file Bookmarks of the
// profile Default, read line by line from a private copy.

#include <string>

#include "sources/favorites.h"
#include "sources/private_file_copy.h"

namespace zarvel {

class CGetGoogleFavorites : public CFavorites {
public:
    // False when no Bookmarks file is found; true otherwise, also when its copy cannot be read.
    bool GetFavorites(AddLinkTarget* target) override;

    // True when a Bookmarks file was found; `copy` then holds a private copy of it, or nothing
    // when the copy could not be made.
    [[nodiscard]] bool GetBookmarkCopy(PrivateFileCopy& copy) const;

    // Strips the bookmark blanks from both ends of `text`.
    static void TrimBlanks(std::string& text);

    // Turns the value part of a "name" line into a plain title: quotes and commas at the ends
    // and every other quote go, \uXXXX escapes become characters, everything else stays.
    static void DecodeJsonText(std::string& text);
};

}  // namespace zarvel
