#pragma once
// Finds the links of an HTML document: every double-quoted href and src value.

#include <functional>
#include <string>
#include <string_view>

namespace zarvel {

enum class LinkAttribute { Href, Src };

// Called with each value found; the view is valid during the call only.
using LinkValueSink = std::function<void(std::string_view value)>;

// Calls `sink` with the value of every `<attribute>="..."` in `document`, in document order.
// The attribute name matches in any letter case and also as the end of a longer name
// (data-href); the value is everything up to the next double quote, line breaks included.
// Values in single quotes or without quotes, and blanks around "=", are not matched.
// Returns false when the expression engine failed; the values delivered before stay valid.
[[nodiscard]] bool ForEachAttributeValue(std::string_view document, LinkAttribute attribute,
                                         const LinkValueSink& sink);

// The href values, then the src values, each in document order. False as above.
[[nodiscard]] bool ForEachLinkValue(std::string_view document, const LinkValueSink& sink);

// True when the text up to its first zero byte is well-formed UTF-8.
[[nodiscard]] bool IsUtf8(std::string_view text) noexcept;

// The link as the table keeps it: cut at its first zero byte, kept when it is UTF-8 and
// otherwise read as GB18030 (the text of a page written on a Chinese Windows system).
[[nodiscard]] std::string LinkTextToUtf8(std::string_view link);

}  // namespace zarvel
