// Opera's bookmark file (.adr), read the way the import reads it: found in the user's home,
// copied privately and read line by line.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "sources/browser_locations.h"
#include "sources/get_opera_favoritrd.h"

using namespace zarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)fuzz::ScratchHome();
    fuzz::WriteScratchFile(OperaBookmarkFiles().front(), std::string_view(reinterpret_cast<const char*>(data), size));

    fuzz::BookmarkRecorder recorder;
    CGetOperaFavoritrd reader;
    fuzz::Require(reader.GetFavorites(&recorder), "an Opera file that exists is read");
    for (const BookmarkEntry& entry : recorder.entries)
        fuzz::Require(entry.source == "Opera", "Opera's bookmarks say where they came from");
    return 0;
}
