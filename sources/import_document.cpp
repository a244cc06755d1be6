#include "sources/import_document.h"

#include <fstream>

#include "check/url_text.h"
#include "platform/text.h"

namespace zarvel {

namespace {

constexpr std::size_t kFileReadChunkBytes = 1 << 20;

}  // namespace

DocumentLoad ReadDocumentFile(const std::filesystem::path& path, std::string& document, const CancelFlag* cancel,
                              const std::function<bool()>& onOpened)
{
    document.clear();
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return DocumentLoad::CannotOpen;
    if (onOpened && !onOpened())
        return DocumentLoad::Cancelled;
    std::string chunk(kFileReadChunkBytes, '\0');
    while (file) {
        if (IsCancelled(cancel)) {
            document.clear();
            return DocumentLoad::Cancelled;
        }
        file.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const std::string_view got(chunk.data(), static_cast<std::size_t>(file.gcount()));
        // The document ends at its first zero byte; nothing behind it is read.
        const std::size_t zero = got.find('\0');
        const std::string_view text = got.substr(0, zero);
        if (text.size() > kImportFileMaxBytes - document.size()) {
            document.clear();
            document.shrink_to_fit();
            return DocumentLoad::TooLarge;
        }
        document.append(text);
        if (zero != std::string_view::npos)
            break;
    }
    if (file.bad()) {
        document.clear();
        return DocumentLoad::CannotOpen;
    }
    return document.empty() ? DocumentLoad::Empty : DocumentLoad::Loaded;
}

LinkScan ForEachImportLink(ImportMode mode, const std::string& source, std::string_view document,
                           const LinkValueVisitor& visitor)
{
    std::string link;
    return ForEachLinkValue(document, [&](std::string_view value) {
        link.assign(value);
        if (mode == ImportMode::WebPage)
            MakeAbsoluteUrl(&source, link, KeepMailto::Yes);
        if (!StartsWithIgnoreAsciiCase(link, "http"))
            return true;
        return visitor(LinkTextToUtf8(link));
    });
}

std::optional<std::vector<BookmarkEntry>> ReadLinksFromHtmlFile(const std::filesystem::path& path)
{
    std::string document;
    if (ReadDocumentFile(path, document) != DocumentLoad::Loaded)
        return std::nullopt;
    std::vector<BookmarkEntry> entries;
    (void)ForEachImportLink(ImportMode::File, path.string(), document, [&](std::string_view url) {
        entries.push_back(BookmarkEntry{.title = {}, .url = std::string(url), .source = {}, .folder = {}});
        return true;
    });
    return entries;
}

}  // namespace zarvel
