/*
 * Checks the decoding of compressed HTTP bodies by coding known text with zlib and passing the
 * result to InflateBody. On success the return value is the number of decoded bytes, and on
 * failure it is a negative zlib code with the output left empty. Several tests fill the output
 * with "old" first, to show that earlier content is replaced even when decoding fails. A truncated
 * stream counts as a success with less text, while damaged data and output above the cap are
 * failures.
 */
#include "http/inflate_body.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <stdexcept>
#include <string>

namespace zarvel {
namespace {

// Deflate window bits: 15 zlib-wrapped, 31 gzip, -15 raw deflate without any header.
constexpr int kZlibBits = 15;
// zlib takes 16 added to the window size as a request for a gzip wrapper, hence 15 + 16.
constexpr int kGzipBits = 31;
constexpr int kRawBits = -15;

// Codes the whole text in one call and throws if zlib does not finish the stream.
std::string Compress(const std::string& plain, int windowBits, const std::string& dictionary = {})
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // The dictionary must be set before the first deflate call. A zlib header then records that
    // one is needed.
    if (!dictionary.empty())
        deflateSetDictionary(&stream, reinterpret_cast<const Bytef*>(dictionary.data()),
                             static_cast<uInt>(dictionary.size()));
    // deflateBound is asked after the setup, so its size covers the chosen wrapper and a single
    // Z_FINISH call can complete.
    std::string out(deflateBound(&stream, static_cast<uLong>(plain.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    stream.avail_in = static_cast<uInt>(plain.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    // Checked only after deflateEnd, so that throwing does not leak the stream's memory.
    if (result != Z_STREAM_END)
        throw std::runtime_error("deflate");
    return out;
}

// Text that compresses only a little, so that it spans several 64 KiB output chunks.
std::string PageText(size_t size)
{
    // The fixed seed gives the same text on every run. Random letters carry about 4.7 of 8 bits,
    // so the coded form stays above half the size.
    std::mt19937 random(7);
    std::string text;
    text.reserve(size);
    while (text.size() < size)
        text.push_back(static_cast<char>('a' + random() % 26));
    return text;
}

using namespace std::string_literals;

// A page with a zero byte inside, which must come back like every other byte.
const std::string kPage = "<html><body><a href=\"http://example.com/\">\xE4\xB8\xAD</a>\0tail</body></html>"s;

TEST(InflateBody, DecodesWhatEachFormatAccepts)
{
    struct Case {
        const char* name;
        int windowBits;
        InflateFormat format;
        bool decodes;
    };
    const Case cases[] = {
        {"gzip with detection", kGzipBits, InflateFormat::GzipOrZlib, true},
        {"zlib with detection", kZlibBits, InflateFormat::GzipOrZlib, true},
        {"zlib alone", kZlibBits, InflateFormat::Zlib, true},
        {"gzip where zlib is expected", kGzipBits, InflateFormat::Zlib, false},
        {"raw deflate with detection", kRawBits, InflateFormat::GzipOrZlib, false},
        {"raw deflate where zlib is expected", kRawBits, InflateFormat::Zlib, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string coded = Compress(kPage, c.windowBits);
        std::string output = "old";
        const std::int64_t result = InflateBody(coded.data(), coded.size(), output, c.format);
        if (c.decodes) {
            EXPECT_EQ(result, static_cast<std::int64_t>(kPage.size()));
            EXPECT_EQ(output, kPage);
        } else {
            // Raw deflate has no header to recognise, so it is refused in both formats rather than
            // guessed at.
            EXPECT_EQ(result, Z_DATA_ERROR);
            EXPECT_TRUE(output.empty());
        }
    }
}

TEST(InflateBody, RefusesDataThatIsNotCoded)
{
    const std::string plain = "<html>plain text sent with a gzip label</html>";
    const std::string corrupt = [] {
        std::string coded = Compress(PageText(4096), kGzipBits);
        // Starting at byte 20 leaves the 10-byte gzip header intact, so the format is accepted and
        // the error comes from the data behind it.
        for (size_t i = 20; i < coded.size(); i += 7)
            coded[i] = static_cast<char>(coded[i] ^ 0x5A);
        return coded;
    }();
    struct Case {
        const char* name;
        std::string data;
        InflateFormat format;
    };
    // In the last case the stream itself is well formed, but the decoder has no dictionary to give
    // it, which must also end as Z_DATA_ERROR.
    const Case cases[] = {
        {"plain html as gzip", plain, InflateFormat::GzipOrZlib},
        {"plain html as deflate", plain, InflateFormat::Zlib},
        {"corrupted gzip", corrupt, InflateFormat::GzipOrZlib},
        {"zlib with a preset dictionary", Compress(kPage, kZlibBits, "dictionary"), InflateFormat::Zlib},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string output = "old";
        EXPECT_EQ(InflateBody(c.data.data(), c.data.size(), output, c.format), Z_DATA_ERROR);
        EXPECT_TRUE(output.empty());
    }
}

TEST(InflateBody, NothingToDecodeGivesZero)
{
    // A null pointer with a length and a valid pointer without one both count as an empty body,
    // not as an error.
    std::string output = "old";
    EXPECT_EQ(InflateBody(nullptr, 10, output, InflateFormat::GzipOrZlib), 0);
    EXPECT_TRUE(output.empty());
    output = "old";
    EXPECT_EQ(InflateBody("x", 0, output, InflateFormat::Zlib), 0);
    EXPECT_TRUE(output.empty());
}

TEST(InflateBody, DecodesBodiesAcrossOutputChunkBoundaries)
{
    // One byte below, exactly at and one above a 64 KiB chunk, then three full chunks, then a size
    // that ends inside a chunk.
    for (const size_t size : {size_t{65535}, size_t{65536}, size_t{65537}, size_t{3 * 65536}, size_t{1000003}}) {
        SCOPED_TRACE(size);
        const std::string page = PageText(size);
        const std::string coded = Compress(page, kGzipBits);
        std::string output;
        EXPECT_EQ(InflateBody(coded.data(), coded.size(), output, InflateFormat::GzipOrZlib),
                  static_cast<std::int64_t>(size));
        EXPECT_EQ(output, page);
    }
}

TEST(InflateBody, TruncatedStreamYieldsTheDecodedBeginning)
{
    const std::string page = PageText(300000);
    const std::string coded = Compress(page, kGzipBits);
    // 11 bytes are the gzip header and one byte more. The gzip trailer takes 8 bytes, so cutting 9
    // also loses the last byte of the deflate data, while cutting 1 only leaves the trailer
    // incomplete.
    for (const size_t kept : {size_t{11}, size_t{200}, coded.size() / 2, coded.size() - 9, coded.size() - 1}) {
        SCOPED_TRACE(kept);
        std::string output = "old";
        const std::int64_t result = InflateBody(coded.data(), kept, output, InflateFormat::GzipOrZlib);
        EXPECT_GE(result, 0);
        EXPECT_EQ(result, static_cast<std::int64_t>(output.size()));
        EXPECT_EQ(output, page.substr(0, output.size()));
        // The two shortest pieces may end before any text can be decoded, so output is demanded
        // only of the longer ones.
        if (kept > coded.size() / 3) {
            EXPECT_GT(output.size(), 0u);
        }
    }
}

TEST(InflateBody, OutputBeyondTheCapFails)
{
    const std::string zeros(1 << 20, '\0');
    const std::string bomb = Compress(zeros, kGzipBits);
    struct Case {
        size_t cap;
        std::int64_t result;
    };
    // The cap is inclusive: 1048576 zeros pass with a cap of 1048576 and fail with 1048575.
    const Case cases[] = {
        {zeros.size() - 1, Z_MEM_ERROR},
        {zeros.size(), static_cast<std::int64_t>(zeros.size())},
        {zeros.size() + 1, static_cast<std::int64_t>(zeros.size())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cap);
        std::string output;
        EXPECT_EQ(InflateBody(bomb.data(), bomb.size(), output, InflateFormat::GzipOrZlib, c.cap), c.result);
        // Output decoded before the cap was hit is discarded, unlike the beginning of a truncated
        // stream.
        EXPECT_EQ(output.size(), c.result < 0 ? 0u : zeros.size());
    }
}

TEST(InflateBody, BombStopsAtTheDefaultCap)
{
    // One byte over the limit, with no cap passed, so the default must apply.
    const std::string zeros(limits::kPageMaxBytes + 1, '\0');
    const std::string bomb = Compress(zeros, kGzipBits);
    // Shows that the coded body is small, so its own size cannot be what trips the limit.
    ASSERT_LT(bomb.size(), 200'000u);
    std::string output;
    EXPECT_EQ(InflateBody(bomb.data(), bomb.size(), output, InflateFormat::GzipOrZlib), Z_MEM_ERROR);
    EXPECT_TRUE(output.empty());
}

}  // namespace
}  // namespace zarvel
