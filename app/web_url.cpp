#include "app/web_url.h"

namespace zarvel {

namespace {

bool IsSchemeChar(QChar c, bool first)
{
    const char16_t u = c.unicode();
    const bool letter = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
    if (first) {
        return letter;
    }
    return letter || (u >= u'0' && u <= u'9') || u == u'+' || u == u'-' || u == u'.';
}

}  // namespace

bool HasUrlScheme(const QString& text)
{
    const qsizetype colon = text.indexOf(u':');
    // Covers no colon at all (-1) and a colon in front (0), where no scheme can precede it.
    if (colon <= 0) {
        return false;
    }
    for (qsizetype i = 0; i < colon; ++i) {
        if (!IsSchemeChar(text[i], i == 0)) {
            return false;
        }
    }
    // "host:8080/path" has a port after the colon, not a scheme before it.
    const bool digitFollows = colon + 1 < text.size() && text[colon + 1].isDigit();
    return !digitFollows;
}

QUrl ToWebUrl(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return {};
    }
    // "localhost:8080" gets the prefix here; parsed bare, "localhost" would be read as the scheme.
    QUrl url(HasUrlScheme(trimmed) ? trimmed : QStringLiteral("http://") + trimmed,
             QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != u"http" && scheme != u"https" && scheme != u"ftp")) {
        return {};
    }
    return url;
}

}  // namespace zarvel
