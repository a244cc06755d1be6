#pragma once
// The character set an HTML document declares, and the document decoded by it, so that links
// of a page written in Latin-1, Windows-1252, Shift_JIS, GBK, ... keep their letters.

#include <cstddef>
#include <string>
#include <string_view>

namespace zarvel {

// Meta tags further into a document than this are not looked at, as browsers stop early too.
inline constexpr std::size_t kCharsetScanBytes = 4096;

// The label the document declares, in lower case: a UTF-8 byte-order mark, else the charset
// parameter of the Content-Type header (empty for a file), else the first
// <meta ... charset=...> in the document's first kCharsetScanBytes. Empty when none does.
[[nodiscard]] std::string DeclaredCharset(std::string_view contentType, std::string_view document);

// Decodes the document in place to UTF-8 by the charset it declares. A document that declares
// none, declares UTF-8, or names a charset this system does not know stays as it is; its links
// are then read as before (UTF-8, else GB18030).
void DecodeDeclaredCharset(std::string& document, std::string_view contentType);

}  // namespace zarvel
