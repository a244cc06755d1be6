#pragma once
// Turns a link text into an address that may be handed to the desktop's URL handler. Only web
// addresses pass (http, https, ftp); a text without a scheme is taken as http. Anything else
// (a local path, file:, javascript:, a scheme of another program) is refused, so opening a
// link can never run a local program or open a local file.

#include <QString>
#include <QUrl>

namespace zarvel {

// An invalid QUrl when the text is not a web address.
[[nodiscard]] QUrl ToWebUrl(const QString& text);

// True when the text names a scheme ("mailto:", "file://", "C:\\"), as opposed to a
// host with a port ("localhost:8080").
[[nodiscard]] bool HasUrlScheme(const QString& text);

}  // namespace zarvel
