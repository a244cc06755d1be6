#pragma once
// The documents of the HTML-file and web-page import and the links the table takes from them.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cancel_flag.h"
#include "sources/bookmark_entry.h"
#include "sources/link_extractor.h"
#include "sources/link_reader.h"

namespace zarvel {

enum class ImportMode {
    File = 0,     // the source is the path of a local HTML file
    WebPage = 1,  // the source is the URL of a page to download
};

// A file larger than this is not loaded: the whole document is held in memory.
inline constexpr std::size_t kImportFileMaxBytes = std::size_t{1} << 30;

enum class DocumentLoad { Loaded, CannotOpen, Empty, TooLarge, Cancelled };

// Reads a file up to its first zero byte (a binary file is read no further than that).
// Loaded means the document is not empty; TooLarge that its text runs past `maxBytes`.
// `onOpened`, when given, is called once the file is open and before it is read; returning
// false ends the load as Cancelled. The document is empty unless the result is Loaded.
[[nodiscard]] DocumentLoad ReadDocumentFile(const std::filesystem::path& path, std::string& document,
                                            const CancelFlag* cancel = nullptr,
                                            const std::function<bool()>& onOpened = {},
                                            std::size_t maxBytes = kImportFileMaxBytes);

// Hands over each link of the document that the table would take, href values first, then
// src values, each in document order: resolved against the page URL for a web page (mailto
// links kept), only those that begin with "http", cut at a zero byte, converted to UTF-8 and
// with their control bytes percent-encoded.
[[nodiscard]] LinkScan ForEachImportLink(ImportMode mode, const std::string& source, std::string_view document,
                                         const LinkValueVisitor& visitor);

// The same, with the byte offset in `document` where each link's attribute value starts.
using PlacedLinkVisitor = std::function<bool(std::string_view link, std::size_t offset)>;
[[nodiscard]] LinkScan ForEachPlacedImportLink(ImportMode mode, const std::string& source, std::string_view document,
                                               const PlacedLinkVisitor& visitor);

// The HTML import's reader: links as ForEachImportLink hands them over, resolved against the
// origin's base URL when it has one (a web page), each placed at its attribute value.
class HtmlImportLinkReader final : public LinkReader {
public:
    [[nodiscard]] std::vector<FoundLink> ReadLinks(std::string_view text, const LinkOrigin& origin) const override;
};

// For callers without a window (the command line): the http links of an HTML file as the
// import hands them over (duplicates not yet dropped); nothing when the file could not be
// read or holds no text.
[[nodiscard]] std::optional<std::vector<BookmarkEntry>> ReadLinksFromHtmlFile(const std::filesystem::path& path);

}  // namespace zarvel
