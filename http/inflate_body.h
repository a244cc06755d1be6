#pragma once
// Undoes the gzip or deflate content coding of an HTTP body.

#include <cstddef>
#include <cstdint>
#include <string>

#include "net/probe_limits.h"

namespace zarvel {

enum class InflateFormat {
    Zlib,        // zlib-wrapped deflate data only
    GzipOrZlib,  // a gzip or a zlib header, detected from the data
};

// Decodes `length` bytes at `data` into `output` and returns the number of decoded bytes
// (0 when there was nothing to decode or the decoder did not start), or a negative zlib
// result code with `output` empty: -2 stream error, -3 data error (a preset dictionary
// counts as one), -4 memory error. Output that would grow beyond `maxOutputBytes` also ends
// with -4, so a small body that expands without end cannot exhaust memory. A stream that ends
// early yields the bytes decoded so far, without error.
[[nodiscard]] std::int64_t InflateBody(const char* data, std::size_t length, std::string& output,
                                       InflateFormat format,
                                       std::size_t maxOutputBytes = limits::kPageMaxBytes);

// The start of a body that may inflate beyond what is wanted: like InflateBody, but output
// beyond `maxOutputBytes` is dropped instead of failing the whole, so `output` keeps the first
// `maxOutputBytes` decoded bytes. True when there was more than that.
bool InflateBodyStart(const char* data, std::size_t length, std::string& output, InflateFormat format,
                      std::size_t maxOutputBytes);

}  // namespace zarvel
