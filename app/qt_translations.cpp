#include "app/qt_translations.h"

#include <memory>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace zarvel {

QTranslator* InstallQtTranslations(const QLocale& locale)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
        return nullptr;
    }
    // Every Qt text the window shows comes from Qt's base module (Core, Gui, Widgets).
    auto translator = std::make_unique<QTranslator>(application);
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator.get())) {
        return nullptr;
    }
    // The application, its parent, owns it from here on.
    return translator.release();
}

}  // namespace zarvel
