// Internet Explorer favorites: a tree of ".url" shortcuts in the Wine prefix's favorites folder.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <string>
#include <vector>

#include "platform/text.h"
#include "sources/browser_locations.h"
#include "sources/get_ie_favorites.h"
#include "support/bookmark_fixtures.h"
#include "support/recording_link_target.h"

namespace zarvel {
namespace {

using testing::RecordingLinkTarget;
using testing::ScopedBookmarkHome;
using testing::WriteFile;

// Uses Windows line ends and puts the URL in unquoted. An empty URL leaves the key with no value,
// which one of the skip cases needs.
std::string Shortcut(const std::string& url)
{
    return "[InternetShortcut]\r\nURL=" + url + "\r\nIconIndex=0\r\n";
}

// The parts of an entry that differ between shortcuts; the source is checked in SentOf instead.
struct Sent {
    std::string title;
    std::string url;
    std::string folder;
    bool operator==(const Sent&) const = default;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of Sent; without it a
// failure would show raw bytes.
void PrintTo(const Sent& sent, std::ostream* out)
{
    *out << "{" << sent.title << ", " << sent.url << ", " << sent.folder << "}";
}

// Keeps the order of arrival, so comparing the result also checks the order of the scan.
std::vector<Sent> SentOf(const RecordingLinkTarget& target)
{
    std::vector<Sent> sent;
    for (const BookmarkEntry& entry : target.entries) {
        EXPECT_EQ(entry.source, "IE");
        EXPECT_TRUE(IsValidUtf8(entry.title) && IsValidUtf8(entry.url) && IsValidUtf8(entry.folder));
        sent.push_back({entry.title, entry.url, entry.folder});
    }
    return sent;
}

class IeFavoritesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Asked for here because home already exists when SetUp runs.
        favorites = WineFavoritesFolder();
        // A failure here skips the test body; with an empty path the shortcuts would be written
        // relative to the working directory.
        ASSERT_FALSE(favorites.empty());
        std::filesystem::create_directories(favorites);
    }

    ScopedBookmarkHome home;
    std::filesystem::path favorites;
};

TEST_F(IeFavoritesTest, SendsEveryHttpShortcutDepthFirstWithItsFolder)
{
    WriteFile(favorites / "Top.url", Shortcut("http://top.example/"));
    WriteFile(favorites / "a.b.c.url", Shortcut("https://dots.example/"));
    WriteFile(favorites / "Upper.URL", Shortcut("HTTP://UPPER.EXAMPLE/"));
    WriteFile(favorites / "News" / "Daily.url", Shortcut("https://daily.example/"));
    WriteFile(favorites / "News" / "Deep" / "Inner.url", Shortcut("http://inner.example/"));
    // Section and key in lower case, spaces around the equals sign and a quoted URL must all be
    // accepted.
    WriteFile(favorites / "News" / "Zed.url", "[internetshortcut]\nurl = \"http://zed.example/\"\n");
    // A leading dot hides a shortcut file, as the next test shows, but not a folder.
    WriteFile(favorites / ".Hidden Folder" / "InHidden.url", Shortcut("http://in-hidden.example/"));

    RecordingLinkTarget target;
    CGetIEFavorites reader;
    EXPECT_TRUE(reader.GetFavorites(&target));
    // Names are taken in byte order, files and folders mixed, and a folder is entered where its
    // name falls: Daily.url, then Deep, then Zed.url. Capitals therefore precede "a.b.c". The
    // folder is the nearest one only, "Deep" and not "News/Deep", and is empty at the top. Only
    // the last extension is cut from a title.
    const std::vector<Sent> expected = {
        {"InHidden", "http://in-hidden.example/", ".Hidden Folder"},
        {"Daily", "https://daily.example/", "News"},
        {"Inner", "http://inner.example/", "Deep"},
        {"Zed", "http://zed.example/", "News"},
        {"Top", "http://top.example/", ""},
        {"Upper", "HTTP://UPPER.EXAMPLE/", ""},
        {"a.b.c", "https://dots.example/", ""},
    };
    EXPECT_EQ(SentOf(target), expected);
}

TEST_F(IeFavoritesTest, SkipsWhatIsNotAnHttpShortcut)
{
    struct Case {
        const char* name;
        std::string fileName;
        std::string content;
    };
    // The binary text is given its length of 8, since it begins with a zero byte and would
    // otherwise be empty.
    const Case cases[] = {
        {"hidden file", ".Hidden.url", Shortcut("http://hidden.example/")},
        {"ftp", "Ftp.url", Shortcut("ftp://files.example/")},
        {"file", "File.url", Shortcut("file:///etc/passwd")},
        {"no url key", "NoUrl.url", "[InternetShortcut]\nIconFile=x\n"},
        {"url in another section", "Other.url", "[Other]\nURL=http://other.example/\n"},
        {"url before any section", "Loose.url", "URL=http://loose.example/\n[InternetShortcut]\n"},
        {"empty url", "EmptyUrl.url", Shortcut("")},
        {"empty file", "Empty.url", ""},
        {"binary", "Binary.url", std::string("\x00\xFF\x1A[\x80\n=\x00", 8)},
        {"name is only the extension", ".url", Shortcut("http://bare.example/")},
        {"other extension", "Notes.txt", Shortcut("http://notes.example/")},
        {"extension inside the name", "x.url.bak", Shortcut("http://bak.example/")},
    };
    // All cases lie in one folder and are scanned together, so a wrongly accepted one appears as
    // an extra entry in the comparison.
    for (const Case& c : cases)
        WriteFile(favorites / c.fileName, c.content);
    ASSERT_EQ(::mkfifo((favorites / "Pipe.url").c_str(), 0600), 0);  // must not be opened and waited on
    // One good shortcut proves that the scan ran and was not stopped by its neighbours.
    WriteFile(favorites / "Kept.url", Shortcut("http://kept.example/"));

    RecordingLinkTarget target;
    CGetIEFavorites reader;
    EXPECT_TRUE(reader.GetFavorites(&target));
    EXPECT_EQ(SentOf(target), (std::vector<Sent>{{"Kept", "http://kept.example/", ""}}));
}

// The bytes D6 D0 are not valid UTF-8, so they can be told apart from UTF-8 text. Title and URL
// must both arrive converted.
TEST_F(IeFavoritesTest, ConvertsNamesAndUrlsWrittenInTheChineseCodePage)
{
    // "中" in GBK, both in the file name and in the shortcut.
    WriteFile(favorites / "\xD6\xD0.url", Shortcut("http://example.com/\xD6\xD0"));
    RecordingLinkTarget target;
    CGetIEFavorites reader;
    EXPECT_TRUE(reader.GetFavorites(&target));
    EXPECT_EQ(SentOf(target), (std::vector<Sent>{{"中", "http://example.com/中", ""}}));
}

// "Again" sorts before "Sub", so the real folder is first reached through the link and its
// shortcut is sent under that name. "Loop" then leads to the top folder, already being scanned,
// and "Sub" is a folder already seen; neither is scanned again.
TEST_F(IeFavoritesTest, ALinkBackUpTheTreeIsScannedOnce)
{
    WriteFile(favorites / "Sub" / "One.url", Shortcut("http://one.example/"));
    std::filesystem::create_directory_symlink(favorites, favorites / "Sub" / "Loop");
    std::filesystem::create_directory_symlink(favorites / "Sub", favorites / "Again");

    RecordingLinkTarget target;
    CGetIEFavorites reader;
    EXPECT_TRUE(reader.GetFavorites(&target));
    EXPECT_EQ(SentOf(target), (std::vector<Sent>{{"One", "http://one.example/", "Again"}}));
}

TEST_F(IeFavoritesTest, HonoursTheHiddenAttributeThatWineKeeps)
{
    WriteFile(favorites / "Marked.url", Shortcut("http://marked.example/"));
    WriteFile(favorites / "System.url", Shortcut("http://system.example/"));
    WriteFile(favorites / "Plain.url", Shortcut("http://plain.example/"));
    WriteFile(favorites / "Archive.url", Shortcut("http://archive.example/"));
    // The value is stored as text without a terminating zero. Flags of 0 create the attribute or
    // replace it.
    const auto setAttribute = [](const std::filesystem::path& path, const std::string& value) {
        return ::setxattr(path.c_str(), "user.DOSATTRIB", value.data(), value.size(), 0) == 0;
    };
    // The first call also finds out whether the file system supports such attributes. Once it has
    // succeeded, a failure of the later ones is a real error.
    if (!setAttribute(favorites / "Marked.url", "0x2"))
        GTEST_SKIP() << "this file system keeps no user extended attributes";
    ASSERT_TRUE(setAttribute(favorites / "System.url", "0x4"));
    ASSERT_TRUE(setAttribute(favorites / "Archive.url", "0x20"));

    RecordingLinkTarget target;
    CGetIEFavorites reader;
    EXPECT_TRUE(reader.GetFavorites(&target));
    // The values 0x2 and 0x4 keep a shortcut out; 0x20 does not, and neither does a missing
    // attribute.
    EXPECT_EQ(SentOf(target), (std::vector<Sent>{{"Archive", "http://archive.example/", ""},
                                                 {"Plain", "http://plain.example/", ""}}));
}

// The result is true although nothing can be sent, so it tells that the folder could be read.
TEST_F(IeFavoritesTest, WithoutATargetItReadsAndChangesNothing)
{
    WriteFile(favorites / "Top.url", Shortcut("http://top.example/"));
    WriteFile(favorites / "Sub" / "Inner.url", Shortcut("http://inner.example/"));
    const auto before = testing::SnapshotFolder(home.home());
    CGetIEFavorites reader;
    EXPECT_TRUE(reader.GetFavorites(nullptr));
    EXPECT_EQ(testing::SnapshotFolder(home.home()), before);
    EXPECT_TRUE(std::filesystem::is_empty(home.temporary()));
}

// Does without the fixture, whose SetUp would create the very folder that has to be missing.
TEST(IeFavorites, MissingFavoritesFolderGivesFalse)
{
    ScopedBookmarkHome home;
    RecordingLinkTarget target;
    CGetIEFavorites reader;
    EXPECT_TRUE(reader.GetFavoritesFolder().empty());
    EXPECT_FALSE(reader.GetFavorites(&target));

    // A file where the folder should be is no folder either.
    WriteFile(WineFavoritesFolder(), "not a folder");
    EXPECT_FALSE(reader.GetFavorites(&target));
    // Called directly, past the check in GetFavorites: an empty path and a missing folder must
    // both end quietly, without an exception.
    reader.ScanFolder({}, std::nullopt, &target);
    reader.ScanFolder(home.home() / "missing", std::string("x"), &target);
    // Holds for every call above, as they share one target.
    EXPECT_TRUE(target.entries.empty());
}

}  // namespace
}  // namespace zarvel
