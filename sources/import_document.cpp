/*
 * Loads an HTML document up to a size limit and turns its link attributes into addresses the table
 * can take. ForEachPlacedImportLink does the filtering and conversion; ForEachImportLink drops its
 * offsets, while HtmlImportLinkReader turns them into lines and columns. ReadLinksFromHtmlFile
 * joins the steps: load, decode the charset, then read the text either as a bookmark file or as a
 * plain page.
 */
#include "sources/import_document.h"

#include <algorithm>
#include <fstream>

#include "net/server_text.h"
#include "net/url_text.h"
#include "platform/document_charset.h"
#include "platform/text.h"
#include "sources/link_file_kinds.h"
#include "sources/netscape_bookmarks.h"

namespace zarvel {

namespace {

constexpr std::size_t kFileReadChunkBytes = 1 << 20;

DocumentLoad ReadDocumentFileUpTo(const std::filesystem::path& path, std::string& document, const CancelFlag* cancel,
                                  const std::function<bool()>& onOpened, std::size_t maxBytes)
{
    document.clear();
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return DocumentLoad::CannotOpen;
    if (onOpened && !onOpened())
        return DocumentLoad::Cancelled;
    // One allocation of the file's size: growing a large document step by step would copy it
    // and touch its memory twice.
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    file.seekg(0, std::ios::beg);
    // tellg gives -1 on failure, so only a positive size is used; the limit keeps a huge file from
    // reserving more than could be kept.
    if (size > 0)
        document.reserve(std::min(static_cast<std::size_t>(size), maxBytes) + 1);
    while (file) {
        if (IsCancelled(cancel)) {
            document.clear();
            return DocumentLoad::Cancelled;
        }
        const std::size_t before = document.size();
        // With a limit of 10, a file of 10 bytes is read whole without meeting its end, so the
        // loop comes back here; get then fails and the document is kept. An eleventh byte other
        // than zero makes it TooLarge.
        if (before == maxBytes) {
            // The file goes on past the cap unless it ends or holds a zero byte right here.
            char next = '\0';
            if (file.get(next) && next != '\0') {
                document.clear();
                document.shrink_to_fit();
                return DocumentLoad::TooLarge;
            }
            break;
        }
        const std::size_t wanted = std::min(kFileReadChunkBytes, maxBytes - before);
        document.resize(before + wanted);
        file.read(document.data() + before, static_cast<std::streamsize>(wanted));
        // The resize before the read filled the new part with zeros; a short read must lose that
        // unread tail before the search for a zero byte.
        document.resize(before + static_cast<std::size_t>(file.gcount()));
        // The document ends at its first zero byte; nothing behind it is read.
        const std::size_t zero = document.find('\0', before);
        if (zero != std::string::npos) {
            document.resize(zero);
            break;
        }
    }
    // Reaching the end of the file sets eofbit and failbit as well, so only badbit tells of a real
    // read error.
    if (file.bad()) {
        document.clear();
        return DocumentLoad::CannotOpen;
    }
    return document.empty() ? DocumentLoad::Empty : DocumentLoad::Loaded;
}

}  // namespace

DocumentLoad ReadDocumentFile(const std::filesystem::path& path, std::string& document, const CancelFlag* cancel,
                              const std::function<bool()>& onOpened, std::size_t maxBytes)
{
    try {
        return ReadDocumentFileUpTo(path, document, cancel, onOpened, maxBytes);
    } catch (const std::bad_alloc&) {
        document.clear();
        // clear alone may keep the capacity, just when memory has run out.
        document.shrink_to_fit();
        return DocumentLoad::TooLarge;
    }
}

LinkScan ForEachPlacedImportLink(ImportMode mode, const std::string& source, std::string_view document,
                                 const PlacedLinkVisitor& visitor)
{
    // The value must point into the document, since its offset is the distance between the two
    // data pointers; the link is therefore changed in a copy.
    std::string link;
    return ForEachLinkValue(document, [&](std::string_view value) {
        link.assign(value);
        if (mode == ImportMode::WebPage)
            MakeAbsoluteUrl(&source, link, KeepMailto::Yes);
        // Tested after resolving, so a relative link such as "a.html" can pass for a web page but
        // is skipped for a file.
        if (!StartsWithIgnoreAsciiCase(link, "http"))
            return true;
        // A document's links come from a server (a saved page, too): no control byte of its
        // may reach the table.
        const auto offset = static_cast<std::size_t>(value.data() - document.data());
        return visitor(EscapeControlBytesInUrl(LinkTextToUtf8(link)), offset);
    });
}

LinkScan ForEachImportLink(ImportMode mode, const std::string& source, std::string_view document,
                           const LinkValueVisitor& visitor)
{
    return ForEachPlacedImportLink(mode, source, document,
                                   [&](std::string_view link, std::size_t) { return visitor(link); });
}

std::vector<FoundLink> HtmlImportLinkReader::ReadLinks(std::string_view text, const LinkOrigin& origin) const
{
    const ImportMode mode = origin.baseUrl.empty() ? ImportMode::File : ImportMode::WebPage;
    const std::string& source = origin.baseUrl.empty() ? origin.location : origin.baseUrl;
    std::vector<FoundLink> links;
    // With hrefs at 10 and 90 and a src at 40, the pairs (10,0), (90,1), (40,2) sort to (10,0),
    // (40,2), (90,1). The index leads each place back to its link, so the links themselves keep
    // their order.
    std::vector<std::pair<std::size_t, std::size_t>> offsets;  // offset, index in links
    (void)ForEachPlacedImportLink(mode, source, text, [&](std::string_view link, std::size_t offset) {
        offsets.emplace_back(offset, links.size());
        links.push_back({std::string(link), origin.location, 0, 0, {}});
        return true;
    });
    // Hrefs come before srcs: the places are found in the text's order, in one pass.
    std::sort(offsets.begin(), offsets.end());
    TextPlaceFinder finder(text);
    for (const auto& [offset, index] : offsets) {
        const TextPlace place = finder.At(offset);
        links[index].line = place.line;
        links[index].column = place.column;
    }
    return links;
}

std::optional<std::vector<BookmarkEntry>> ReadLinksFromHtmlFile(const std::filesystem::path& path)
{
    std::string document;
    if (ReadDocumentFile(path, document) != DocumentLoad::Loaded)
        return std::nullopt;
    // Decoding comes first because the kind test and both ways of reading work on the decoded
    // text.
    DecodeDeclaredCharset(document, {});
    if (LinkFileKindOfHtml(document) == LinkFileKind::BookmarkFile)
        return ReadNetscapeBookmarks(document);
    std::vector<BookmarkEntry> entries;
    (void)ForEachImportLink(ImportMode::File, path.string(), document, [&](std::string_view url) {
        entries.push_back(BookmarkEntry{.title = {}, .url = std::string(url), .source = {}, .folder = {}});
        return true;
    });
    return entries;
}

}  // namespace zarvel
