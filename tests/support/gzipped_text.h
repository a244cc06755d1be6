#pragma once
// A text in gzip form, as a server sends a gzip body or a .gz file.

#include <string>

namespace zarvel::testing {

// `level`: zlib's compression level, 1 (fast) to 9 (small).
[[nodiscard]] std::string Gzipped(const std::string& text, int level);

}  // namespace zarvel::testing
