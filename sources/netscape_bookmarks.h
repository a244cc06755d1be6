#pragma once
// Netscape bookmark files, the HTML format every browser exports and imports: a DOCTYPE line,
// nested <DL> lists, folders as <H3> headings and bookmarks as <A HREF> links.
//
// A bookmark's folder path travels in the entry's `source` ("Bookmarks bar/News"), the text
// the table shows in its Referer cell; the writer turns the same text back into folders.

#include <string>
#include <string_view>
#include <vector>

#include "sources/bookmark_entry.h"
#include "sources/link_reader.h"

namespace zarvel {

// True when the document starts (after a byte-order mark and blanks) with the Netscape
// bookmark file's DOCTYPE, in any letter case.
[[nodiscard]] bool IsNetscapeBookmarkFile(std::string_view document);

// Every <A HREF> of the document in document order, whatever its scheme: title from the link
// text, url from HREF, source the path of <H3> folders around it ("" at the top). Character
// references are decoded; text that is not UTF-8 is read as GB18030. Unbalanced or damaged
// markup gives what can be read, never a failure.
// `tagOffsets`, when given, gets the byte offset of each entry's <A> tag.
[[nodiscard]] std::vector<BookmarkEntry> ReadNetscapeBookmarks(std::string_view document,
                                                               std::vector<std::size_t>* tagOffsets = nullptr);

// The bookmark file's reader: every <A HREF>, titled, placed at its tag.
class BookmarkFileLinkReader final : public LinkReader {
public:
    [[nodiscard]] std::vector<FoundLink> ReadLinks(std::string_view text, const LinkOrigin& origin) const override;
};

// A Netscape bookmark file of the entries, grouped into folders by their `source` paths
// (split at "/", empty parts left out) in the order each folder first appears.
[[nodiscard]] std::string WriteNetscapeBookmarks(const std::vector<BookmarkEntry>& entries);

}  // namespace zarvel
