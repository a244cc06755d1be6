/*
 * Checks the INI text that stores a results table, and how it is saved to disk and loaded back.
 * The layout and the reading rules are tested on strings through BuildSessionText and
 * ParseSessionText; SaveSession and LoadSession then run on real files in a temporary folder,
 * including a write that fails partway. Tables are built from literal rows with Row and Fill, and
 * read back with Rows to compare whole contents. The last tests cover the choice of the session
 * path, the file helpers and the reading of integers.
 */
#include "store/session_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "store/ini_file.h"
#include "support/file_size_limit.h"
#include "support/scoped_temp_dir.h"

namespace zarvel {
namespace {

using testing::ReadWholeFile;
using testing::ScopedTempDir;

RowCells Row(std::string id, std::string url, std::string host = "", std::string code = "", std::string status = "",
             std::string redirection = "", std::string title = "", std::string referer = "")
{
    // The braces fill RowCells by position, so the parameters must stay in column order. The URL
    // is element 1, which the truncation test relies on.
    return RowCells{std::move(id),     std::move(url),         std::move(host),  std::move(code),
                    std::move(status), std::move(redirection), std::move(title), std::move(referer)};
}

void Fill(ResultsTable& table, const std::vector<RowCells>& rows)
{
    for (const RowCells& row : rows)
        table.AppendRow(row);
}

std::vector<RowCells> Rows(const ResultsTable& table)
{
    std::vector<RowCells> rows;
    for (int r = 0; r < table.RowCount(); ++r)
        rows.push_back(table.RowText(r));
    return rows;
}

TEST(SessionFileTest, WritesTheExactLayout)
{
    ResultsTable table;
    // The ids "7" and "x" do not reach the file: sections are numbered by row position. The host
    // cell is written under Domain and the last cell under Browser, and empty cells still get
    // their line.
    Fill(table, {Row("7", "http://a.example/", "正常", "301", "Moved Permanently", "http://b.example/", "Title A", "Chrome"),
                 Row("x", "http://c.example/")});
    EXPECT_EQ(BuildSessionText(table),
              "[RESULT]\r\nCOUNT=2\r\n"
              "[1]\r\nURL=\"http://a.example/\"\r\nDomain=\"正常\"\r\nCode=\"301\"\r\nStatus=\"Moved Permanently\"\r\n"
              "Redirect=\"http://b.example/\"\r\nTitle=\"Title A\"\r\nBrowser=\"Chrome\"\r\n"
              "[2]\r\nURL=\"http://c.example/\"\r\nDomain=\"\"\r\nCode=\"\"\r\nStatus=\"\"\r\nRedirect=\"\"\r\n"
              "Title=\"\"\r\nBrowser=\"\"\r\n");

    ResultsTable empty;
    EXPECT_EQ(BuildSessionText(empty), "[RESULT]\r\nCOUNT=0\r\n");
}

TEST(SessionFileTest, RoundTripKeepsEveryCellAndRenumbersIds)
{
    ScopedTempDir folder;
    const auto path = folder.Path() / "QANT.ini";
    const std::string longCell(10000, 'L');
    ResultsTable table;
    // Inner quotes, a cell that is a lone quote, outer blanks and a very long URL must return
    // unchanged. The ids 5, 9 and 2 come back as 1, 2 and 3, with the row order kept.
    Fill(table, {Row("5", "http://a.example/?q=\"x\"", "\"quoted\"", "\"", " blanks ", "", "标题 \"t\"", "firefox"),
                 Row("9", "http://b.example/" + longCell, "异常", "-1", "连接失败"),
                 Row("2", "http://c.example/", "", "", "", "", "two\r\nlines\nand\rmore", "")});
    ASSERT_TRUE(SaveSession(table, path));

    ResultsTable loaded;
    ASSERT_TRUE(LoadSession(loaded, path));
    const std::vector<RowCells> expected{
        Row("1", "http://a.example/?q=\"x\"", "\"quoted\"", "\"", " blanks ", "", "标题 \"t\"", "firefox"),
        Row("2", "http://b.example/" + longCell, "异常", "-1", "连接失败"),
        // A line break cannot stand in a line of the file: it comes back as a space.
        Row("3", "http://c.example/", "", "", "", "", "two lines and more", ""),
    };
    EXPECT_EQ(Rows(loaded), expected);
}

// One input text with its outcome. std::nullopt means there is nothing to load, while an empty
// vector means COUNT was positive but no row could be restored; LoadSession keeps the table in the
// first case and empties it in the second.
struct ReadCase {
    const char* name;
    std::string text;
    std::optional<std::vector<RowCells>> expected;
};

TEST(SessionFileTest, ReadingRules)
{
    // These values are GBK bytes that are not valid UTF-8, and the expected row holds them as
    // UTF-8. A \x escape swallows all hex digits after it, so none may follow one directly.
    const std::string gbkFile = "[RESULT]\r\nCOUNT=1\r\n[1]\r\nURL=\"http://\xC0\xFD\xD7\xD3.cn/\"\r\nDomain=\"\xD5\xFD\xB3\xA3\"\r\n"
                                "Status=\"\xC1\xAC\xBD\xD3\xCA\xA7\xB0\xDC\"\r\nTitle=\"\xB1\xEA\xCC\xE2\"\r\n";
    // COUNT is an upper bound on section numbers: with COUNT=2, section [3] is dropped, and with
    // COUNT=3 and no [2], rows 1 and 3 keep their numbers. Rows come out in number order whatever
    // the file order. With COUNT=2147483647 and one section, trying each number in turn would take
    // two billion steps. Code=""" loses its outer pair of quotes and leaves a single one.
    const std::vector<ReadCase> cases{
        {"empty file", "", std::nullopt},
        {"no count", "[RESULT]\r\n[1]\r\nURL=\"http://a/\"\r\n", std::nullopt},
        {"count not a number", "[RESULT]\r\nCOUNT=many\r\n[1]\r\nURL=\"http://a/\"\r\n", std::nullopt},
        {"count zero", "[RESULT]\r\nCOUNT=0\r\n[1]\r\nURL=\"http://a/\"\r\n", std::nullopt},
        {"count negative", "[RESULT]\r\nCOUNT=-3\r\n[1]\r\nURL=\"http://a/\"\r\n", std::nullopt},
        {"gaps keep their section numbers",
         "[RESULT]\r\nCOUNT=3\r\n[1]\r\nURL=\"http://a/\"\r\n[3]\r\nURL=\"http://c/\"\r\n",
         std::vector<RowCells>{Row("1", "http://a/"), Row("3", "http://c/")}},
        {"sections beyond COUNT and out of order",
         "[RESULT]\r\nCOUNT=2\r\n[3]\r\nURL=\"http://c/\"\r\n[2]\r\nURL=\"http://b/\"\r\n[1]\r\nURL=\"http://a/\"\r\n",
         std::vector<RowCells>{Row("1", "http://a/"), Row("2", "http://b/")}},
        {"count larger than the sections present", "[RESULT]\r\nCOUNT=2147483647\r\n[2]\r\nURL=\"http://b/\"\r\n",
         std::vector<RowCells>{Row("2", "http://b/")}},
        {"count beyond int", "[RESULT]\r\nCOUNT=99999999999\r\n[1]\r\nURL=\"http://a/\"\r\n",
         std::vector<RowCells>{Row("1", "http://a/")}},
        {"first of duplicate sections and keys counts",
         "[RESULT]\r\nCOUNT=1\r\n[1]\r\nURL=\"http://first/\"\r\nURL=\"http://second/\"\r\n[1]\r\nURL=\"http://third/\"\r\n"
         "Domain=\"x\"\r\n",
         std::vector<RowCells>{Row("1", "http://first/")}},
        {"sections without a URL are skipped",
         "[RESULT]\r\nCOUNT=3\r\n[1]\r\nDomain=\"x\"\r\n[2]\r\nURL=\"\"\r\n[3]\r\nURL=\"http://c/\"\r\n",
         std::vector<RowCells>{Row("3", "http://c/")}},
        {"names in any case, blanks, LF line ends, values without quotes",
         "; written by hand\n[ result ]\ncount = 1\n[1]\n  url = http://a/  \nDOMAIN=\"正常\"\ncode=200\n",
         std::vector<RowCells>{Row("1", "http://a/", "正常", "200")}},
        {"only one pair of quotes is removed; a lone quote stays",
         "[RESULT]\r\nCOUNT=1\r\n[1]\r\nURL=\"\"http://a/\"\"\r\nDomain=\"\r\nCode=\"\"\"\r\n",
         std::vector<RowCells>{Row("1", "\"http://a/\"", "\"", "\"")}},
        {"not a row number", "[RESULT]\r\nCOUNT=9\r\n[01]\r\nURL=\"http://a/\"\r\n[+2]\r\nURL=\"http://b/\"\r\n",
         std::vector<RowCells>{}},
        {"written on a Chinese Windows system (GBK)", gbkFile,
         std::vector<RowCells>{Row("1", "http://例子.cn/", "正常", "", "连接失败", "", "标题")}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseSessionText(c.text), c.expected);
    }
}

TEST(SessionFileTest, TruncatedAndBinaryFilesNeverFail)
{
    ResultsTable table;
    Fill(table, {Row("1", "http://a/", "正常", "200", "OK"), Row("2", "http://b/"), Row("3", "http://c/", "异常")});
    const std::string whole = BuildSessionText(table);
    for (size_t length = 0; length <= whole.size(); ++length) {
        const auto rows = ParseSessionText(whole.substr(0, length));
        if (rows) {
            // A shortened text may lose rows but must not yield more than the three saved, and a
            // section whose URL was cut away must be skipped, not returned with an empty URL.
            ASSERT_LE(rows->size(), 3u) << length;
            for (const RowCells& row : *rows)
                ASSERT_FALSE(row[1].empty()) << length;
        }
    }
    std::mt19937 random(7);
    for (int i = 0; i < 200; ++i) {
        std::string bytes(static_cast<size_t>(random() % 400), '\0');
        for (char& c : bytes)
            c = static_cast<char>(random() % 256);
        // Even rounds get a usable header, so the noise is read as a URL value; bare random bytes
        // would hardly get past the COUNT check. The result is ignored, as the test only asks that
        // parsing ends without a crash or an exception.
        if (i % 2 == 0)
            bytes = "[RESULT]\r\nCOUNT=5\r\n[1]\r\nURL=" + bytes;
        (void)ParseSessionText(bytes);
    }
}

TEST(SessionFileTest, LoadingLeavesTheTableAloneWhenThereIsNothingToLoad)
{
    ScopedTempDir folder;
    ResultsTable table;
    Fill(table, {Row("1", "http://keep/")});
    EXPECT_FALSE(LoadSession(table, folder.Path() / "missing.ini"));
    EXPECT_FALSE(LoadSession(table, folder.Path()));
    EXPECT_FALSE(LoadSession(table, folder.WriteFile("zero.ini", "[RESULT]\r\nCOUNT=0\r\n")));
    EXPECT_EQ(Rows(table), std::vector<RowCells>{Row("1", "http://keep/")});

    // A positive COUNT empties the table even when no row can be restored.
    EXPECT_TRUE(LoadSession(table, folder.WriteFile("none.ini", "[RESULT]\r\nCOUNT=2\r\n")));
    EXPECT_EQ(table.RowCount(), 0);
}

using testing::FileSizeLimit;

TEST(SessionFileTest, AFailedSaveKeepsThePreviousSession)
{
    ScopedTempDir folder;
    const auto path = folder.Path() / "QANT.ini";
    ResultsTable old;
    Fill(old, {Row("1", "http://old.example/", "正常", "200", "OK")});
    ASSERT_TRUE(SaveSession(old, path));
    const std::string before = ReadWholeFile(path);

    ResultsTable bigger;
    // These 500 rows need about 50 kB, while the limit below is the old file's size plus 100
    // bytes, so the new text cannot be written in full.
    for (int i = 0; i < 500; ++i)
        bigger.AppendRow(Row("", "http://new.example/" + std::to_string(i)));
    {
        // The braces end the life of the limit before the later checks. Active is asserted because
        // without a limit in force the save would not fail.
        FileSizeLimit limit(before.size() + 100);
        ASSERT_TRUE(limit.Active());
        EXPECT_FALSE(SaveSession(bigger, path));
    }
    // SaveSession must not overwrite the real file before the new text is completely written, or
    // the old session would be lost here.
    EXPECT_EQ(ReadWholeFile(path), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1)
        << "the half-written file must be removed";

    // A folder that cannot be made (its parent is a file) fails the same quiet way.
    const auto file = folder.WriteFile("plain", "x");
    EXPECT_FALSE(SaveSession(bigger, file / "sub" / "QANT.ini"));
}

TEST(SessionFileTest, SavingCreatesAMissingDataFolder)
{
    ScopedTempDir folder;
    const auto path = folder.Path() / "share" / "zarvel" / "QANT.ini";
    ResultsTable table;
    Fill(table, {Row("1", "http://a/")});
    ASSERT_TRUE(SaveSession(table, path));
    ResultsTable loaded;
    ASSERT_TRUE(LoadSession(loaded, path));
    EXPECT_EQ(loaded.RowCount(), 1);
}

TEST(SessionFileTest, SessionPathAndFileHelpers)
{
    // A writable program folder is used first. Otherwise the file goes under the third argument if
    // that is an absolute path, and a relative or null one falls back to .local/share under the
    // home folder.
    EXPECT_EQ(ChooseSessionPath("/opt/zarvel", true, "/xdg", "/home/u"), "/opt/zarvel/QANT.ini");
    EXPECT_EQ(ChooseSessionPath("/usr/bin", false, "/xdg", "/home/u"), "/xdg/zarvel/QANT.ini");
    EXPECT_EQ(ChooseSessionPath("/usr/bin", false, "relative", "/home/u"), "/home/u/.local/share/zarvel/QANT.ini");
    EXPECT_EQ(ChooseSessionPath("/usr/bin", false, nullptr, "/home/u"), "/home/u/.local/share/zarvel/QANT.ini");
    // An installed program run by root: its folder is writable, but no place for a user's table.
    for (const char* system : {"/usr/bin", "/usr/local/bin", "/bin", "/sbin"})
        EXPECT_EQ(ChooseSessionPath(system, true, nullptr, "/root"), "/root/.local/share/zarvel/QANT.ini") << system;
    // The system folder check must go by whole path parts: "/usrlocal" starts with the text "/usr"
    // but does not lie inside that folder.
    EXPECT_EQ(ChooseSessionPath("/usrlocal/zarvel", true, nullptr, "/root"), "/usrlocal/zarvel/QANT.ini");

    std::string directory;
    ASSERT_TRUE(GetModuleDirectory(directory));
    EXPECT_EQ(directory, std::filesystem::read_symlink("/proc/self/exe").parent_path().string());
    EXPECT_NE(directory.back(), '/');

    ScopedTempDir folder;
    const std::string file = folder.WriteFile("f.ini", "x").string();
    const std::string dir = folder.Path().string();
    EXPECT_TRUE(FileExists(file));
    // The operating system refuses a path with a slash after a regular file, so FileExists must
    // deal with the slash itself to answer true here.
    EXPECT_TRUE(FileExists(file + "/"));
    EXPECT_FALSE(FileExists(dir));
    EXPECT_FALSE(FileExists(dir + "/"));
    EXPECT_FALSE(FileExists(dir + "/missing"));
    EXPECT_FALSE(FileExists(std::nullopt));
    EXPECT_FALSE(FileExists(""));
}

TEST(IniFileTest, IntValuesAreReadTheProfileWay)
{
    // Leading blanks and a sign are accepted and reading stops at the first non-digit, so " +7x"
    // is 7; values outside int are clamped to the nearest end. The minimum is written as a
    // subtraction because 2147483648 does not fit an int.
    for (const auto& [text, value] : std::vector<std::pair<std::string, int>>{
             {"42", 42}, {" +7x", 7}, {"-12", -12}, {"x", 0}, {"", 0}, {"2147483648", 2147483647}, {"-99999999999", -2147483647 - 1}}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ParseProfileInt(text), value);
    }
    const IniDocument document(std::string("[a]\r\nk=5\r\n"));
    // Section and key names match in any letter case, and the default comes back when either one
    // is absent.
    EXPECT_EQ(document.IntValue("A", "K", -1), 5);
    EXPECT_EQ(document.IntValue("a", "missing", -1), -1);
    EXPECT_EQ(document.IntValue("b", "k", -1), -1);
}

}  // namespace
}  // namespace zarvel
