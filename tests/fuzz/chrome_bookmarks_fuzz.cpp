// Chrome's Bookmarks file, read the way the import reads it: found in the user's home,
// copied privately and read line by line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/json_value.h"
#include "sources/browser_locations.h"
#include "sources/get_chromium_bookmarks.h"
#include "sources/get_google_favorites.h"

using namespace zarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)fuzz::ScratchHome();
    fuzz::WriteScratchFile(ChromeBookmarkFiles().front(), bytes);

    fuzz::BookmarkRecorder recorder;
    CGetGoogleFavorites reader;
    fuzz::Require(reader.GetFavorites(&recorder), "a Bookmarks file that exists is read");
    for (const BookmarkEntry& entry : recorder.entries)
        fuzz::Require(entry.source == "Chrome", "Chrome's bookmarks say where they came from");

    // The same file through the JSON reader of every Chromium-family profile, which keeps the
    // folders: a bookmark's Referer names the browser, then its folders.
    fuzz::BookmarkRecorder folders;
    ChromiumProfile profile;
    profile.install.key = "brave";
    profile.install.browserName = "Brave";
    profile.folderName = "Default";
    profile.bookmarksFile = ChromeBookmarkFiles().front();
    CGetChromiumBookmarks chromium(profile);
    const bool read = chromium.GetFavorites(&folders);
    fuzz::Require(read || folders.entries.empty(), "a file that is no bookmark file brings no bookmark");
    for (const BookmarkEntry& entry : folders.entries)
        fuzz::Require(entry.source.rfind("Brave", 0) == 0, "a Chromium bookmark names its browser first");
    fuzz::Require(JsonValue::Parse(bytes).has_value() || !read, "only a JSON text is a bookmark file");

    // The title decoding on its own, with no line structure around it.
    std::string title(bytes);
    CGetGoogleFavorites::DecodeJsonText(title);
    return 0;
}
