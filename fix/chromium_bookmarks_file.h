#pragma once
// A Chromium-family `Bookmarks` file, changed the way the browser itself writes it.
//
// The text is kept as read: every value knows where it stands in the text, and a change
// rebuilds only the objects on the path to what changed. Every other bookmark, folder, key
// and byte (unknown keys, `meta_info`, `sync_metadata`) stays as it was. The new text gets the
// checksum Chromium computes when it loads the file (MD5 over id, UTF-16 title, type and URL
// of every node of the three roots, depth first), ids continue after the largest one, and the
// folders that lost or gained a child get a new `date_modified`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fix/bookmark_fix_plan.h"
#include "platform/json_value.h"

namespace zarvel {

// Nesting this deep is no browser's file (a folder costs two levels); the bound keeps the
// reader's recursion far from the stack's end.
inline constexpr int kBookmarksFileDepthLimit = 1024;

// The JSON of a Bookmarks file, read with the nesting its folders may have; nothing when it
// is not JSON, nests deeper or starts with a byte-order mark (Chromium writes none).
[[nodiscard]] std::optional<JsonValue> ParseBookmarksJson(std::string_view text);

// Chromium's checksum of a parsed Bookmarks document, as 32 lower-case hex digits; empty when
// the document has no roots.
[[nodiscard]] std::string ChromiumBookmarksChecksum(const JsonValue& document);

// Microseconds since 1601-01-01 UTC, Chromium's time stamps, for `unixSeconds`.
[[nodiscard]] std::int64_t ChromiumTimeOf(std::int64_t unixSeconds);

class ChromiumBookmarksFile {
public:
    // Parses `text`; false (with a reason) when it is not a bookmark file.
    bool Load(std::string text, std::string& error);

    // Every bookmark in the browser's order: bookmark bar, other bookmarks, mobile bookmarks,
    // then any root a browser adds; folder paths start with the root's name.
    [[nodiscard]] std::vector<StoreBookmark> Bookmarks() const;

    // The text with the plan's changes applied, or nothing (with a reason) when a change names
    // a bookmark the file does not hold. `now` stamps new folders and changed ones.
    [[nodiscard]] std::optional<std::string> Apply(const FixPlan& plan, std::int64_t unixNow, std::string& error) const;

    [[nodiscard]] const std::string& Text() const noexcept { return m_text; }

    // Whether the file's "checksum" is the one Chromium computes for its bookmarks (true for a
    // file without one): a file written whole by the browser always has it right.
    [[nodiscard]] bool ChecksumMatches() const;

private:
    std::string m_text;
    JsonValue m_document;
};

}  // namespace zarvel
