#pragma once
// Texts from links and pages are hostile: they may hold markup, quotes, control characters
// and invalid UTF-8. These turn any text into something that stands in a report as plain text.

#include <string>
#include <string_view>

namespace zarvel::report {

// For XML and HTML text and attribute values (double or single quoted): & < > " ' escaped,
// invalid UTF-8 as U+FFFD, and the characters XML 1.0 does not allow (controls other than
// tab, LF and CR; U+FFFE, U+FFFF) as U+FFFD.
[[nodiscard]] std::string MarkupEscaped(std::string_view text);

// For Markdown (GitHub's flavour): the text as an inline code span, so that nothing in it
// is markup, a mention or a link. Line breaks and controls become spaces; a "|" is escaped
// so that the span can stand in a table cell. An empty text gives an empty string.
[[nodiscard]] std::string MarkdownCode(std::string_view text);

// For Markdown running text: the punctuation that can start markup, a link or an autolink
// (backslash ` * _ { } [ ] ( ) # + . ! | ~ @ :) backslash-escaped, "<", ">" and "&"
// as entities, line breaks and controls as spaces.
[[nodiscard]] std::string MarkdownText(std::string_view text);

// A web address as a Markdown autolink ("<https://…>"), with the characters that would end
// or break it ("<", ">", "|", "`", blanks, controls) percent-encoded. Not for other texts.
[[nodiscard]] std::string MarkdownAutolink(std::string_view url);

}  // namespace zarvel::report
