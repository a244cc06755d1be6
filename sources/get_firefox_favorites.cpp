/*
 * Finds candidate databases through each Firefox folder's profiles.ini, then copies and queries
 * them in turn until one can be read. ReadPlaces does the database work on a copy and separates
 * "unreadable", which moves on to the next profile, from "read", which ends the search even if no
 * row came. Whether any row was seen is tracked apart from that and becomes the final result.
 */
#include "sources/get_firefox_favorites.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>

#include "platform/code_page.h"
#include "platform/text.h"
#include "sources/browser_locations.h"
#include "sources/db/dws_db_manager.h"
#include "sources/ini_text.h"

namespace zarvel {

namespace {

constexpr int kProfileSectionLimit = 20;

// An empty result means the entry names no usable folder; ProfileDatabasesIn drops such paths
// later.
std::filesystem::path ResolveProfilePath(const std::filesystem::path& firefoxFolder, const std::string& path,
                                         bool isRelative)
{
    if (path.empty())
        return {};
    const std::filesystem::path given(path);
    if (given.is_absolute())
        return given;
    // IsRelative=0 promises an absolute path; a relative one there names nothing.
    return isRelative ? firefoxFolder / given : std::filesystem::path();
}

// The outcome of reading one copy of places.sqlite.
enum class PlacesRead {
    Unreadable,  // no object, no query or an error before the first row: try another profile
    Read,
};

// `anyRow` is only ever raised here, never cleared, so the caller can pass the same flag for
// several databases.
PlacesRead ReadPlaces(const std::filesystem::path& copy, AddLinkTarget* target, bool& anyRow)
{
    CDwsDbManager manager;
    const std::string path = copy.string();
    CDwsDbObjUser* object = manager.OpenObject(path.c_str(), DbOpenMode::ReadOnly);
    if (object == nullptr)
        return PlacesRead::Unreadable;

    bool failed = false;
    bool rowsRead = false;
    if (!object->Prepare(CGetFirefoxFavorites::kQuery)) {
        failed = true;
    } else if (object->ExecuteReader()) {
        BookmarkEntry entry;
        for (;;) {
            bool hasRow = false;
            if (!object->Read(hasRow)) {
                failed = true;
                break;
            }
            if (!hasRow)
                break;
            rowsRead = true;
            // The entry is reused for each row, and a failed GetString leaves its out value
            // unchanged; without the clearing, a row could carry the previous row's title or URL.
            entry.Clear();
            entry.source = "firefox";
            if (object->GetString(0, entry.title))
                Utf8ToAnsi(entry.title);
            if (object->GetString(1, entry.url))
                Utf8ToAnsi(entry.url);
            if (target != nullptr)
                target->OnAddLink(&entry);
        }
    } else {
        failed = true;
    }
    // Failed reads come through here too. The reader is closed before its command is freed, and
    // the command is freed before the object goes back to the manager.
    object->CloseReader();
    object->FreeCommand();
    manager.ReleaseObject(path.c_str(), object);

    anyRow = anyRow || rowsRead;
    // Rows already sent stay; a database that failed only after them is not mixed with another.
    return failed && !rowsRead ? PlacesRead::Unreadable : PlacesRead::Read;
}

// The databases of one Firefox folder, the default profile's first.
std::vector<std::filesystem::path> ProfileDatabasesIn(const std::filesystem::path& firefoxFolder)
{
    const IniText ini = IniText::Load(firefoxFolder / "profiles.ini");

    std::vector<std::filesystem::path> profiles;
    // The default profile of each installation of Firefox.
    for (const std::string& section : ini.SectionNames()) {
        if (!StartsWithIgnoreAsciiCase(section, "Install"))
            continue;
        // The path is passed as relative because no IsRelative key is read here; an absolute one
        // still works, since ResolveProfilePath tests for that first.
        if (const std::optional<std::string> path = ini.GetString(section, "Default"))
            profiles.push_back(ResolveProfilePath(firefoxFolder, *path, true));
    }
    std::vector<std::filesystem::path> numbered;
    std::optional<std::filesystem::path> markedDefault;
    for (int i = 0; i < kProfileSectionLimit; ++i) {
        const std::string section = "Profile" + std::to_string(i);
        const std::optional<std::string> path = ini.GetString(section, "Path");
        // A gap in the numbering does not end the scan: Profile0 and Profile2 are both found
        // without a Profile1.
        if (!path)
            continue;
        const bool isRelative = ini.GetInt(section, "IsRelative", 1) != 0;
        numbered.push_back(ResolveProfilePath(firefoxFolder, *path, isRelative));
        if (!markedDefault && ini.GetInt(section, "Default", 0) == 1)
            markedDefault = numbered.back();
    }
    // The Default=1 mark counts only when no install section named a profile.
    if (profiles.empty() && markedDefault)
        profiles.push_back(*markedDefault);
    // The default is usually among the numbered profiles as well. With Profile1 as default the
    // list becomes 1, 0, 1, and the duplicate check below reduces it to 1, 0.
    profiles.insert(profiles.end(), numbered.begin(), numbered.end());

    std::vector<std::filesystem::path> databases;
    for (const std::filesystem::path& profile : profiles) {
        if (profile.empty())
            continue;
        std::filesystem::path places = profile / "places.sqlite";
        std::error_code error;
        if (!std::filesystem::is_regular_file(places, error))
            continue;
        if (std::find(databases.begin(), databases.end(), places) == databases.end())
            databases.push_back(std::move(places));
    }
    return databases;
}

}  // namespace

std::vector<std::filesystem::path> CGetFirefoxFavorites::GetProfileDatabases() const
{
    // Several Firefox folders may hold profiles (an old classic folder beside a Snap, say): the
    // one in use is the one whose default profile was written last.
    std::vector<std::filesystem::path> chosen;
    std::filesystem::file_time_type chosenTime{};
    for (const std::filesystem::path& folder : FirefoxFolders()) {
        std::vector<std::filesystem::path> databases = ProfileDatabasesIn(folder);
        if (databases.empty())
            continue;
        std::error_code error;
        std::filesystem::file_time_type written = std::filesystem::last_write_time(databases.front(), error);
        if (error)
            continue;
        // A running Firefox writes to the "-wal" file first.
        std::filesystem::path wal = databases.front();
        wal += "-wal";
        // This call overwrites `error`; a missing "-wal" file just leaves the database's own time
        // in force.
        const std::filesystem::file_time_type walWritten = std::filesystem::last_write_time(wal, error);
        if (!error)
            written = std::max(written, walWritten);
        // The first usable folder is taken without comparing times, because the epoch behind a
        // default `chosenTime` is up to the library and may lie after real file times. On a tie
        // the earlier folder stays.
        if (chosen.empty() || written > chosenTime) {
            chosen = std::move(databases);
            chosenTime = written;
        }
    }
    return chosen;
}

PrivateFileCopy CGetFirefoxFavorites::GetPlacesCopy(const std::filesystem::path& places) const
{
    return PrivateFileCopy::Make(places, {"-wal"});
}

bool CGetFirefoxFavorites::GetFavorites(AddLinkTarget* target)
{
    bool anyRow = false;
    for (const std::filesystem::path& places : GetProfileDatabases()) {
        const PrivateFileCopy copy = GetPlacesCopy(places);
        if (copy.empty())
            continue;
        // ReadPlaces has released its database object by the time it returns, so the copy is no
        // longer in use when it goes out of scope. A readable database without bookmarks also
        // stops the loop, and the result is then false.
        if (ReadPlaces(copy.path(), target, anyRow) == PlacesRead::Read)
            break;
    }
    return anyRow;
}

}  // namespace zarvel
