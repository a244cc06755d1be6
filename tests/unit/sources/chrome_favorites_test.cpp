// Chrome's (and Chromium's) Bookmarks file, read line by line from a private copy.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/text.h"
#include "sources/get_google_favorites.h"
#include "support/bookmark_fixtures.h"
#include "support/recording_link_target.h"

namespace zarvel {
namespace {

using testing::RecordingLinkTarget;
using testing::ScopedBookmarkHome;
using testing::WriteFile;

using Pairs = std::vector<std::pair<std::string, std::string>>;  // title, url

// Reduces the entries to what the cases compare and checks the rest on the way: this reader uses
// the fixed source "Chrome", leaves folder empty and delivers valid UTF-8. These are EXPECTs, so a
// bad entry is reported and the list is still complete for the comparison.
Pairs PairsOf(const std::vector<BookmarkEntry>& entries)
{
    Pairs pairs;
    for (const BookmarkEntry& entry : entries) {
        EXPECT_EQ(entry.source, "Chrome");
        EXPECT_TRUE(entry.folder.empty());
        EXPECT_TRUE(IsValidUtf8(entry.title) && IsValidUtf8(entry.url));
        pairs.emplace_back(entry.title, entry.url);
    }
    return pairs;
}

// The first place the reader looks. Tests that need the fallback write to the chromium folder
// instead.
std::filesystem::path ChromeFile(const ScopedBookmarkHome& home)
{
    return home.home() / ".config" / "google-chrome" / "Default" / "Bookmarks";
}

// The layout Chrome writes: three-space indentation, one member per line.
const char* const kChromeFile = R"({
   "checksum": "0123456789abcdef",
   "roots": {
      "bookmark_bar": {
         "children": [ {
            "date_added": "13300000000000000",
            "guid": "00000000-0000-4000-a000-000000000001",
            "id": "5",
            "name": "Example \u4E2D\u6587",
            "type": "url",
            "url": "https://example.com/"
         }, {
            "children": [ {
               "date_added": "13300000000000001",
               "id": "7",
               "name": "Inner \"quoted\"",
               "type": "url",
               "url": "http://inner.example/"
            } ],
            "date_added": "13300000000000002",
            "id": "6",
            "name": "A folder",
            "type": "folder"
         }, {
            "id": "8",
            "name": "Emoji \ud83d\ude00",
            "type": "url",
            "url": "http://emoji.example/"
         } ],
         "date_added": "13300000000000003",
         "id": "1",
         "name": "Bookmarks bar",
         "type": "folder"
      },
      "other": {
         "children": [ {
            "id": "9",
            "meta_info": {
               "last_visited_desktop": "13300000000000004"
            },
            "name": "Other one",
            "type": "url",
            "url": "ftp://files.example/"
         }, {
            "id": "10",
            "name": "Again",
            "type": "url",
            "url": "https://example.com/"
         } ],
         "name": "Other bookmarks",
         "type": "folder"
      },
      "synced": {
         "children": [  ],
         "name": "Mobile bookmarks",
         "type": "folder"
      }
   },
   "version": 1
}
)";

TEST(ChromeFavorites, EachUrlArrivesFirstWithItsOwnTitle)
{
    ScopedBookmarkHome home;
    WriteFile(ChromeFile(home), kChromeFile);
    RecordingLinkTarget target;
    EXPECT_TRUE(CGetGoogleFavorites().GetFavorites(&target));
    EXPECT_EQ(PairsOf(target.Accepted()), (Pairs{{"Example 中文", "https://example.com/"},
                                                 {"Inner \\quoted\\", "http://inner.example/"},
                                                 {"Emoji \xF0\x9F\x98\x80", "http://emoji.example/"}}));
}

TEST(ChromeFavorites, TheCounterIsNotResetAfterASend)
{
    struct Case {
        const char* name;
        std::string content;
        Pairs sent;
    };
    // Once a title and an address are both known, each further line sends the current pair again.
    // In the first case the url line, the "}, {" line, the second name line, its type line and the
    // second url line make five sends, and the new title travels with the old address until its
    // own arrives. Only a folder's type line clears both, so "B" is never sent.
    const Case cases[] = {
        {"repeats until the next url line",
         "\"name\": \"First\",\n\"type\": \"url\",\n\"url\": \"http://first/\"\n}, {\n"
         "\"name\": \"Second\",\n\"type\": \"url\",\n\"url\": \"http://second/\"\n",
         {{"First", "http://first/"},
          {"First", "http://first/"},
          {"Second", "http://first/"},
          {"Second", "http://first/"},
          {"Second", "http://second/"}}},
        {"a folder's type line resets everything",
         "\"url\": \"http://a/\",\n\"name\": \"Folder\",\n\"type\": \"folder\"\n\"name\": \"B\",\n",
         {{"Folder", "http://a/"}}},
        {"a url line before its name line", "\"url\": \"http://a/\"\n\"name\": \"A\"\n", {{"A", "http://a/"}}},
        {"member names in any letter case", "\"NAME\": \"A\"\n\"URL\": \"http://a/\"\n", {{"A", "http://a/"}}},
        {"blanks around the line", " \t\"name\": \"A\", \r\n\v\"url\": \"http://a/\"\b\r\n", {{"A", "http://a/"}}},
        {"no space after the colon is no member line", "\"name\":\"A\"\n\"url\":\"http://a/\"\n", {}},
        {"url trimmed of quotes, blanks and commas", "\"name\": \"A\"\n\"url\":   \"\"http://a/\" ,,\n",
         {{"A", "http://a/"}}},
        {"raw bytes that are not UTF-8", "\"name\": \"a\xFF\"\n\"url\": \"http://a/\xFE\"\n",
         {{"a\xEF\xBF\xBD", "http://a/\xEF\xBF\xBD"}}},
        {"a very long name line arrives in pieces",
         "\"name\": \"" + std::string(20000, 't') + "\"\n\"url\": \"http://a/\"\n",
         {{std::string(8190 - 9, 't'), "http://a/"}}},
        {"empty file", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new home for each case, so no file of the case before can be found.
        ScopedBookmarkHome home;
        WriteFile(ChromeFile(home), c.content);
        RecordingLinkTarget target;
        // True means that a bookmarks file was found, not that anything was sent; the empty file
        // and the one without member lines give true as well.
        EXPECT_TRUE(CGetGoogleFavorites().GetFavorites(&target));
        // Compares the raw entries, since the repeated sends are what these cases are about. In
        // the long name case the first piece holds 8190 characters, 9 of them the text before the
        // title, which leaves 8181. The later pieces do not look like member lines and are
        // ignored.
        EXPECT_EQ(PairsOf(target.entries), c.sent);
    }
}

TEST(ChromeFavorites, DecodeJsonText)
{
    const std::string replacement = "\xEF\xBF\xBD";
    struct Case {
        const char* name;
        std::string input;
        std::string output;
    };
    const Case cases[] = {
        {"plain", "\"Example\",", "Example"},
        {"quotes and commas at both ends", ",\"\"a,b\"\",,", "a,b"},
        {"escaped characters", "\"\\u4E2D\\u6587\"", "中文"},
        {"capital U and lower-case digits", "\\U4e2d", "中"},
        {"escaped quote leaves its backslash", "\"say \\\"hi\\\" now\"", "say \\hi\\ now"},
        {"other escapes stay as they are", "a\\nb\\\\c\\/d", "a\\nb\\\\c\\/d"},
        {"surrogate pair", "\\ud83d\\ude00!", "\xF0\x9F\x98\x80!"},
        {"lone high surrogate", "\\ud83dx", replacement + "x"},
        {"lone low surrogate", "\\ude00", replacement},
        {"high surrogate before another escape", "\\ud83d\\u0041", replacement + "A"},
        {"zero appends nothing", "a\\u0000b", "ab"},
        {"short escape at the end", "x\\u41", "xA"},
        {"escape cut right after u", "x\\u", "x"},
        {"hex reading stops at a non-digit, all four taken", "\\u4Gzz!", "\x04!"},
        {"nothing hexadecimal", "\\uzzzzA", "A"},
        {"strtol accepts a sign", "\\u-001", "\xEF\xBF\xBF"},
        {"raw utf8 copied", "\"中文\"", "中文"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The text is changed in place, so each case works on its own copy.
        std::string text = c.input;
        CGetGoogleFavorites::DecodeJsonText(text);
        EXPECT_EQ(text, c.output);
    }
}

TEST(ChromeFavorites, TrimBlanks)
{
    // The backspace counts as a blank here, although isspace does not include it. Blanks inside
    // the text stay, and text made only of blanks becomes empty.
    const std::pair<std::string, std::string> cases[] = {
        {" \f\n\t\r\v\bx y\b\v\r\t\n\f ", "x y"}, {"  \t\r\n", ""}, {"", ""}, {"x", "x"}};
    for (const auto& [input, output] : cases) {
        SCOPED_TRACE(input);
        std::string text = input;
        CGetGoogleFavorites::TrimBlanks(text);
        EXPECT_EQ(text, output);
    }
}

TEST(ChromeFavorites, PrefersChromeAndFallsBackToChromium)
{
    ScopedBookmarkHome home;
    // Chrome has no file yet, so this one is used. PairsOf also checks that its entries still
    // carry the source "Chrome".
    WriteFile(home.home() / ".config" / "chromium" / "Default" / "Bookmarks",
              "\"name\": \"Chromium\"\n\"url\": \"http://chromium.example/\"\n");
    RecordingLinkTarget chromium;
    EXPECT_TRUE(CGetGoogleFavorites().GetFavorites(&chromium));
    EXPECT_EQ(PairsOf(chromium.entries), (Pairs{{"Chromium", "http://chromium.example/"}}));

    // Both files exist from here on. Only Chrome's may be read; the two are not merged.
    WriteFile(ChromeFile(home), "\"name\": \"Chrome\"\n\"url\": \"http://chrome.example/\"\n");
    RecordingLinkTarget chrome;
    EXPECT_TRUE(CGetGoogleFavorites().GetFavorites(&chrome));
    EXPECT_EQ(PairsOf(chrome.entries), (Pairs{{"Chrome", "http://chrome.example/"}}));
}

TEST(ChromeFavorites, MissingOrUnreadableFiles)
{
    ScopedBookmarkHome home;
    RecordingLinkTarget target;
    EXPECT_FALSE(CGetGoogleFavorites().GetFavorites(&target));  // not installed

    // Creates Bookmarks itself as a folder. The path exists, but it does not count as a bookmarks
    // file, and the result is the same as for a browser that is not installed.
    std::filesystem::create_directories(ChromeFile(home));  // a folder named Bookmarks
    EXPECT_FALSE(CGetGoogleFavorites().GetFavorites(&target));

    // Root can read a file whatever its mode, so the case would prove nothing there. Chrome's
    // Bookmarks is still a folder at this point, so the search moves on to Chromium's.
    if (::geteuid() != 0) {
        const auto file = home.home() / ".config" / "chromium" / "Default" / "Bookmarks";
        WriteFile(file, "\"name\": \"A\"\n\"url\": \"http://a/\"\n");
        ::chmod(file.c_str(), 0);
        // Found but not copied: true, as for a copy that cannot be opened.
        EXPECT_TRUE(CGetGoogleFavorites().GetFavorites(&target));
    }
    // One target served all the calls above, so this single check covers each of them.
    EXPECT_TRUE(target.entries.empty());
    EXPECT_TRUE(std::filesystem::is_empty(home.temporary()));
}

TEST(ChromeFavorites, LeavesChromesOwnBackupAndEverythingElseAlone)
{
    ScopedBookmarkHome home;
    WriteFile(ChromeFile(home), kChromeFile);
    // A backup made by the reader under the same name would overwrite this file and show up in the
    // snapshot.
    WriteFile(ChromeFile(home).string() + ".bak", "Chrome's own backup");
    const auto before = testing::SnapshotFolder(home.home());

    RecordingLinkTarget target;
    EXPECT_TRUE(CGetGoogleFavorites().GetFavorites(&target));
    // A null target is accepted: the file is still found and true is returned, with nowhere to
    // send the entries.
    EXPECT_TRUE(CGetGoogleFavorites().GetFavorites(nullptr));
    // Without this, a reader that did nothing would pass the checks that nothing changed.
    EXPECT_FALSE(target.entries.empty());
    EXPECT_EQ(testing::SnapshotFolder(home.home()), before);
    EXPECT_TRUE(std::filesystem::is_empty(home.temporary()));
}

}  // namespace
}  // namespace zarvel
