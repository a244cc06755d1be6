// zarvel-check --bookmarks: the stores it finds, what it says when there is none, and the
// list of Chromium-family profiles. The program runs with HOME pointing at a fixture home.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/bookmark_fixtures.h"
#include "support/program_run.h"
#include "support/scoped_temp_dir.h"

namespace zarvel {
namespace {

using testing::ScopedTempDir;
using testing::WriteFile;

using ProgramRun = testing::ProgramResult;

// Runs zarvel-check with HOME = `home` and no XDG_CONFIG_HOME, standard input from /dev/null.
ProgramRun RunWithHome(const std::filesystem::path& home, const std::vector<std::string>& arguments)
{
    std::vector<std::string> texts = {ZARVEL_CHECK_PROGRAM};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    return testing::RunProgram(std::move(texts), home);
}

const char* const kCsvHeader = "Id 序号,Url 链接,Host 主机,Code 代码,Status 状态,Redirect 重定向\r\n";

TEST(ZarvelCheckBookmarks, AMissingStoreIsAnErrorThatNamesEveryPlaceSearched)
{
    ScopedTempDir home;
    struct Case {
        const char* browser;
        std::vector<std::string> places;  // below home
    };
    const Case cases[] = {
        {"firefox",
         {".mozilla/firefox/profiles.ini", ".config/mozilla/firefox/profiles.ini",
          "snap/firefox/common/.mozilla/firefox/profiles.ini",
          ".var/app/org.mozilla.firefox/.mozilla/firefox/profiles.ini"}},
        {"chrome",
         {".config/google-chrome/Default/Bookmarks", ".config/chromium/Default/Bookmarks",
          "snap/chromium/common/chromium/Default/Bookmarks",
          ".var/app/org.chromium.Chromium/config/chromium/Default/Bookmarks"}},
        {"opera", {".opera/opera6.adr", ".config/opera", "snap/opera/current/.config/opera"}},
        {"ie", {".wine/drive_c/users/"}},
        {"brave", {".config/BraveSoftware/Brave-Browser", ".var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser"}},
        {"chrome:Work", {".config/google-chrome"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.browser);
        const ProgramRun run = RunWithHome(home.Path(), {"--bookmarks", c.browser});
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.output, "");
        for (const std::string& place : c.places)
            EXPECT_NE(run.errors.find((home.Path() / place).string()), std::string::npos) << place << "\n" << run.errors;
    }
}

TEST(ZarvelCheckBookmarks, AStoreWithoutWebLinksIsANoteOnly)
{
    ScopedTempDir home;
    WriteFile(home.Path() / ".config/google-chrome/Default/Bookmarks",
              "{\n   \"roots\": {\n      \"name\": \"Other\",\n      \"type\": \"url\",\n"
              "      \"url\": \"ftp://files.example/\"\n   }\n}\n");
    for (const char* browser : {"chrome", "chrome:Default"}) {
        SCOPED_TRACE(browser);
        const ProgramRun run = RunWithHome(home.Path(), {"--bookmarks", browser});
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.output, kCsvHeader);
        EXPECT_NE(run.errors.find("no web links"), std::string::npos) << run.errors;
        // The note, then the summary line every run ends with.
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 2) << run.errors;
        EXPECT_NE(run.errors.find("0 OK · 0 broken"), std::string::npos) << run.errors;
    }
}

TEST(ZarvelCheckBookmarks, ListsAndReadsChromiumFamilyProfiles)
{
    ScopedTempDir home;
    const auto brave = home.Path() / ".config/BraveSoftware/Brave-Browser";
    WriteFile(brave / "Local State",
              R"({"profile": {"last_used": "Profile 2", "info_cache": {"Default": {"name": "Personal"},
                 "Profile 2": {"name": "Work"}}}})");
    // Port 9 on loopback: discarded, so each link fails quickly and nothing leaves the machine.
    const auto bookmarks = [](const std::string& folder, const std::string& url) {
        return R"({"checksum": "0", "roots": {"bookmark_bar": {"children": [ {"children": [ {"name": "t", "type": "url", "url": ")" +
               url + R"("} ], "name": ")" + folder + R"(", "type": "folder"} ], "name": "Bookmarks bar", "type": "folder"}}, "version": 1})";
    };
    WriteFile(brave / "Default" / "Bookmarks", bookmarks("Home", "http://127.0.0.1:9/personal"));
    WriteFile(brave / "Profile 2" / "Bookmarks", bookmarks("Jobs", "http://127.0.0.1:9/work"));

    const ProgramRun list = RunWithHome(home.Path(), {"--bookmarks", "list"});
    EXPECT_EQ(list.exitStatus, 0);
    EXPECT_EQ(list.output, "brave:Default\tBrave — Personal\nbrave:\"Profile 2\"\tBrave — Work\n");

    const ProgramRun lastUsed = RunWithHome(home.Path(), {"--bookmarks=brave"});
    EXPECT_EQ(lastUsed.exitStatus, 1);
    EXPECT_NE(lastUsed.output.find("\"http://127.0.0.1:9/work\""), std::string::npos) << lastUsed.output;
    EXPECT_EQ(lastUsed.output.find("personal"), std::string::npos) << lastUsed.output;

    const ProgramRun personal = RunWithHome(home.Path(), {"--bookmarks", "brave:Personal"});
    EXPECT_NE(personal.output.find("\"http://127.0.0.1:9/personal\""), std::string::npos) << personal.output;
}

}  // namespace
}  // namespace zarvel
