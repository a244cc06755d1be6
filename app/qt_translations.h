#pragma once
// Qt's own texts (the standard buttons of message boxes, the file dialogs, the context menu of
// a line edit) in the user's language. Zarvel's own texts never go through a translator and
// stay as they are written.

class QLocale;
class QTranslator;

namespace zarvel {

// Installs Qt's translation for `locale` from Qt's translations folder into the running
// application, which owns it; null when there is none for that language.
QTranslator* InstallQtTranslations(const QLocale& locale);

}  // namespace zarvel
