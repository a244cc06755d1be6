#pragma once
// Finds the links of an HTML document: every double-quoted href and src value.

#include <functional>
#include <string>
#include <string_view>

namespace zarvel {

enum class LinkAttribute { Href, Src };

// Called with each value found; the view is valid during the call only.
using LinkValueSink = std::function<void(std::string_view value)>;
// The same, returning false to end the search early.
using LinkValueVisitor = std::function<bool(std::string_view value)>;

enum class LinkScan {
    Complete,     // every value was handed over
    Stopped,      // the visitor ended the search
    EngineError,  // the expression engine failed; the values handed over before stand
};

// Hands the value of every `<attribute>="..."` in `document` to `visitor`, in document order.
// The attribute name matches in any letter case and also as the end of a longer name
// (data-href); the value is everything up to the next double quote, line breaks included.
// Values in single quotes or without quotes, and blanks around "=", are not matched.
[[nodiscard]] LinkScan ForEachAttributeValue(std::string_view document, LinkAttribute attribute,
                                             const LinkValueVisitor& visitor);

// The href values, then the src values, each in document order.
[[nodiscard]] LinkScan ForEachLinkValue(std::string_view document, const LinkValueVisitor& visitor);

// True when the text up to its first zero byte is well-formed UTF-8.
[[nodiscard]] bool IsUtf8(std::string_view text) noexcept;

// The link as the table keeps it: cut at its first zero byte, kept when it is UTF-8 and
// otherwise read as GB18030 (the text of a page written on a Chinese Windows system).
[[nodiscard]] std::string LinkTextToUtf8(std::string_view link);

}  // namespace zarvel
