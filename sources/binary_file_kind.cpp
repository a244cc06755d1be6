#include "sources/binary_file_kind.h"

#include <array>

namespace zarvel {

namespace {

using namespace std::string_view_literals;

struct Signature {
    std::string_view start;
    std::string_view kind;
};

// Formats whose first bytes may hold no zero byte (or that are often tiny), so that the zero
// byte rule alone could miss them. Byte-order marks of wide text come first: the zero bytes
// of such text would otherwise make it "binary data".
constexpr std::array kSignatures = {
    Signature{"\xFF\xFE\x00\x00"sv, "UTF-32 text"},
    Signature{"\x00\x00\xFE\xFF"sv, "UTF-32 text"},
    Signature{"\xFF\xFE"sv, "UTF-16 text"},
    Signature{"\xFE\xFF"sv, "UTF-16 text"},
    Signature{"%PDF-"sv, "PDF document"},
    Signature{"PK\x03\x04"sv, "ZIP archive or office document"},
    Signature{"PK\x05\x06"sv, "ZIP archive"},
    Signature{"PK\x07\x08"sv, "ZIP archive"},
    Signature{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv, "office document"},
    Signature{"\x1F\x8B"sv, "gzip archive"},
    Signature{"\xFD" "7zXZ\x00"sv, "xz archive"},
    Signature{"\x28\xB5\x2F\xFD"sv, "zstd archive"},
    Signature{"7z\xBC\xAF\x27\x1C"sv, "7z archive"},
    Signature{"Rar!\x1A\x07"sv, "RAR archive"},
    Signature{"\x89PNG\r\n\x1A\n"sv, "PNG image"},
    Signature{"\xFF\xD8\xFF"sv, "JPEG image"},
    Signature{"GIF87a"sv, "GIF image"},
    Signature{"GIF89a"sv, "GIF image"},
    Signature{"\x7F" "ELF"sv, "ELF program"},
    Signature{"SQLite format 3\x00"sv, "SQLite database"},
};

}  // namespace

std::optional<std::string_view> BinaryFileKind(std::string_view head)
{
    head = head.substr(0, kBinaryCheckBytes);
    for (const Signature& signature : kSignatures)
        if (head.starts_with(signature.start))
            return signature.kind;
    // Text never holds a zero byte; nearly every binary format does within its first block.
    if (head.find('\0') != std::string_view::npos)
        return "binary data"sv;
    return std::nullopt;
}

}  // namespace zarvel
