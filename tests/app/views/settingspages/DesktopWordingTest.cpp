#include "app/model/appmodel/AppModelTexts.h"
#include "app/model/permissions/PermissionTexts.h"
#include "app/model/preferences/PreferencesTexts.h"
#include "app/shell/shortcuts/ShortcutTexts.h"
#include "app/views/ai/AIViewTexts.h"
#include "app/views/historylibrary/HistoryLibraryTexts.h"
#include "app/views/permissions/PermissionTexts.h"
#include "app/views/settingspages/SettingsTexts.h"
#include "core/ai/AITexts.h"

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
    {"setup step 3", SettingsTexts::step3Text},
    {"general caption", SettingsTexts::behaviourCaption},
    {"shortcuts caption", SettingsTexts::shortcutsCaption},
    {"modifier glyphs", SettingsTexts::modifierGlyphs},
    {"qr caption", SettingsTexts::qrCaption},
    {"icon page title", SettingsPageTexts::menuBar},
    {"icon toggle", SettingsTexts::showIcon},
    {"icon caption", SettingsTexts::menuBarCaption},
    {"icon kept", SettingsTexts::iconKeptShown},
    {"copy and paste refused", ShortcutTexts::copyPasteReserved},
    {"screen verified", PermissionTexts::screenVerified},
    {"screen hint", PermissionPageTexts::screenHint},
    {"screen not readable", PermissionTexts::screenNotGranted},
    {"screen failure", PermissionTexts::screenFailure},
    {"clipboard status", SettingsTexts::clipboardStatus},
    {"clipboard caption", SettingsTexts::clipboardCaption},
    {"permissions caption", SettingsTexts::permissionsCaption},
    {"paste label", PermissionPageTexts::pasteLabel},
    {"paste hint", PermissionPageTexts::pasteHint},
    {"after header", PermissionPageTexts::afterHeader},
    {"restart hint", PermissionPageTexts::restartHint},
    {"empty library", HistoryLibraryTexts::emptyDescription},
    {"empty library without capture", HistoryLibraryTexts::emptyDescriptionWithoutCapture},
    {"copied, paste by hand", AppModelTexts::copiedPasteManually(PasteChord::ControlV)},
    {"paste given up", AppModelTexts::pasteGaveUp(PasteChord::ControlV)},
    {"terminal paste given up", AppModelTexts::pasteGaveUp(PasteChord::ControlShiftV)},
    {"xterm paste given up", AppModelTexts::pasteGaveUp(PasteChord::ShiftInsertFromPrimary)},
    {"hand-off explanation", AIViewTexts::handoffExplanation},
    {"prompt copied", AIViewTexts::promptCopied},
    {"hand-off copied", AITexts::handoffCopied},
    {"hand-off opened", AITexts::handoffOpened},
    {"hand-off failed", AITexts::handoffFailed},
    {"no text found", AppModelTexts::noTextIssuePrefix + AppModelTexts::noTextIssueSuffix},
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
    // Nothing is granted here: posting keys needs the XTEST extension, and the
    // clipboard has no per-application access setting. Text is read by the
    // recognition worker, not by another desktop's framework.
    const QString foreign[]
        = {QStringLiteral("macOS"),    QStringLiteral("メニューバー"),     QStringLiteral("歯車"),
           QStringLiteral("Finder"),   QStringLiteral("アクセシビリティ"), QStringLiteral("許可済み"),
           QStringLiteral("画面収録"), QStringLiteral("システム設定"),     QStringLiteral("状態API"),
           QStringLiteral("Vision")};
    // ⌘C or ⌘V alone: the copy and paste chords of another desktop.
    static const QRegularExpression bareChord(QStringLiteral("(?<![⌃⌥⇧])⌘[CV]"));
    for (const Shown &shown : shownTexts) {
        SCOPED_TRACE(shown.name);
        for (const QString &word : foreign)
            EXPECT_FALSE(shown.text.contains(word)) << word.toStdString() << " in " << shown.text.toStdString();
        EXPECT_FALSE(bareChord.match(shown.text).hasMatch()) << shown.text.toStdString();
    }
    EXPECT_TRUE(ShortcutTexts::copyPasteReserved.startsWith(QStringLiteral("⌃Cと⌃V")));
    EXPECT_TRUE(SettingsTexts::behaviourCaption.contains(QStringLiteral("XTEST")));
    EXPECT_TRUE(SettingsTexts::step3Text.contains(QStringLiteral("XTEST")));
}

// Keys are named one way in every text: the glyphs (⌃V, ⇧⌘2), never Ctrl+
// or Shift+ beside them in another text.
TEST(DesktopWording, EveryTextNamesItsKeysWithTheGlyphs)
{
    static const QRegularExpression spelledOut(QStringLiteral("(Ctrl|Control|Shift|Alt|Super)\\+"));
    for (const Shown &shown : shownTexts) {
        SCOPED_TRACE(shown.name);
        EXPECT_FALSE(spelledOut.match(shown.text).hasMatch()) << shown.text.toStdString();
    }
    EXPECT_TRUE(SettingsTexts::behaviourCaption.startsWith(QStringLiteral("⌃Cでコピー、⌃Vで貼り付ける")));
    EXPECT_EQ(HistoryLibraryTexts::emptyDescription,
              QStringLiteral("⌃Cでコピー、%1で文字を取り込むと、ここに並びます。"));
}

// What the glyphs stand for is said once, and it says ⌘ is the Super key.
TEST(DesktopWording, TheGlyphsAreExplainedOnceWithSuperForCommand)
{
    int explained = 0;
    for (const Shown &shown : shownTexts)
        explained += shown.text.contains(QStringLiteral("Super")) ? 1 : 0;
    EXPECT_EQ(explained, 1);
    EXPECT_TRUE(SettingsTexts::modifierGlyphs.startsWith(QStringLiteral("⌘はSuperキー")));
}

} // namespace
} // namespace ostrel::test
