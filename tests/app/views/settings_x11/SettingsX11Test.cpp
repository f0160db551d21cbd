/*
 * Checks, on a live X11 display, that the shortcuts page refuses a hot key another X client
 * already holds. The refusal shows its text and keeps the old binding; once the key is released,
 * the same key is accepted and saved. The shell runs with a real X11HotKeyCenter and fakes for the
 * other services. Settings live in a file in a temporary directory, so they can be reloaded after
 * the shell is destroyed.
 */
#include "app/model/appmodel/AppModel.h"
#include "app/model/preferences/SettingsStore.h"
#include "app/shell/application/AppDelegate.h"
#include "app/shell/shortcuts/KeyRecorder.h"
#include "app/shell/shortcuts/ShortcutTexts.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "platform/desktop/KeyCodes.h"
#include "platform/desktop/fake/FakeAccessibility.h"
#include "platform/desktop/fake/FakeKeySynthesizer.h"
#include "platform/desktop/fake/FakeWorkspace.h"
#include "platform/keystore/fake/MemoryKeyStore.h"
#include "platform/pasteboard/fake/MemoryPasteboard.h"
#include "platform/scheduler/QtScheduler.h"
#include "platform/x11/X11HotKeyCenter.h"

#include "TestSupport.h"
#include "doubles/ScriptedAlertPresenter.h"

#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

TEST(SettingsX11, AHotKeyHeldByAnotherClientIsRefusedOnTheShortcutsPage)
{
    OSTREL_REQUIRE_X11();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Diagnostics go into the temporary directory and are pointed away again on the last line.
    DiagnosticLog::setDirectory(dir.filePath(QStringLiteral("diagnostics")));
    // The same key code and modifiers are used for the other client's grab and for the recorded
    // binding.
    const quint32 keyK = 0x28;
    const quint32 modifiers = KeyCodes::CommandKey | KeyCodes::ShiftKey;
    X11HotKeyCenter other; // another X client holds ⇧⌘K
    ASSERT_TRUE(other.isConnected());
    // The grab uses id 1, so the same id can be released later in the test.
    ASSERT_EQ(other.registerHotKey(1, keyK, modifiers), HotKeyCenter::StatusOk);

    std::shared_ptr<SettingsStore> settings = SettingsStore::openFile(dir.filePath(QStringLiteral("settings.conf")));
    AppDelegate::Backends backends;
    backends.hotKeys = std::make_shared<X11HotKeyCenter>();
    backends.services.workspace = std::make_shared<FakeWorkspace>();
    backends.services.keys = std::make_shared<FakeKeySynthesizer>();
    backends.services.accessibility = std::make_shared<FakeAccessibility>();
    backends.services.pasteboard = std::make_shared<MemoryPasteboard>();
    backends.services.keyStore = std::make_shared<MemoryKeyStore>();
    backends.services.settings = settings;
    backends.services.scheduler = std::make_shared<QtScheduler>();
    backends.services.alerts = std::make_shared<ScriptedAlertPresenter>();
    backends.services.applicationDirectory = dir.filePath(QStringLiteral("app"));
    {
        AppDelegate shell(std::move(backends));
        shell.launch(LaunchArguments::parse({QStringLiteral("ostrel")}));
        shell.model()->setRequestedPage(SettingsPage::shortcuts);
        shell.showSettings();
        QWidget *page = shell.settingsFrame()->pageWidget(SettingsPage::shortcuts);
        ASSERT_NE(page, nullptr);
        auto *recorder = page->findChild<KeyRecorder *>(QStringLiteral("shortcuts.history"));
        auto *status = page->findChild<QLabel *>(QStringLiteral("shortcuts.status.history"));
        ASSERT_TRUE(recorder && status);
        // The recorder's callback is called directly with a binding instead of simulating key
        // presses, so it must be set.
        ASSERT_TRUE(recorder->onRecord);
        EXPECT_EQ(recorder->value(), QStringLiteral("⇧⌘V"));

        recorder->onRecord(KeyBinding{keyK, KeyBinding::shift | KeyBinding::command, QStringLiteral("⇧⌘K")});
        EXPECT_TRUE(status->isVisibleTo(page));
        // The status label must show ShortcutTexts::refused() for StatusBadAccess, while the
        // history shortcut stays ⇧⌘V in both the recorder and the preferences.
        EXPECT_EQ(status->text(), ShortcutTexts::refused(HotKeyCenter::StatusBadAccess));
        EXPECT_EQ(recorder->value(), QStringLiteral("⇧⌘V")) << "the old key stays";
        EXPECT_EQ(shell.model()->preferences().shortcuts.value(QStringLiteral("history")).display,
                  QStringLiteral("⇧⌘V"));

        // Once the other client lets go, the same key is taken and the message goes.
        other.unregisterHotKey(1);
        // After the release, the same binding succeeds: the status hides and the recorder shows
        // ⇧⌘K.
        recorder->onRecord(KeyBinding{keyK, KeyBinding::shift | KeyBinding::command, QStringLiteral("⇧⌘K")});
        EXPECT_FALSE(status->isVisibleTo(page));
        EXPECT_EQ(recorder->value(), QStringLiteral("⇧⌘K"));
        // Writes the pending preferences before the shell goes, so the reload below can see them.
        shell.model()->savePendingPreferences();
    }
    // A fresh load from the store must show ⇧⌘K saved for history.
    EXPECT_EQ(settings->loadPreferences().shortcuts.value(QStringLiteral("history")).display, QStringLiteral("⇧⌘K"));
    DiagnosticLog::setDirectory(QString());
}

} // namespace
