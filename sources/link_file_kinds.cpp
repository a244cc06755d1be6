/*
 * Maps a file to the reader that takes links from it, through one table of kinds. A name picks a
 * row by its extension; content is tested only for names that come out as HTML, or when the caller
 * already treats the document as HTML. The kind found this way then leads to its reader.
 */
#include "sources/link_file_kinds.h"

#include "platform/text.h"
#include "sources/import_document.h"
#include "sources/netscape_bookmarks.h"
#include "sources/text_file_links.h"

namespace zarvel {

namespace {

const TextListLinkReader kTextReader;
const HtmlImportLinkReader kHtmlReader;
const BookmarkFileLinkReader kBookmarkFileReader;

bool ClaimsBookmarkFile(std::string_view document)
{
    return IsNetscapeBookmarkFile(document);
}

const LinkFileKindRow kLinkFileKinds[] = {
    {LinkFileKind::Text, {}, nullptr, kTextReader},
    {LinkFileKind::Html, {".html", ".htm", ".shtml", ".xhtml"}, nullptr, kHtmlReader},
    {LinkFileKind::BookmarkFile, {}, ClaimsBookmarkFile, kBookmarkFileReader},
};

const LinkFileKindRow& RowOf(LinkFileKind kind)
{
    for (const LinkFileKindRow& row : kLinkFileKinds)
        if (row.kind == kind)
            return row;
    // A kind without a row gets the first one, so the Text row has to stay at the top.
    return kLinkFileKinds[0];
}

}  // namespace

LinkFileKind LinkFileKindOfName(const std::filesystem::path& path)
{
    const std::string extension = AsciiLowerCopy(path.extension().string());
    for (const LinkFileKindRow& row : kLinkFileKinds)
        for (const std::string_view known : row.extensions)
            if (!known.empty() && extension == known)
                return row.kind;
    return LinkFileKind::Text;
}

LinkFileKind LinkFileKindOf(const std::filesystem::path& path, std::string_view document)
{
    const LinkFileKind byName = LinkFileKindOfName(path);
    // A .txt file that opens with the bookmark DOCTYPE stays Text.
    return byName == LinkFileKind::Html ? LinkFileKindOfHtml(document) : byName;
}

LinkFileKind LinkFileKindOfHtml(std::string_view document)
{
    // Row order decides when several tests would pass.
    for (const LinkFileKindRow& row : kLinkFileKinds)
        if (row.claims != nullptr && row.claims(document))
            return row.kind;
    return LinkFileKind::Html;
}

const LinkReader& LinkReaderOf(LinkFileKind kind)
{
    return RowOf(kind).reader;
}

}  // namespace zarvel
