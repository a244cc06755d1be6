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

namespace zarvel {

// Nesting this deep is no browser's file (a folder costs two levels); the bound keeps the
// parser's recursion far from the stack's end.
inline constexpr int kBookmarksFileDepthLimit = 1024;

// A JSON value with its place in the text.
struct RawJsonMember;

struct RawJson {
    enum class Kind { Null, Boolean, Number, String, Array, Object };
    Kind kind = Kind::Null;
    size_t begin = 0;  // first byte of the value
    size_t end = 0;    // one past its last byte
    std::string text;  // a string's decoded text
    std::vector<RawJsonMember> members;  // an object's, in the order of the text
    std::vector<RawJson> elements;

    [[nodiscard]] const RawJson* Find(std::string_view name) const noexcept;
    [[nodiscard]] std::string StringMember(std::string_view name) const;
};

// One member of an object: its name and value. A struct of its own, not a std::pair, because
// a pair may not hold the type that is still being defined.
struct RawJsonMember {
    std::string first;
    RawJson second;
};

// The value of a whole JSON text, or nothing when it is not JSON or nests too deep.
[[nodiscard]] std::optional<RawJson> ParseRawJson(std::string_view text);

// Chromium's checksum of a parsed Bookmarks document, as 32 lower-case hex digits; empty when
// the document has no roots.
[[nodiscard]] std::string ChromiumBookmarksChecksum(const RawJson& document);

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
    RawJson m_document;
};

}  // namespace zarvel
