#pragma once
// The kinds of file links are read from, and the reader of each: one row per kind, with the
// file names that pick it and what its content must show. Where the program picks a reader by
// file (the window's import of a file named on the command line), it asks this table, so a new
// format is one reader (sources/link_reader.h) and one row here.

#include <array>
#include <filesystem>
#include <string_view>

#include "sources/link_reader.h"

namespace zarvel {

enum class LinkFileKind {
    Text,          // one link per line: any file no other row claims
    Html,          // the href and src links of an HTML document
    BookmarkFile,  // a browser's bookmark export: an HTML file with the bookmark file's DOCTYPE
};

struct LinkFileKindRow {
    LinkFileKind kind;
    std::array<std::string_view, 4> extensions;  // lower case, with the dot; "" fills the rest
    // A file its name shows as HTML goes to the first row whose test passes on its text (a
    // bookmark export is named .html); null for none.
    bool (*claims)(std::string_view document);
    const LinkReader& reader;
};

// The kind a file's name picks (extensions in any letter case); Text when none does.
[[nodiscard]] LinkFileKind LinkFileKindOfName(const std::filesystem::path& path);

// The kind of a file whose text is known: its name's kind, unless it is HTML and a row's
// content test claims it.
[[nodiscard]] LinkFileKind LinkFileKindOf(const std::filesystem::path& path, std::string_view document);

// The kind of a document read as HTML, whatever its name (the HTML import, `--html`): Html,
// unless a row's content test claims it.
[[nodiscard]] LinkFileKind LinkFileKindOfHtml(std::string_view document);

[[nodiscard]] const LinkReader& LinkReaderOf(LinkFileKind kind);

}  // namespace zarvel
