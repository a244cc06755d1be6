/*
 * Checks that a text file is turned into links, one per line, with the same result however the
 * bytes arrive. Each sample text goes through the one-call split and then through the splitter in
 * random chunks, and both must give the same list. The last test reads real files and checks that
 * unreadable paths are reported without delivering links.
 */
#include "sources/text_file_links.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/scoped_temp_dir.h"

namespace zarvel {
namespace {

using namespace std::string_literals;

constexpr size_t kPiece = TextFileLinkSplitter::kMaxPieceBytes;

std::vector<std::string> SplitInChunks(std::string_view text, std::mt19937& random, size_t largestChunk)
{
    std::vector<std::string> links;
    // The callback receives a view, so the link is copied into a string that can outlive the call.
    TextFileLinkSplitter splitter([&](std::string_view link) { links.emplace_back(link); });
    while (!text.empty()) {
        // The size lies between 1 and largestChunk, capped by what is left: a limit of 3 gives 1,
        // 2 or 3 bytes. It is never zero, so the loop ends.
        const size_t size = std::min<size_t>(text.size(), 1 + random() % largestChunk);
        splitter.Feed(text.substr(0, size));
        text.remove_prefix(size);
    }
    // Delivers a last line that has no line end, such as "d" in the mixed case.
    splitter.Finish();
    return links;
}

struct SplitCase {
    const char* name;
    std::string text;
    std::vector<std::string> links;
};

TEST(TextFileLinks, TakesTheFirstWordOfEachLine)
{
    // Each piece of an overlong line is treated like a line: after kPiece letters, "bc d" yields
    // "bc" and drops "d".
    const SplitCase cases[] = {
        {"LF line ends", "http://a/\nhttp://b/\n", {"http://a/", "http://b/"}},
        {"CR LF line ends", "http://a/\r\nhttp://b/\r\n", {"http://a/", "http://b/"}},
        {"lone CR line ends", "http://a/\rhttp://b/\rhttp://c/", {"http://a/", "http://b/", "http://c/"}},
        {"mixed line ends and no final one", "a\r\n\r\nb\n\nc\r\rd", {"a", "b", "c", "d"}},
        {"blanks around the link and a comment after it", " \t\b http://a/  my site\n", {"http://a/"}},
        {"blank lines", "\n \t\n\r\n", {}},
        {"empty file", "", {}},
        {"a line without a scheme stays as it is", "example.com/x\n", {"example.com/x"}},
        {"duplicates are kept for the table to drop", "http://a/\n http://a/ \nHTTP://A/\n",
         {"http://a/", "http://a/", "HTTP://A/"}},
        {"a zero byte ends the line's text", "http://a/\0junk\nhttp://b/\n"s, {"http://a/", "http://b/"}},
        {"a zero byte before the link blanks the line", "  \0http://a/\nhttp://b/"s, {"http://b/"}},
        {"gbk text becomes utf-8", "http://a/\xD6\xD0\xCE\xC4\r\n", {"http://a/\xE4\xB8\xAD\xE6\x96\x87"}},
        {"utf-8 text stays", "http://a/\xE4\xB8\xAD\n", {"http://a/\xE4\xB8\xAD"}},
        {"a byte-order mark at the start is dropped", "\xEF\xBB\xBFhttp://a/\n\xEF\xBB\xBFx\n",
         {"http://a/", "\xEF\xBB\xBFx"}},
        {"a line of the largest size is one piece", std::string(kPiece, 'a') + "\nb", {std::string(kPiece, 'a'), "b"}},
        {"a longer line is read in pieces", std::string(kPiece, 'a') + "bc d\r\ne",
         {std::string(kPiece, 'a'), "bc", "e"}},
        {"a piece that starts with blanks", std::string(kPiece, 'a') + "  x y\n", {std::string(kPiece, 'a'), "x"}},
        {"three pieces", std::string(2 * kPiece + 5, 'z'),
         {std::string(kPiece, 'z'), std::string(kPiece, 'z'), "zzzzz"}},
    };
    // A fixed seed repeats the same cuts on each run, so a failure can be reproduced.
    std::mt19937 random(1224);
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SplitTextFileLinks(c.text), c.links);
        // Chunks of one byte part CR from LF and cut through the byte-order mark and multibyte
        // characters, so the splitter must carry state between calls.
        for (const size_t largestChunk : {size_t{1}, size_t{3}, size_t{64}, size_t{9000}})
            EXPECT_EQ(SplitInChunks(c.text, random, largestChunk), c.links) << "chunks up to " << largestChunk;
    }
}

TEST(TextFileLinks, ReadsFiles)
{
    const testing::ScopedTempDir folder;
    std::string text;
    std::vector<std::string> expected;
    for (int i = 0; i < 30000; ++i) {
        expected.push_back("http://h/" + std::to_string(i));
        // Alternating line ends over 30000 lines make about 450 KB of text.
        text += expected.back() + (i % 2 ? "\r\n" : "\n");
    }
    std::vector<std::string> links;
    const auto collect = [&](std::string_view link) { links.emplace_back(link); };
    ASSERT_TRUE(ReadTextFileLinks(folder.WriteFile("links.txt", text), collect));
    EXPECT_EQ(links, expected);

    links.clear();
    EXPECT_TRUE(ReadTextFileLinks(folder.WriteFile("empty.txt", ""), collect));
    EXPECT_TRUE(links.empty());
    EXPECT_FALSE(ReadTextFileLinks(folder.Path() / "missing.txt", collect));
    // A folder exists but cannot be read as a file, so it fails like an absent one.
    EXPECT_FALSE(ReadTextFileLinks(folder.Path(), collect));
    EXPECT_TRUE(links.empty());
}

}  // namespace
}  // namespace zarvel
