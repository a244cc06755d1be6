// An Internet shortcut (.url) in the IE favorites folder, read by the folder scan; and the
// INI reading under it on its own.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "platform/text.h"
#include "sources/browser_locations.h"
#include "sources/get_ie_favorites.h"
#include "sources/ini_text.h"

using namespace zarvel;

// Parses the bytes directly first, then sends them through the folder scan, so INI reading is
// exercised even for inputs that the scan turns down.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const IniText ini = IniText::Parse(bytes);
    (void)ini.GetString("InternetShortcut", "URL");
    (void)ini.GetInt("InternetShortcut", "IconIndex", -1);
    for (const auto& name : ini.SectionNames())
        (void)ini.GetString(name, "URL");

    (void)fuzz::ScratchHome();
    const auto folder = WineFavoritesFolder();
    // The fixed path decides what is checked later: title "Site" from the file name, folder
    // "Links" from its parent. Every input overwrites the same file, so shortcuts do not pile up
    // between runs.
    fuzz::WriteScratchFile(folder / "Links" / "Site.url", bytes);

    fuzz::BookmarkRecorder recorder;
    CGetIEFavorites reader;
    fuzz::Require(reader.GetFavorites(&recorder), "the favorites folder is read");
    // No bookmark is a valid outcome too, for input without a usable http address.
    fuzz::Require(recorder.entries.size() <= 1, "one shortcut gives at most one bookmark");
    for (const BookmarkEntry& entry : recorder.entries) {
        fuzz::Require(StartsWithIgnoreAsciiCase(entry.url, "http"), "only http shortcuts are taken");
        fuzz::Require(entry.title == "Site" && entry.folder == "Links", "title and folder come from the file's place");
    }
    return 0;
}
