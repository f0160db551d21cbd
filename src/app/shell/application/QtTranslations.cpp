/*
 * Installs Qt's own Japanese "qtbase" catalogue, read from Qt's translations path, as a translator
 * owned by the application object. On failure it leaves no translator behind.
 */
#include "app/shell/application/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QTranslator>

namespace ostrel {

namespace {
Q_LOGGING_CATEGORY(lcTranslations, "com.lumenfold.Ostrel.translations")
} // namespace

QString QtTranslations::folder() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

bool QtTranslations::install(QCoreApplication &application)
{
    // The locale is fixed, so the session's locale has no effect on which catalogue is tried.
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    // "qtbase" holds the widgets' and dialogs' texts ("qt" is a catalogue of catalogues).
    auto *translator = new QTranslator(&application);
    // The locale-based load joins the name, the "_" prefix and the locale's UI languages, trying
    // for example qtbase_ja_JP before qtbase_ja in that folder.
    if (!translator->load(japanese, QStringLiteral("qtbase"), QStringLiteral("_"), folder())) {
        qCWarning(lcTranslations) << "Qt's Japanese translations are not installed in" << folder()
                                  << "(Debian: qt6-translations-l10n); Qt's dialogs stay in English";
        // The parent would free it only when the application ends, so a failed translator is freed
        // now.
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

} // namespace ostrel
