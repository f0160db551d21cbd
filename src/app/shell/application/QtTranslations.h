#pragma once

#include <QString>

class QCoreApplication;

namespace ostrel {

// Qt's own texts (the buttons of standard dialogs, the file dialog, input
// dialogs, context menus of text fields) in Japanese, the language of every
// other text, whatever the session's locale. The catalogues are the
// distribution's Qt translations (Debian: qt6-translations-l10n) in Qt's
// translations folder.
class QtTranslations {
public:
    // Loads the catalogues into the application; false (and Qt stays in
    // English) when they are not installed.
    static bool install(QCoreApplication &application);
    // The folder the catalogues are read from.
    static QString folder();
};

} // namespace ostrel
