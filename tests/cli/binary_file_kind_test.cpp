// Files that are not text, refused as link lists: the signature table, the text-file reader,
// and zarvel-check's -f and standard input.

#include "sources/binary_file_kind.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sources/text_file_links.h"
#include "support/program_run.h"
#include "support/scoped_temp_dir.h"

namespace zarvel {
namespace {

using namespace std::string_literals;
using testing::ProgramResult;
using testing::RunProgram;
using testing::ScopedTempDir;

const std::string kPng = "\x89PNG\r\n\x1A\n\x00\x00\x00\rIHDR"s;

struct KindCase {
    const char* name;
    std::string head;
    std::optional<std::string> kind;
};

TEST(BinaryFileKind, TellsKnownFormatsAndZeroBytesFromText)
{
    const std::string links = "http://a.example/\nhttp://b.example/ note\n";
    const KindCase cases[] = {
        // Text of every kind the link list reader takes.
        {"links", links, std::nullopt},
        {"empty", "", std::nullopt},
        {"utf-8 with a byte-order mark", "\xEF\xBB\xBFhttp://a/\n", std::nullopt},
        {"gbk", "http://a/\xD6\xD0\xCE\xC4\r\n", std::nullopt},
        {"text that starts like a signature", "PK links\nGIF8 http://a/\n%PD", std::nullopt},
        {"a zero byte past the first block", std::string(kBinaryCheckBytes, 'a') + "\0"s, std::nullopt},
        // Formats by their first bytes, with or without a zero byte after them.
        {"PNG", kPng, "PNG image"},
        {"JPEG", "\xFF\xD8\xFF\xE0 JFIF", "JPEG image"},
        {"GIF 87a", "GIF87a\x01", "GIF image"},
        {"GIF 89a", "GIF89a\x01", "GIF image"},
        {"PDF", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n", "PDF document"},
        {"ZIP or office document", "PK\x03\x04\x14", "ZIP archive or office document"},
        {"empty ZIP", "PK\x05\x06", "ZIP archive"},
        {"old office document", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", "office document"},
        {"gzip", "\x1F\x8B\x08", "gzip archive"},
        {"xz", "\xFD" "7zXZ\x00\x00"s, "xz archive"},
        {"zstd", "\x28\xB5\x2F\xFD", "zstd archive"},
        {"7z", "7z\xBC\xAF\x27\x1C", "7z archive"},
        {"RAR", "Rar!\x1A\x07\x01", "RAR archive"},
        {"ELF", "\x7F" "ELF\x02\x01\x01", "ELF program"},
        {"SQLite", "SQLite format 3\x00\x10\x00"s, "SQLite database"},
        // Wide text: its zero bytes would make it binary data without its byte-order mark.
        {"UTF-16LE", "\xFF\xFEh\x00t\x00t\x00p\x00"s, "UTF-16 text"},
        {"UTF-16BE", "\xFE\xFF\x00h\x00t"s, "UTF-16 text"},
        {"UTF-32LE", "\xFF\xFE\x00\x00h\x00\x00\x00"s, "UTF-32 text"},
        {"UTF-16 without a byte-order mark", "h\x00t\x00t\x00p\x00"s, "binary data"},
        {"a zero byte at the end of the first block", std::string(kBinaryCheckBytes - 1, 'a') + "\0"s, "binary data"},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string_view> kind = BinaryFileKind(c.head);
        EXPECT_EQ(kind ? std::optional<std::string>(*kind) : std::nullopt, c.kind);
    }
}

TEST(BinaryFileKind, TheTextFileReaderRefusesAFileThatIsNotText)
{
    const ScopedTempDir folder;
    std::vector<std::string> links;
    const auto collect = [&](const std::string& link) { links.push_back(link); };

    // A picture with something like a line of text in it gives no link.
    const TextFileRead picture = ReadTextFileLinks(folder.WriteFile("photo.png", kPng + "\nhttp://x/\n"), collect);
    EXPECT_FALSE(picture);
    EXPECT_EQ(picture.outcome, TextFileRead::Outcome::NotText);
    EXPECT_EQ(picture.binaryKind, "PNG image");

    // Text with zero bytes only past the first block keeps its old reading: a zero byte ends
    // its line.
    const std::string late = std::string(kBinaryCheckBytes, '\n') + "http://a/\0junk\nhttp://b/\n"s;
    EXPECT_TRUE(ReadTextFileLinks(folder.WriteFile("late.txt", late), collect));
    EXPECT_EQ(links, (std::vector<std::string>{"http://a/", "http://b/"}));

    EXPECT_EQ(ReadTextFileLinks(folder.Path() / "missing.txt", collect).outcome, TextFileRead::Outcome::Unreadable);
}

TEST(BinaryFileKind, ZarvelCheckRefusesALinkListThatIsNotText)
{
    const ScopedTempDir folder;
    const std::string picture = folder.WriteFile("photo.png", kPng + std::string(2000, 'x')).string();
    const std::string text = folder.WriteFile("links.txt", "not-a-link\n").string();

    const ProgramResult file = RunProgram({ZARVEL_CHECK_PROGRAM, "-f", text, "-f", picture});
    EXPECT_EQ(file.exitStatus, 2);
    EXPECT_EQ(file.errors, "zarvel-check: " + picture + ": not a text file 不是文本文件 (PNG image)\n");
    EXPECT_EQ(file.output, "");

    const ProgramResult input = RunProgram({"/bin/sh", "-c", "exec \"$0\" - < \"$1\"", ZARVEL_CHECK_PROGRAM, picture});
    EXPECT_EQ(input.exitStatus, 2);
    EXPECT_EQ(input.errors, "zarvel-check: standard input: not a text file 不是文本文件 (PNG image)\n");
}

}  // namespace
}  // namespace zarvel
