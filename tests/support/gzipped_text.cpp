/*
 * Compresses a whole text in one zlib call and reports zlib errors as test failures.
 */
#include "support/gzipped_text.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace zarvel::testing {

std::string Gzipped(const std::string& text, int level)
{
    z_stream stream{};
    // 31 is 15 + 16: the largest window, 32 KiB, plus zlib's switch for a gzip header and trailer.
    EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&stream, static_cast<uLong>(text.size())) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

}  // namespace zarvel::testing
