// Chrome's Bookmarks file, read the way the import reads it: found in the user's home,
// copied privately and read line by line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "sources/browser_locations.h"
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

    // The title decoding on its own, with no line structure around it.
    std::string title(bytes);
    CGetGoogleFavorites::DecodeJsonText(title);
    return 0;
}
