#include "app/model/permissions/PermissionTexts.h"
#include "app/model/preferences/PreferencesTexts.h"
#include "app/shell/shortcuts/ShortcutTexts.h"
#include "app/views/permissions/PermissionTexts.h"
#include "app/views/settingspages/SettingsTexts.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace ostrel::test {
namespace {

struct Shown {
    const char *name;
    QString text;
};

// The texts that name keys or the place of the status icon.
const Shown shownTexts[] = {
    {"setup step 1", SettingsTexts::step1Text},
    {"setup step 2", SettingsTexts::step2Text},
    {"general caption", SettingsTexts::behaviourCaption},
    {"qr caption", SettingsTexts::qrCaption},
    {"icon page title", SettingsPageTexts::menuBar},
    {"icon toggle", SettingsTexts::showIcon},
    {"icon caption", SettingsTexts::menuBarCaption},
    {"icon kept", SettingsTexts::iconKeptShown},
    {"copy and paste refused", ShortcutTexts::copyPasteReserved},
    {"screen verified", PermissionTexts::screenVerified},
    {"screen hint", PermissionPageTexts::screenHint},
};

// Hot keys are written one way: the modifier glyphs in the order ⌃⌥⇧⌘, as the
// recorder writes them and the README shows them.
TEST(DesktopWording, EveryHotKeyIsWrittenWithItsGlyphsInOneOrder)
{
    static const QRegularExpression glyphRun(QStringLiteral("[⌃⌥⇧⌘]+"));
    const QString order = QStringLiteral("⌃⌥⇧⌘");
    for (const Shown &shown : shownTexts) {
        SCOPED_TRACE(shown.name);
        for (auto match = glyphRun.globalMatch(shown.text); match.hasNext();) {
            const QString run = match.next().captured();
            for (qsizetype i = 1; i < run.size(); ++i)
                EXPECT_LT(order.indexOf(run.at(i - 1)), order.indexOf(run.at(i))) << run.toStdString();
        }
    }
}

// On this desktop the icon lives in the notification area, there is no gear,
// and copy and paste are Ctrl+C and Ctrl+V.
TEST(DesktopWording, TextsNameThisDesktopsThings)
{
    const QString foreign[]
        = {QStringLiteral("macOS"), QStringLiteral("メニューバー"), QStringLiteral("歯車"), QStringLiteral("Finder")};
    // ⌘C or ⌘V alone: the copy and paste chords of another desktop.
    static const QRegularExpression bareChord(QStringLiteral("(?<![⌃⌥⇧])⌘[CV]"));
    for (const Shown &shown : shownTexts) {
        SCOPED_TRACE(shown.name);
        for (const QString &word : foreign)
            EXPECT_FALSE(shown.text.contains(word)) << word.toStdString() << " in " << shown.text.toStdString();
        EXPECT_FALSE(bareChord.match(shown.text).hasMatch()) << shown.text.toStdString();
    }
    EXPECT_TRUE(ShortcutTexts::copyPasteReserved.startsWith(QStringLiteral("Ctrl+CとCtrl+V")));
}

} // namespace
} // namespace ostrel::test
