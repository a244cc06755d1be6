#pragma once
// Text a server sent, on its way into the table. A control byte (0x00-0x1F, 0x7F) in it could
// rewrite the user's terminal when the CLI prints it, or break a line of the session file, so
// none gets in: the table, the session, the CSV, the clipboard and the window then never see one.

#include <string>
#include <string_view>

namespace zarvel {

// A URL (a redirect target, a link of a downloaded page): each control byte percent-encoded,
// as browsers do, so the URL still names what it named. Every other byte stays as it is.
[[nodiscard]] std::string EscapeControlBytesInUrl(std::string_view url);

// Any other server text shown in a cell: each control byte replaced with a space.
[[nodiscard]] std::string BlankControlBytes(std::string_view text);

}  // namespace zarvel
