// The small pieces under the bookmark readers: code-page conversions, the fgets-style line
// reader, the INI lookup rules and the private copy of a browser's file.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/code_page.h"
#include "platform/text.h"
#include "sources/bookmark_line_reader.h"
#include "sources/db/ansi_to_utf8.h"
#include "sources/ini_text.h"
#include "sources/private_file_copy.h"
#include "support/bookmark_fixtures.h"

namespace zarvel {
namespace {

using testing::ReadFile;
using testing::ScopedBookmarkHome;
using testing::WriteFile;

// U+FFFD in UTF-8. It is three bytes long, so replacing a single bad byte makes the text longer.
const std::string kReplacement = "\xEF\xBF\xBD";

TEST(CodePage, Utf8ToAnsiMakesValidUtf8)
{
    struct Case {
        const char* name;
        std::string input;
        int result;
        std::string output;
    };
    // The result is 0 only for empty text; replaced bytes still count as success. Each bad byte
    // gets its own replacement, so the two bytes of a cut sequence give two and an encoded
    // surrogate gives three. In "stray byte" the literal is split because the hex escape would
    // otherwise take in the following b.
    const Case cases[] = {
        {"empty", "", 0, ""},
        {"ascii", "http://a/", 1, "http://a/"},
        {"chinese", "中文", 1, "中文"},
        {"stray byte", "a\xFF" "b", 1, "a" + kReplacement + "b"},
        {"cut sequence", "\xE4\xB8", 1, kReplacement + kReplacement},
        {"gbk bytes", "\xD6\xD0", 1, kReplacement + kReplacement},
        {"surrogate as utf8", "\xED\xA0\x80", 1, kReplacement + kReplacement + kReplacement},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.input;
        EXPECT_EQ(Utf8ToAnsi(text), c.result);
        EXPECT_EQ(text, c.output);
    }
}

TEST(CodePage, WideToAnsiConvertsUtf16)
{
    struct Case {
        const char* name;
        std::u16string input;
        int result;
        std::string output;
    };
    // A valid pair becomes one four-byte character, while each surrogate without its partner
    // becomes one replacement. Order matters: a low one followed by a high one is no pair and
    // gives two. The lone ones are built from numbers because a universal character name in a
    // literal cannot name a surrogate.
    const Case cases[] = {
        {"empty", u"", 0, ""},
        {"ascii", u"abc", 1, "abc"},
        {"bmp", u"中文", 1, "中文"},
        {"pair", u"\U0001F600", 1, "\xF0\x9F\x98\x80"},
        {"lone high", std::u16string(1, char16_t{0xD83D}) + u"x", 1, kReplacement + "x"},
        {"lone low", std::u16string(1, char16_t{0xDE00}), 1, kReplacement},
        {"low before high", std::u16string{char16_t{0xDE00}, char16_t{0xD83D}}, 1, kReplacement + kReplacement},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts filled, so the empty case also proves that the output is cleared when the result
        // is 0.
        std::string out = "left over";
        EXPECT_EQ(WideToAnsi(c.input, out), c.result);
        EXPECT_EQ(out, c.output);
    }
}

TEST(CodePage, AnsiToUtf8KeepsWholeCharactersWithinTheCapacity)
{
    struct Case {
        const char* name;
        std::string input;
        size_t capacity;
        std::string output;
    };
    // The capacity counts a terminating zero, so 4 leaves room for three bytes. "ab中" is 2 + 3 = 5
    // bytes: it needs capacity 6, and with 5 the whole character is dropped instead of being cut
    // after two of its bytes. Unlike Utf8ToAnsi, bytes that are not UTF-8 pass through unchanged.
    const Case cases[] = {
        {"fits", "/tmp/a.db", 10, "/tmp/a.db"},
        {"cut at capacity - 1", "abcdef", 4, "abc"},
        {"no room at all", "abc", 1, ""},
        {"zero capacity", "abc", 0, ""},
        {"character left out whole", "ab中", 5, "ab"},
        {"character just fits", "ab中", 6, "ab中"},
        {"stops at zero byte", std::string("ab\0cd", 5), 10, "ab"},
        {"bytes that are not utf8 are kept", "a\xD6\xD0", 10, "a\xD6\xD0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AnsiToUtf8(c.input, c.capacity), c.output);
    }
}

// Collects pieces until ReadLine returns false. A file that cannot be opened therefore looks the
// same as an empty one: no pieces.
std::vector<std::string> ReadPieces(const std::filesystem::path& path)
{
    BookmarkLineReader reader(path);
    std::vector<std::string> pieces;
    std::string line;
    while (reader.ReadLine(line))
        pieces.push_back(line);
    return pieces;
}

TEST(BookmarkLineReader, SplitsLongLinesLikeFgets)
{
    ScopedBookmarkHome home;
    const auto path = home.home() / "lines.txt";
    // The longest piece, with a line feed included in the count. n-1 characters and the line feed
    // fill one piece exactly; with n characters the line feed no longer fits and arrives alone as
    // the next piece.
    const size_t n = kBookmarkLinePieceLength;
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::string> pieces;
    };
    // A zero byte hides the rest of its line: of "ab\0cd\n" only "ab" arrives, without a line
    // feed, and reading goes on at the next line.
    const Case cases[] = {
        {"short lines", "a\nb\r\n", {"a\n", "b\r\n"}},
        {"last line without line feed", "a\nb", {"a\n", "b"}},
        {"empty file", "", {}},
        {"n-1 characters and line feed", std::string(n - 1, 'x') + "\n", {std::string(n - 1, 'x') + "\n"}},
        {"n characters and line feed", std::string(n, 'x') + "\n", {std::string(n, 'x'), "\n"}},
        {"n+1 characters and line feed", std::string(n + 1, 'x') + "\n", {std::string(n, 'x'), "x\n"}},
        {"zero byte ends the piece", std::string("ab\0cd\nef\n", 9), {"ab", "ef\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(path, c.content);
        EXPECT_EQ(ReadPieces(path), c.pieces);
    }
    EXPECT_TRUE(ReadPieces(home.home() / "missing.txt").empty());
}

TEST(IniText, LooksUpLikeTheWindowsProfileFunctions)
{
    const IniText ini = IniText::Parse(
        "; comment=ignored\n"
        "key=before any section\n"
        "  [ InternetShortcut ]  \r\n"
        "  URL =  http://first/  \r\n"
        "url=http://second/\n"
        "Quoted=\"http://q/\"\n"
        "Single='x'\n"
        "Lonely=\"\n"
        "Number= 42abc\n"
        "Negative=-7\n"
        "Words=yes\n"
        "Empty=\n"
        "no equals sign\n"
        "[internetshortcut]\n"
        "Other=from the second section of that name\n"
        "[Unclosed\n"
        "k=v\n");
    // Section and key are matched in any letter case, blanks around both are dropped, and the
    // first of two equal keys wins.
    EXPECT_EQ(ini.GetString("internetSHORTCUT", "url"), "http://first/");
    EXPECT_EQ(ini.GetString("InternetShortcut", "Quoted"), "http://q/");
    EXPECT_EQ(ini.GetString("InternetShortcut", "Single"), "x");
    // Quotes are removed only as a pair, so a single one stays part of the value.
    EXPECT_EQ(ini.GetString("InternetShortcut", "Lonely"), "\"");
    EXPECT_EQ(ini.GetString("InternetShortcut", "Empty"), "");
    // Sections whose names differ only in case are not merged. The lookup stops at the first one,
    // and keys of the second cannot be reached.
    EXPECT_EQ(ini.GetString("InternetShortcut", "Other"), std::nullopt);
    EXPECT_EQ(ini.GetString("InternetShortcut", "key"), std::nullopt);
    EXPECT_EQ(ini.GetString("Unclosed", "k"), "v");
    EXPECT_EQ(ini.GetString("Missing", "k"), std::nullopt);
    EXPECT_EQ(ini.GetInt("InternetShortcut", "Number", 5), 42);
    EXPECT_EQ(ini.GetInt("InternetShortcut", "Negative", 5), -7);
    // The default stands in for a missing key only. A value that is present but has no leading
    // digits counts as 0.
    EXPECT_EQ(ini.GetInt("InternetShortcut", "Words", 5), 0);
    EXPECT_EQ(ini.GetInt("InternetShortcut", "Absent", 5), 5);
    // The list keeps file order, the spelling of each header and repeated names, although
    // GetString treats the first two as the same section.
    EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"InternetShortcut", "internetshortcut", "Unclosed"}));
}

TEST(IniText, ReadsOnlyTheHeadOfAFile)
{
    ScopedBookmarkHome home;
    const auto path = home.home() / "big.ini";
    // The section and A take the first 8 bytes and B starts at byte 4105, so a limit of 100 ends
    // inside the filler: A is found and B is not. The default limit reaches B.
    WriteFile(path, "[S]\nA=1\n" + std::string(4096, 'x') + "\nB=2\n");
    EXPECT_EQ(IniText::Load(path, 100).GetString("S", "A"), "1");
    EXPECT_EQ(IniText::Load(path, 100).GetString("S", "B"), std::nullopt);
    EXPECT_EQ(IniText::Load(path).GetString("S", "B"), "2");
    EXPECT_TRUE(IniText::Load(home.home()).SectionNames().empty());  // a folder
}

TEST(PrivateFileCopy, CopiesIntoAPrivateFolderAndRemovesItAgain)
{
    ScopedBookmarkHome home;
    const auto source = home.home() / "profile" / "places.sqlite";
    // The explicit length of 10 keeps the zero byte and what follows it, so a copy that treated
    // the content as a C string would show up.
    WriteFile(source, std::string("main\0bytes", 10));
    WriteFile(source.string() + "-wal", "wal");
    const auto before = testing::SnapshotFolder(home.home());

    // Kept outside the block because the folder has to be looked for after the copy object is
    // gone.
    std::filesystem::path copied;
    {
        // Only the -wal companion exists. The missing -shm is skipped without failing the copy.
        const PrivateFileCopy copy = PrivateFileCopy::Make(source, {"-wal", "-shm"});
        ASSERT_FALSE(copy.empty());
        copied = copy.path();
        EXPECT_EQ(copied.filename(), "places.sqlite");
        // The file keeps its name and sits in a folder of its own directly below the temporary
        // folder, so companion files can lie beside it under their usual names.
        EXPECT_EQ(copied.parent_path().parent_path(), home.temporary());
        EXPECT_EQ(ReadFile(copied), std::string("main\0bytes", 10));
        EXPECT_EQ(ReadFile(copied.string() + "-wal"), "wal");
        EXPECT_FALSE(std::filesystem::exists(copied.string() + "-shm"));
        struct stat status {};
        ASSERT_EQ(::stat(copied.parent_path().c_str(), &status), 0);
        // Only the owner may enter the folder. The mask removes the file type bits before the
        // comparison.
        EXPECT_EQ(status.st_mode & 0777, 0700u);
    }
    // The destructor removes the folder itself, not just the files in it.
    EXPECT_FALSE(std::filesystem::exists(copied.parent_path()));
    EXPECT_TRUE(std::filesystem::is_empty(home.temporary()));
    EXPECT_EQ(testing::SnapshotFolder(home.home()), before);
}

TEST(PrivateFileCopy, RefusesWhatIsNotARegularFile)
{
    ScopedBookmarkHome home;
    const auto fifo = home.home() / "Bookmarks";
    // Opening a FIFO for reading normally waits for a writer, so a copy that opened it that way
    // would hang here instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(PrivateFileCopy::Make(fifo).empty());
    EXPECT_TRUE(PrivateFileCopy::Make(home.home()).empty());
    EXPECT_TRUE(PrivateFileCopy::Make(home.home() / "missing").empty());
    EXPECT_TRUE(PrivateFileCopy::Make({}).empty());
    // None of the refused calls may leave its private folder behind.
    EXPECT_TRUE(std::filesystem::is_empty(home.temporary()));
}

TEST(PrivateFileCopy, MovesOwnership)
{
    ScopedBookmarkHome home;
    WriteFile(home.home() / "a", "x");
    PrivateFileCopy first = PrivateFileCopy::Make(home.home() / "a");
    // A copy of the path, since first gives up its own in the move.
    const auto path = first.path();
    PrivateFileCopy second = std::move(first);
    // The source must end up empty; otherwise both objects would own one folder and the first
    // destructor would delete it under the other.
    EXPECT_TRUE(first.empty());  // NOLINT(bugprone-use-after-move): the moved-from state is defined
    EXPECT_EQ(second.path(), path);
    // Assigning over a copy releases what it held at once, so the file is gone before second
    // leaves scope.
    second = PrivateFileCopy();
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace zarvel
