// Firefox's profiles.ini: which places.sqlite files the import would try, and in which order.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "sources/browser_locations.h"
#include "sources/get_firefox_favorites.h"
#include "sources/ini_text.h"

using namespace zarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)fuzz::ScratchHome();
    // The classic folder, the first one searched.
    const auto firefox = FirefoxFolders().front();
    static const bool profilesMade = [&] {
        // Profiles that the seeds name, so that the paths they give lead somewhere.
        for (const char* profile : {"Profiles/abcd.default", "Profiles/efgh.default-release", "a"})
            fuzz::WriteScratchFile(firefox / profile / "places.sqlite", "");
        return true;
    }();
    (void)profilesMade;
    fuzz::WriteScratchFile(firefox / "profiles.ini", bytes);

    CGetFirefoxFavorites reader;
    const auto databases = reader.GetProfileDatabases();
    for (auto it = databases.begin(); it != databases.end(); ++it) {
        fuzz::Require(it->filename() == "places.sqlite", "only places.sqlite files are tried");
        fuzz::Require(std::find(it + 1, databases.end(), *it) == databases.end(), "each database is tried once");
    }

    const IniText ini = IniText::Parse(bytes);
    for (const auto& name : ini.SectionNames()) {
        (void)ini.GetString(name, "Path");
        (void)ini.GetInt(name, "IsRelative", 1);
    }
    return 0;
}
