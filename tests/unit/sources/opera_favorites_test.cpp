// Opera's opera6.adr: "#URL" blocks with NAME= and URL= lines, read from a private copy.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/text.h"
#include "sources/get_opera_favoritrd.h"
#include "support/bookmark_fixtures.h"
#include "support/recording_link_target.h"

namespace zarvel {
namespace {

using testing::RecordingLinkTarget;
using testing::ScopedBookmarkHome;
using testing::WriteFile;

using namespace std::string_literals;
using Pairs = std::vector<std::pair<std::string, std::string>>;  // title, url as sent

// Reduces the entries to title and URL for comparison, and on the way checks what must hold for
// each of them: the source is "Opera", no folder is set, and both texts are valid UTF-8 whatever
// bytes the file held.
Pairs SentOf(const RecordingLinkTarget& target)
{
    Pairs sent;
    for (const BookmarkEntry& entry : target.entries) {
        EXPECT_EQ(entry.source, "Opera");
        EXPECT_TRUE(entry.folder.empty());
        EXPECT_TRUE(IsValidUtf8(entry.title) && IsValidUtf8(entry.url));
        sent.emplace_back(entry.title, entry.url);
    }
    return sent;
}

// Cases without this header are read just the same, so the reader doesn't depend on it.
const std::string kHeader = "Opera Hotlist version 2.0\nOptions: encoding = utf8, version=3\n\n";

TEST(OperaFavorites, ReadsTheBlocksOfTheFile)
{
    // A line is read in pieces of at most 8190 bytes. "NAME=" takes 5 of them, which leaves 8185
    // characters of title; the other 1815 arrive as a piece without a keyword and are ignored.
    const std::string longTitle(10000, 't');
    struct Case {
        const char* name;
        std::string content;
        Pairs sent;
    };
    // A block is sent after its second NAME= or URL= line, whichever the two are. When the first
    // block has only a URL=, the NAME=Second of the next block completes it, and the URL= after
    // that falls outside any block and is lost. Reading resumes at the third #URL. Two NAME= lines
    // send the later title with an empty URL.
    const Case cases[] = {
        {"two bookmarks, indented, crlf",
         kHeader + "#FOLDER\r\n\tID=1\r\n\tNAME=Trash\r\n\tTRASH FOLDER=YES\r\n-\r\n\r\n"
                   "#URL\r\n\tID=2\r\n\tNAME=中文 站点\r\n\tURL=http://zh.example/\r\n\tCREATED=1\r\n\r\n"
                   "#URL\r\n\tID=3\r\n\tNAME=Opera\r\n\tURL=https://www.opera.example/\r\n",
         {{"中文 站点", "http://zh.example/"}, {"Opera", "https://www.opera.example/"}}},
        {"url order and letter case do not matter",
         "#url\n  url=http://a.example/\n  name=A\n",
         {{"A", "http://a.example/"}}},
        {"a block without NAME= takes the next block's title",
         "#URL\nURL=http://first.example/\n\n#URL\nNAME=Second\nURL=http://second.example/\n"
         "#URL\nNAME=Third\nURL=http://third.example/\n",
         {{"Second", "http://first.example/"}, {"Third", "http://third.example/"}}},
        {"two NAME= lines end a block", "#URL\nNAME=One\nNAME=Two\nURL=http://late.example/\n", {{"Two", ""}}},
        {"a block cut off by the end of the file is dropped", "#URL\nNAME=Only\n", {}},
        {"lines outside blocks are ignored", "NAME=x\nURL=http://outside.example/\n#URLX\nURL=http://y/\n", {}},
        {"blank line after the header", "   #URL   \n\nNAME=\n\nURL=http://blank.example/", {{"", "http://blank.example/"}}},
        {"invalid UTF-8 becomes U+FFFD", "#URL\nNAME=a\xFFz\nURL=http://x.example/\xC0\n",
         {{"a\xEF\xBF\xBDz", "http://x.example/\xEF\xBF\xBD"}}},
        {"a long NAME= line arrives in pieces", "#URL\nNAME=" + longTitle + "\nURL=http://long.example/\n",
         {{std::string(8190 - 5, 't'), "http://long.example/"}}},
        {"empty file", "", {}},
        {"binary", "\x00#URL\n\x00NAME=x\n\xFF\xFE"s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new home for each case, so no file is left over from the case before.
        ScopedBookmarkHome home;
        WriteFile(home.home() / ".opera" / "opera6.adr", c.content);
        RecordingLinkTarget target;
        CGetOperaFavoritrd reader;
        // The result tells whether a file could be read, not whether it held bookmarks: an empty
        // file gives true as well.
        EXPECT_TRUE(reader.GetFavorites(&target));
        EXPECT_EQ(SentOf(target), c.sent);
    }
}

TEST(OperaFavorites, PrefersOpera6AdrAndFallsBackToBookmarksAdr)
{
    ScopedBookmarkHome home;
    const auto folder = home.home() / ".opera";
    // With opera6.adr absent, this file is the one that gets read.
    WriteFile(folder / "bookmarks.adr", "#URL\nNAME=Fallback\nURL=http://fallback.example/\n");
    RecordingLinkTarget fallback;
    EXPECT_TRUE(CGetOperaFavoritrd().GetFavorites(&fallback));
    EXPECT_EQ(SentOf(fallback), (Pairs{{"Fallback", "http://fallback.example/"}}));

    // Now both files exist, and only the entry of opera6.adr arrives; the two are not merged.
    WriteFile(folder / "opera6.adr", "#URL\nNAME=Main\nURL=http://main.example/\n");
    RecordingLinkTarget main;
    EXPECT_TRUE(CGetOperaFavoritrd().GetFavorites(&main));
    EXPECT_EQ(SentOf(main), (Pairs{{"Main", "http://main.example/"}}));
}

TEST(OperaFavorites, WithoutAReadableFileItGivesFalse)
{
    ScopedBookmarkHome home;
    RecordingLinkTarget target;
    CGetOperaFavoritrd reader;
    EXPECT_FALSE(reader.GetFavorites(&target));  // no Opera at all

    // The path exists but can't be read as a file, and there is no bookmarks.adr yet to fall back
    // to.
    std::filesystem::create_directories(home.home() / ".opera" / "opera6.adr");  // a folder, not a file
    EXPECT_FALSE(reader.GetFavorites(&target));

    // Root may read a file whatever its permission bits say, so mode 0 would not make the read
    // fail there.
    if (::geteuid() != 0) {
        const auto file = home.home() / ".opera" / "bookmarks.adr";
        WriteFile(file, "#URL\nNAME=x\nURL=http://x.example/\n");
        ::chmod(file.c_str(), 0);
        EXPECT_FALSE(reader.GetFavorites(&target));
    }
    EXPECT_TRUE(target.entries.empty());
    // The failed attempts must not leave a private copy in the temporary folder.
    EXPECT_TRUE(std::filesystem::is_empty(home.temporary()));
}

TEST(OperaFavorites, LeavesNothingBesideTheBrowserFiles)
{
    ScopedBookmarkHome home;
    const auto folder = home.home() / ".opera";
    WriteFile(folder / "opera6.adr", "#URL\nNAME=A\nURL=http://a.example/\n");
    // A neighbour with a likely backup name must be neither overwritten nor removed. The snapshot
    // taken next includes it.
    WriteFile(folder / "opera6.adr.bak", "the user's own file");
    const auto before = testing::SnapshotFolder(home.home());

    RecordingLinkTarget target;
    EXPECT_TRUE(CGetOperaFavoritrd().GetFavorites(&target));
    // A null target is allowed: the file is still read and the result is true, but nothing is
    // sent.
    EXPECT_TRUE(CGetOperaFavoritrd().GetFavorites(nullptr));
    EXPECT_EQ(SentOf(target), (Pairs{{"A", "http://a.example/"}}));
    EXPECT_EQ(testing::SnapshotFolder(home.home()), before);
    // The private copy is gone again after both successful reads.
    EXPECT_TRUE(std::filesystem::is_empty(home.temporary()));
}

}  // namespace
}  // namespace zarvel
