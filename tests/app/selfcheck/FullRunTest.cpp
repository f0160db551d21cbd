/*
 * Tests FullRun on a self-check shell. It checks synchronousPart's ten measures on the real model
 * and the state that part leaves behind. It uses a probe that disturbs the history or the
 * pasteboard around a single measure, and it checks the preferences fixture. It also runs
 * shellVerdicts with one collaborator broken at a time, and checks generalClipboardTouched against
 * a DesktopClipboardWatch. Every case builds its own shell, so no change carries over between
 * cases.
 */
#include "TestSupport.h"
#include "fixtures/SelfCheckShell.h"

#include "app/model/appmodel/HistoryStore.h"
#include "app/model/appmodel/PreviewState.h"
#include "app/selfcheck/DesktopClipboardWatch.h"
#include "app/selfcheck/FullRun.h"
#include "app/selfcheck/SelfCheckProbe.h"
#include "app/shell/shortcuts/ShortcutManager.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QKeyEvent>
#include <gtest/gtest.h>

using namespace ostrel;

TEST(FullRun, TheSynchronousPartOnTheRealModelMeasuresEveryPathAsHolding)
{
    test::SelfCheckShell shell;
    const FullRun::Measures m = FullRun::synchronousPart(*shell.delegate, 0);
    const std::pair<const char *, bool> values[] = {
        {"deduplicated", m.deduplicated},
        {"privatePasteboardRoundTrip", m.privatePasteboardRoundTrip},
        {"selfCopyIgnored", m.selfCopyIgnored},
        {"pausedIgnored", m.pausedIgnored},
        {"manualSavedWhilePaused", m.manualSavedWhilePaused},
        {"qrCopiedAndSaved", m.qrCopiedAndSaved},
        {"colorCopiedAndSaved", m.colorCopiedAndSaved},
        {"imageCopiedAndSaved", m.imageCopiedAndSaved},
        {"externalRecorded", m.externalRecorded},
        {"clearPreservedTemplates", m.clearPreservedTemplates},
    };
    for (const auto &[name, value] : values)
        EXPECT_TRUE(value) << name;
    // The state the sequence starts from.
    AppModel &model = shell.model();
    // After the part: three history entries, one template, onboarding done, no notice, the
    // settings window made, the palette shown and a selected preview.
    EXPECT_EQ(SelfCheckProbe::historyCount(model), 3);
    EXPECT_EQ(model.templates().size(), 1);
    EXPECT_TRUE(model.preferences().onboarded);
    EXPECT_FALSE(model.notice().has_value());
    ASSERT_NE(shell.delegate->settingsWindow(), nullptr);
    EXPECT_TRUE(shell.delegate->palette()->isVisible());
    EXPECT_TRUE(model.previewState().selectedID().has_value());
    // No paste keystroke was asked for during the part.
    EXPECT_EQ(shell.keys->pastes.size(), 0);
}

namespace {

// Returns the names of the false measures in the table's fixed order, so a single failure compares
// equal to a one-element list.
QStringList falseMeasures(const FullRun::Measures &m)
{
    const std::pair<const char *, bool> values[] = {
        {"deduplicated", m.deduplicated},
        {"privatePasteboardRoundTrip", m.privatePasteboardRoundTrip},
        {"selfCopyIgnored", m.selfCopyIgnored},
        {"pausedIgnored", m.pausedIgnored},
        {"manualSavedWhilePaused", m.manualSavedWhilePaused},
        {"qrCopiedAndSaved", m.qrCopiedAndSaved},
        {"colorCopiedAndSaved", m.colorCopiedAndSaved},
        {"imageCopiedAndSaved", m.imageCopiedAndSaved},
        {"externalRecorded", m.externalRecorded},
        {"clearPreservedTemplates", m.clearPreservedTemplates},
    };
    QStringList keys;
    for (const auto &[name, value] : values)
        if (!value)
            keys << QString::fromLatin1(name);
    return keys;
}

} // namespace

TEST(FullRun, AWrongHistoryOrPasteboardAtEachMeasureTurnsExactlyThatValueFalse)
{
    // A history with one clip too many, or a pasteboard holding something else,
    // while exactly one value is taken (and put right after it).
    const QStringList countKeys{"deduplicated", "selfCopyIgnored", "pausedIgnored", "externalRecorded",
                                "clearPreservedTemplates"};
    const QStringList boardKeys{"privatePasteboardRoundTrip", "manualSavedWhilePaused", "qrCopiedAndSaved",
                                "colorCopiedAndSaved", "imageCopiedAndSaved"};
    // A fresh shell per target. The probe acts only on the target's name: before the value is
    // taken it adds an extra clip or swaps the pasteboard to MUTANT, and once it is taken it
    // removes the clip or puts the saved items back. Only the target measure sees the fault.
    for (const QString &target : countKeys + boardKeys) {
        test::SelfCheckShell shell;
        AppModel &model = shell.model();
        const Clip extra = Clip::fromText(QStringLiteral("MUTANT"), QStringLiteral("mutant"));
        QList<PasteboardItem> saved;
        const FullRun::MeasureProbe probe = [&](const QString &value, bool taken) {
            if (value != target)
                return;
            MemoryPasteboard *board = model.selfCheckPasteboard();
            if (countKeys.contains(target) && !taken) {
                model.history().addHistory(extra, true);
            } else if (countKeys.contains(target)) {
                QList<Clip> without = model.clips();
                // Removing by id takes the extra clip out wherever the history placed it.
                without.removeIf([&](const Clip &clip) { return clip.id == extra.id; });
                model.commit(without);
            } else if (!taken) {
                saved = board->items();
                board->setContents({PasteboardItem{PasteboardFlavour{PasteboardType::string, "MUTANT"}}});
            } else {
                board->setContents(saved);
            }
        };
        const FullRun::Measures m = FullRun::synchronousPart(*shell.delegate, 0, probe);
        EXPECT_EQ(falseMeasures(m), QStringList{target}) << target.toStdString();
    }
}

TEST(FullRun, ADuplicateCopyThatIsNotMergedFailsDeduplicated)
{
    test::SelfCheckShell shell;
    Preferences preferences = shell.model().preferences();
    // With deduplication off, the repeated copy stays as a second entry, and the count behind
    // deduplicated is wrong.
    preferences.deduplicate = false;
    shell.model().setPreferences(preferences);
    EXPECT_FALSE(FullRun::synchronousPart(*shell.delegate, 0).deduplicated);
}

TEST(FullRun, ThePreferencesFixtureIsTheDefaultsWithItsTwoChanges)
{
    const QJsonObject fixture = FullRun::preferencesFixture();
    EXPECT_EQ(fixture.value(QStringLiteral("fontSize")).toDouble(), 17);
    EXPECT_EQ(fixture.value(QStringLiteral("folders")).toArray(), QJsonArray{QStringLiteral("Personal")});
    EXPECT_EQ(fixture.value(QStringLiteral("linkPreview")).toString(), QStringLiteral("manual"));
    EXPECT_EQ(fixture.value(QStringLiteral("maxCount")).toInt(), 100);
    EXPECT_FALSE(fixture.contains(QStringLiteral("historyGroupSize")));
    EXPECT_FALSE(fixture.contains(QStringLiteral("templateOrder")));
    EXPECT_TRUE(fixture.value(QStringLiteral("shortcuts")).isObject());
}

// The sequence's verdicts on the shell: each holds on the real shell, and a
// broken collaborator turns exactly its own verdict false.
TEST(FullRun, EachBrokenPartOfTheShellTurnsExactlyItsSequenceVerdictFalse)
{
    struct Case {
        const char *name;
        std::function<void(test::SelfCheckShell &)> breakShell;
        std::function<bool(QKeyEvent *)> handleKey;
        QStringList falseKeys;
    };
    // The first case breaks nothing and expects no false key, which shows the three verdicts hold
    // on the real shell.
    const Case cases[] = {
        {"nothing broken", {}, {}, {}},
        {"the sidebar toggle lost its name",
         [](test::SelfCheckShell &shell) {
             shell.delegate->settingsWindow()
                 ->findChild<QWidget *>(QStringLiteral("Ostrel.sidebarToggle"))
                 ->setObjectName(QStringLiteral("unnamed"));
         },
         {},
         {"sidebarToggleStable"}},
        {"the history hot key already registered",
         [](test::SelfCheckShell &shell) {
             // The test stops unless registerBinding refuses the history binding on this shell;
             // after that attempt, only clipboardKeysReserved turns false.
             ASSERT_FALSE(shell.delegate->shortcuts().registerBinding(
                 QStringLiteral("history"),
                 KeyBinding{11, KeyBinding::command | KeyBinding::option, QStringLiteral("⌥⌘B")}));
         },
         {},
         {"clipboardKeysReserved"}},
        {"the quick panel consumes Ctrl+V", {}, [](QKeyEvent *) { return true; }, {"standardPastePreserved"}},
    };
    // Listed in sorted order because QJsonObject::keys returns its keys sorted.
    const QStringList keys{"clipboardKeysReserved", "sidebarToggleStable", "standardPastePreserved"}; // sorted
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::SelfCheckShell shell;
        // The synchronous part runs first, so the settings window and its sidebar toggle exist
        // before a case breaks them.
        FullRun::synchronousPart(*shell.delegate, 0);
        if (c.breakShell)
            c.breakShell(shell);
        const QJsonObject record = FullRun::shellVerdicts(*shell.run, c.handleKey);
        EXPECT_EQ(QStringList(record.keys()), keys);
        EXPECT_EQ(test::falseKeys(record, keys), c.falseKeys);
    }
}

// "generalClipboardTouched" is the desktop clipboard's change alone; a paste
// keystroke is no change of it, and the run fails it at its end instead.
TEST(FullRun, TheDesktopClipboardIsTouchedByAChangeOnlyAndAPasteKeystrokeFailsTheRunAtItsEnd)
{
    struct Case {
        const char *name;
        std::function<void(test::SelfCheckShell &)> act;
        bool touched;
        int pasteFailures;
    };
    const Case cases[] = {
        {"a clean run", {}, false, 0},
        {"the desktop clipboard changed", [](test::SelfCheckShell &) { QGuiApplication::clipboard()->setText("leak"); },
         true, 0},
        {"a paste keystroke was asked for",
         [](test::SelfCheckShell &shell) { shell.keys->sendPaste(RunningApplication{.pid = 4242}); }, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::SelfCheckShell shell;
        // The clipboard is cleared and pending events delivered before the watch is built, so only
        // a change made after it counts.
        QGuiApplication::clipboard()->clear();
        QCoreApplication::processEvents();
        const DesktopClipboardWatch watch;
        if (c.act)
            c.act(shell);
        QCoreApplication::processEvents();
        // Only the case that sets the clipboard text is reported as touched; a requested paste
        // keystroke leaves the clipboard alone.
        EXPECT_EQ(FullRun::generalClipboardTouched(&watch), c.touched);
        shell.run->finish(true);
        EXPECT_EQ(shell.lines("SELF-CHECK FAIL paste keystrokes: expected none, got 1"), c.pasteFailures)
            << shell.printed.toStdString();
        // The total of FAIL lines equals the paste failures, so a clipboard change alone adds no
        // failure when the run finishes.
        EXPECT_EQ(shell.lines("SELF-CHECK FAIL"), c.pasteFailures) << shell.printed.toStdString();
        // Cleared again so that the "leak" text does not stay on the desktop clipboard after the
        // case.
        QGuiApplication::clipboard()->clear();
    }
}
