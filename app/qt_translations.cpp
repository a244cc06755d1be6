#include "app/qt_translations.h"

#include <memory>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace zarvel {

bool InstallQtTranslations(const QLocale& locale)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
        return false;
    }
    // Every Qt text the window shows comes from Qt's base module (Core, Gui, Widgets).
    auto translator = std::make_unique<QTranslator>(application);
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return false;
    }
    // The application, its parent, owns it from here on.
    return QCoreApplication::installTranslator(translator.release());
}

}  // namespace zarvel
