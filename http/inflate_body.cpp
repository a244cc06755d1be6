#include "http/inflate_body.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>

namespace zarvel {

namespace {

constexpr std::size_t kOutputChunkBytes = 65536;
constexpr int kGzipOrZlibWindowBits = 15 + 32;  // 32 KiB window, header detected

// Ends the zlib stream on every way out.
struct InflateStreamEnd {
    void operator()(z_stream* stream) const noexcept { inflateEnd(stream); }
};

std::int64_t InflateUpTo(const char* data, std::size_t length, std::string& output, InflateFormat format,
                         std::size_t maxOutputBytes, bool keepStart);

}  // namespace

std::int64_t InflateBody(const char* data, std::size_t length, std::string& output,
                         InflateFormat format, std::size_t maxOutputBytes)
{
    return InflateUpTo(data, length, output, format, maxOutputBytes, false);
}

bool InflateBodyStart(const char* data, std::size_t length, std::string& output, InflateFormat format,
                      std::size_t maxOutputBytes)
{
    return InflateUpTo(data, length, output, format, maxOutputBytes, true) == Z_MEM_ERROR;
}

namespace {

// Beyond `maxOutputBytes` the output is dropped with Z_MEM_ERROR, or, with `keepStart`, cut
// to that size (Z_MEM_ERROR too, the output kept).
std::int64_t InflateUpTo(const char* data, std::size_t length, std::string& output, InflateFormat format,
                         std::size_t maxOutputBytes, bool keepStart)
{
    output.clear();
    if (data == nullptr || length == 0)
        return 0;

    z_stream stream{};
    const int started = format == InflateFormat::GzipOrZlib
        ? inflateInit2(&stream, kGzipOrZlibWindowBits)
        : inflateInit(&stream);
    if (started != Z_OK)
        return 0;
    const std::unique_ptr<z_stream, InflateStreamEnd> ending(&stream);

    // zlib counts its input in 32-bit units, so a larger body is handed over in parts.
    const auto* next = reinterpret_cast<const Bytef*>(data);
    std::size_t remaining = length;
    const auto topUpInput = [&] {
        if (stream.avail_in != 0 || remaining == 0)
            return;
        const std::size_t part = std::min<std::size_t>(remaining, UINT_MAX);
        stream.next_in = const_cast<Bytef*>(next);
        stream.avail_in = static_cast<uInt>(part);
        next += part;
        remaining -= part;
    };

    std::array<Bytef, kOutputChunkBytes> chunk{};
    std::int64_t total = 0;
    for (;;) {
        topUpInput();
        stream.next_out = chunk.data();
        stream.avail_out = static_cast<uInt>(chunk.size());
        const int result = inflate(&stream, Z_NO_FLUSH);
        switch (result) {
        case Z_STREAM_ERROR:
        case Z_DATA_ERROR:
        case Z_MEM_ERROR:
            output.clear();
            return result;
        case Z_NEED_DICT:
            output.clear();
            return Z_DATA_ERROR;
        default:
            break;
        }
        const std::size_t produced = chunk.size() - stream.avail_out;
        if (produced > maxOutputBytes - output.size()) {
            if (keepStart) {
                output.append(reinterpret_cast<const char*>(chunk.data()), maxOutputBytes - output.size());
                return Z_MEM_ERROR;
            }
            output.clear();
            output.shrink_to_fit();
            return Z_MEM_ERROR;
        }
        output.append(reinterpret_cast<const char*>(chunk.data()), produced);
        total += static_cast<std::int64_t>(produced);
        // A chunk left partly empty means zlib has nothing more to give: the stream ended,
        // or its input ran out (a truncated body keeps what was decoded).
        const bool inputLeft = stream.avail_in != 0 || remaining != 0;
        if (result == Z_STREAM_END || (stream.avail_out != 0 && !inputLeft))
            return total;
        if (result == Z_BUF_ERROR && produced == 0)
            return total;
    }
}

}  // namespace

}  // namespace zarvel
