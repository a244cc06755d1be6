#pragma once
// The one writer of JSON string literals. Two spellings exist because two readers are served:
// zarvel-check's JSON output, and Chromium's Bookmarks file, which must read back as the
// browser itself would have written it. Each spelling's bytes are fixed: tests and files
// outside depend on them.

#include <string>
#include <string_view>

namespace zarvel {

enum class JsonSpelling {
    // Invalid UTF-8 becomes U+FFFD; \" \\ \n \r \t, every other control and DEL as \u00xx
    // (lower-case hex).
    Plain,
    // As Chromium's writer: the text's bytes as they are; \" \\ \n \r \t \b \f, "<" as
    // \u003C, every other control as \u00XX (upper-case hex), DEL as it is.
    Chromium,
};

// The text as a JSON string literal, quotes included.
[[nodiscard]] std::string JsonString(std::string_view text, JsonSpelling spelling = JsonSpelling::Plain);

}  // namespace zarvel
