// The Chromium family: where each browser keeps its profiles, how they are named, and their
// bookmarks read with the folders that hold them.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/json_value.h"
#include "platform/text.h"
#include "sources/bookmark_stores.h"
#include "sources/browser_locations.h"
#include "sources/chromium_profiles.h"
#include "sources/get_chromium_bookmarks.h"
#include "sources/get_google_favorites.h"
#include "support/bookmark_fixtures.h"
#include "support/recording_link_target.h"

namespace zarvel {
namespace {

using testing::ReadFile;
using testing::RecordingLinkTarget;
using testing::ScopedBookmarkHome;
using testing::WriteFile;

// The folder is given by the build through a macro, so the tests do not depend on the directory
// they are started from.
const std::filesystem::path kFixtures = std::filesystem::path(ZARVEL_FIXTURES_DIR) / "chromium";

// The Local State chromium wrote for "Default" ("Your Chromium") and "Profile 2" (renamed
// "Work 工作"), last used "Profile 2".
std::string LocalStateFixture()
{
    return ReadFile(kFixtures / "local_state_two_profiles.json");
}

std::string BookmarksFixture()
{
    return ReadFile(kFixtures / "bookmarks_with_folders.json");
}

// The address goes into the JSON as it is, so it must not contain quotes or backslashes. All
// members share one line, which suits a JSON parser but not the line reader behind
// CGetGoogleFavorites; tests of that class write one member per line.
std::string OneBookmark(const std::string& url)
{
    return R"({"checksum": "0", "roots": {"bookmark_bar": {"children": [ {"name": "t", "type": "url", "url": ")" +
           url + R"("} ], "name": "Bookmarks bar", "type": "folder"}}, "version": 1})";
}

// Keeps the order in which the profiles were found, so a caller that does not sort also checks
// that order.
std::vector<std::string> MenuTexts(const std::vector<ChromiumProfile>& profiles)
{
    std::vector<std::string> texts;
    for (const ChromiumProfile& profile : profiles)
        texts.push_back(profile.MenuText());
    return texts;
}

TEST(ChromiumProfiles, BraveAndTwoChromeProfilesAreFoundAndNamedAsTheBrowserNamesThem)
{
    ScopedBookmarkHome home;
    const auto config = home.home() / ".config";
    WriteFile(config / "google-chrome" / "Local State", LocalStateFixture());
    WriteFile(config / "google-chrome" / "Default" / "Bookmarks", OneBookmark("http://chrome-default/"));
    WriteFile(config / "google-chrome" / "Profile 2" / "Bookmarks", BookmarksFixture());
    // A profile folder without a Bookmarks file is not offered.
    std::filesystem::create_directories(config / "google-chrome" / "Profile 3");
    // No Local State: the profile folders on disk are offered under their own names.
    WriteFile(config / "BraveSoftware" / "Brave-Browser" / "Default" / "Bookmarks", OneBookmark("http://brave/"));
    // Opera keeps its one profile in the user-data folder itself.
    WriteFile(home.home() / "snap" / "opera" / "current" / ".config" / "opera" / "Bookmarks",
              OneBookmark("http://opera/"));

    // The expected order is by browser and then by profile. Names come from Local State where
    // there is one, otherwise from the folder; Opera's single profile is called Default although
    // no such folder exists.
    const std::vector<ChromiumProfile> found = FindAllChromiumProfiles();
    EXPECT_EQ(MenuTexts(found), (std::vector<std::string>{"Google Chrome — Your Chromium", "Google Chrome — Work 工作",
                                                          "Brave — Default", "Opera (Snap) — Default"}));
    // Each line is the selector, a tab and the menu text. A folder name with a space is quoted in
    // the selector, and the quoted form is accepted back below.
    EXPECT_EQ(BookmarkStoreListLines(),
              (std::vector<std::string>{"chrome:Default\tGoogle Chrome — Your Chromium",
                                        "chrome:\"Profile 2\"\tGoogle Chrome — Work 工作", "brave:Default\tBrave — Default",
                                        "opera-snap:Default\tOpera (Snap) — Default"}));

    // Selectors: the browser alone is the profile it last used; a profile by folder or name.
    struct Case {
        const char* selector;
        const char* url;  // of the profile's first bookmark, or "" for none
    };
    // "chrome" alone leads to Profile 2, the one its Local State names as last used. Browser ids
    // and profile names match in any letter case. "opera" finds the Snap folder because the
    // ordinary one has no profile here, and "opera-snap" asks for it directly. Profile 3 exists as
    // a folder but has no Bookmarks file, so it cannot be selected either.
    const Case cases[] = {
        {"chrome", "https://example.com/"},          {"chrome:Default", "http://chrome-default/"},
        {"CHROME:\"Profile 2\"", "https://example.com/"}, {"chrome:work 工作", "https://example.com/"},
        {"chrome:Your Chromium", "http://chrome-default/"}, {"brave", "http://brave/"},
        {"opera", "http://opera/"},                  {"opera-snap", "http://opera/"},
        {"chrome:Profile 3", ""},                    {"vivaldi", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        bool known = false;
        const auto profile = FindChromiumProfileBySelector(c.selector, known);
        // known tells whether the browser id is recognised, not whether a profile was found:
        // "vivaldi" is known and gives no profile.
        EXPECT_TRUE(known);
        // Stops the test on a mismatch, so the profile is not dereferenced when a missing one was
        // unexpected.
        ASSERT_EQ(profile.has_value(), c.url[0] != '\0');
        if (!profile)
            continue;
        RecordingLinkTarget target;
        EXPECT_TRUE(CGetChromiumBookmarks(*profile).GetFavorites(&target));
        // front() on an empty vector is undefined, so the test has to end here if nothing arrived.
        ASSERT_FALSE(target.entries.empty());
        EXPECT_EQ(target.entries.front().url, c.url);
    }
    // Starts as true this time, so the lookup has to clear it for an unknown browser; the loop
    // above starts it as false to prove that it is set.
    bool known = true;
    EXPECT_FALSE(FindChromiumProfileBySelector("netscape", known));
    EXPECT_FALSE(known);
}

TEST(ChromiumProfiles, EveryPackagingOfEachBrowserIsSearched)
{
    ScopedBookmarkHome home;
    const auto& h = home.home();
    // The packagings differ in more than their root: the Flatpak folders use "config" without a
    // dot, while the Snap folders of Brave keep ".config" below "current". The second value is the
    // browser part of the menu text, different for each place, so a mixed-up location is noticed.
    const std::vector<std::pair<std::filesystem::path, std::string>> places = {
        {h / ".config/google-chrome-beta", "Google Chrome Beta"},
        {h / ".config/google-chrome-unstable", "Google Chrome Unstable"},
        {h / ".var/app/com.google.Chrome/config/google-chrome", "Google Chrome (Flatpak)"},
        {h / ".config/chromium", "Chromium"},
        {h / "snap/chromium/common/chromium", "Chromium (Snap)"},
        {h / ".var/app/org.chromium.Chromium/config/chromium", "Chromium (Flatpak)"},
        {h / "snap/brave/current/.config/BraveSoftware/Brave-Browser", "Brave (Snap)"},
        {h / ".var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser", "Brave (Flatpak)"},
        {h / ".config/vivaldi", "Vivaldi"},
        {h / ".config/microsoft-edge", "Microsoft Edge"},
        {h / ".var/app/com.microsoft.Edge/config/microsoft-edge", "Microsoft Edge (Flatpak)"},
        {h / ".config/opera", "Opera"},
        {h / ".config/yandex-browser", "Yandex Browser"},
    };
    // No Local State is written, so each profile is shown under its folder name, Default.
    for (const auto& [folder, name] : places)
        WriteFile(folder / "Default" / "Bookmarks", OneBookmark("http://x/"));
    std::vector<std::string> expected;
    for (const auto& [folder, name] : places)
        expected.push_back(name + " — Default");
    std::vector<std::string> found = MenuTexts(FindAllChromiumProfiles());
    // The table above is not in search order, so both lists are sorted. Comparing whole lists
    // still catches a place that is missing, found twice or not expected.
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
}

TEST(ChromiumProfiles, LocalStateFromOutsideCannotLeadOutOfTheUserDataFolder)
{
    ScopedBookmarkHome home;
    const auto chromium = home.home() / ".config" / "chromium";
    // Sits where ".." leads from the user-data folder. If the profile name were joined to the path
    // unchecked, this file would be offered as a profile.
    WriteFile(home.home() / ".config" / "Bookmarks", OneBookmark("http://outside/"));
    WriteFile(chromium / "Default" / "Bookmarks", OneBookmark("http://inside/"));
    // The names try the parent folder, two levels up and an absolute path; joining an absolute
    // path with the / operator would discard the folder before it. The others have members of the
    // wrong type, JSON that breaks off, and bytes that are not UTF-8.
    for (const char* state : {R"({"profile": {"last_used": "..", "info_cache": {"..": {"name": "up"}}}})",
                              R"({"profile": {"last_used": "../..", "info_cache": {"/etc": {"name": "abs"}}}})",
                              R"({"profile": {"last_used": 7, "info_cache": []}})", "{\"profile\": ", "\xFF\xFE"}) {
        SCOPED_TRACE(state);
        WriteFile(chromium / "Local State", state);
        // A last used name that cannot be accepted counts as none, which leaves Default.
        EXPECT_EQ(LastUsedChromiumProfile(chromium), "Default");
        // The rejected entries add nothing to the list, and a damaged Local State does not hide
        // the profile that is on disk.
        EXPECT_EQ(MenuTexts(FindAllChromiumProfiles()), std::vector<std::string>{"Chromium — Default"});
    }
}

TEST(ChromiumBookmarks, EachBookmarkKeepsItsFolderPathAfterTheBrowserName)
{
    ScopedBookmarkHome home;
    const auto file = home.home() / ".config" / "BraveSoftware" / "Brave-Browser" / "Default" / "Bookmarks";
    WriteFile(file, BookmarksFixture());
    bool known = false;
    const auto profile = FindChromiumProfileBySelector("brave", known);
    ASSERT_TRUE(profile);
    RecordingLinkTarget target;
    EXPECT_TRUE(CGetChromiumBookmarks(*profile).GetFavorites(&target));
    // Plain lists of strings, so that a failed comparison prints title, address and source
    // together.
    std::vector<std::vector<std::string>> got;
    for (const BookmarkEntry& entry : target.entries)
        got.push_back({entry.title, entry.url, entry.source});
    // The source is the browser name and then each enclosing folder from the outside in. Entries
    // come in file order, with a folder's content at the place of the folder, so Deeper arrives
    // before Emoji. The reader neither filters nor removes repeats: the script and ftp addresses
    // and the second example.com are all sent. Escaped quotes are decoded fully, unlike in
    // CGetGoogleFavorites.
    const std::vector<std::vector<std::string>> expected = {
        {"Example 中文", "https://example.com/", "Brave/Bookmarks bar"},
        {"Daily \"quoted\" & <b>", "http://news.example/daily?a=1&b=2", "Brave/Bookmarks bar/News"},
        {"Deeper", "http://deep.example/", "Brave/Bookmarks bar/News/Deep"},
        {"Emoji \xF0\x9F\x98\x80", "http://emoji.example/", "Brave/Bookmarks bar"},
        {"Script", "javascript:alert(1)", "Brave/Bookmarks bar"},
        {"Files", "ftp://files.example/", "Brave/Other bookmarks"},
        {"Again", "https://example.com/", "Brave/Other bookmarks"},
    };
    EXPECT_EQ(got, expected);
    // The browser's file is only read.
    EXPECT_EQ(ReadFile(file), BookmarksFixture());
}

TEST(ChromiumBookmarks, DamagedOrHostileFilesGiveFalseAndNoCrash)
{
    // 100000 open brackets, each closed again, so only the depth is wrong. A parser that recursed
    // without a limit could run out of stack here.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // Raw strings hand the backslashes to the parser unchanged. The last case gives its length, 13
    // characters and the zero byte, because a plain literal would end before the zero and be valid
    // JSON.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"not JSON", "hello"},
        {"cut short", BookmarksFixture().substr(0, 900)},
        {"nested far too deep", deep},
        {"roots not an object", R"({"roots": []})"},
        {"bad escape", R"({"roots": {"x": {"name": "\q"}}})"},
        {"cut escape", R"({"roots": {"x": {"name": "\u12"}}})"},
        {"trailing garbage", R"({"roots": {}} x)"},
        {"zero byte", std::string("{\"roots\": {}}\0", 14)},
    };
    for (const auto& [name, content] : cases) {
        SCOPED_TRACE(name);
        ScopedBookmarkHome home;
        WriteFile(home.home() / ".config" / "vivaldi" / "Default" / "Bookmarks", content);
        bool known = false;
        const auto profile = FindChromiumProfileBySelector("vivaldi", known);
        // A profile is found by the presence of its file, not by its content, so even an empty
        // file gets this far and the failure belongs to GetFavorites.
        ASSERT_TRUE(profile);
        RecordingLinkTarget target;
        EXPECT_FALSE(CGetChromiumBookmarks(*profile).GetFavorites(&target));
        // A document that cannot be parsed is refused as a whole; no bookmarks from the part
        // before the damage are sent.
        EXPECT_TRUE(target.entries.empty());
    }
}

TEST(ChromiumBookmarks, ValuesArriveAsValidUtf8)
{
    // An escaped quote, backslash and slash lose their backslash and \t becomes a tab, where
    // DecodeJsonText would leave such escapes in the text. A lone surrogate or a bad raw byte
    // becomes one replacement character. The raw byte case is an ordinary literal because a raw
    // string would not turn \xFF into a byte.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"("\u4e2d\u6587")", "中文"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {R"("\ud83dx")", "\xEF\xBF\xBDx"},
        {"\"raw \xFF byte\"", "raw \xEF\xBF\xBD byte"},
        {R"("a\"b\\c\/d\te")", "a\"b\\c/d\te"},
    };
    for (const auto& [json, text] : cases) {
        SCOPED_TRACE(json);
        const auto value = JsonValue::Parse("{\"name\": " + json + "}");
        ASSERT_TRUE(value);
        EXPECT_EQ(value->StringMember("name"), text);
    }
}

// The import menu's Chrome command reads the profile Chrome last used, else "Default"; the
// Snap and Flatpak Chromium folders count as Chromium's.
TEST(ChromeFavoritesLocations, LastUsedProfileThenDefaultThenChromium)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // below home -> content
        const char* url;
    };
    const std::string chrome = ".config/google-chrome/";
    // Local State names Profile 2 as last used. With its file present that profile wins over
    // Default; without it the reader falls back to Default instead of giving up. The Flatpak case
    // shows that Chromium's own Local State is followed in the same way. The contents have one
    // member per line, as the line reader needs, and are not complete JSON.
    const Case cases[] = {
        {"the profile last used",
         {{chrome + "Local State", LocalStateFixture()},
          {chrome + "Default/Bookmarks", "\"name\": \"d\"\n\"url\": \"http://default/\"\n"},
          {chrome + "Profile 2/Bookmarks", "\"name\": \"p\"\n\"url\": \"http://profile2/\"\n"}},
         "http://profile2/"},
        {"Default when the last used profile has no bookmarks",
         {{chrome + "Local State", LocalStateFixture()},
          {chrome + "Default/Bookmarks", "\"name\": \"d\"\n\"url\": \"http://default/\"\n"}},
         "http://default/"},
        {"Default without Local State", {{chrome + "Default/Bookmarks", "\"name\": \"d\"\n\"url\": \"http://default/\"\n"}},
         "http://default/"},
        {"Chromium's Snap",
         {{"snap/chromium/common/chromium/Default/Bookmarks", "\"name\": \"s\"\n\"url\": \"http://snap/\"\n"}},
         "http://snap/"},
        {"Chromium's Flatpak",
         {{".var/app/org.chromium.Chromium/config/chromium/Local State", LocalStateFixture()},
          {".var/app/org.chromium.Chromium/config/chromium/Profile 2/Bookmarks",
           "\"name\": \"f\"\n\"url\": \"http://flatpak/\"\n"}},
         "http://flatpak/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share paths, so files left from one would change which profile the next one
        // finds.
        ScopedBookmarkHome home;
        for (const auto& [path, content] : c.files)
            WriteFile(home.home() / path, content);
        RecordingLinkTarget target;
        EXPECT_TRUE(CGetGoogleFavorites().GetFavorites(&target));
        ASSERT_FALSE(target.entries.empty());
        EXPECT_EQ(target.entries.front().url, c.url);
        // The menu command reports "Chrome" even when the file came from Chromium, while
        // CGetChromiumBookmarks begins the source with the browser's own name.
        EXPECT_EQ(target.entries.front().source, "Chrome");
    }
}

}  // namespace
}  // namespace zarvel
