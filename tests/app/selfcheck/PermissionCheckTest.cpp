/*
 * Drives PermissionCheck::verify inside a SelfCheckShell, then judges both the JSON record it
 * returns and what the shell's run prints and exits with once the record is written and finish is
 * called. Each test makes the shell's directory before verify runs, because the two pictures it
 * saves are looked for there. The fault table builds a fresh shell for each pass and adds one
 * broken path or state, so each pass shows that exactly one verdict key turns false and that the
 * run names it.
 */
#include "TestSupport.h"
#include "fixtures/SelfCheckShell.h"

#include "app/model/appmodel/HistoryStore.h"
#include "app/selfcheck/PermissionCheck.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

using namespace ostrel;

namespace {

// The four keys that a passing record must hold true. actualOSPermissionsGranted is left out
// because its value depends on what this machine granted, and it is only printed.
const QStringList verdictKeys{"blockedScreenRendered", "connectedScreenRendered", "realAuthenticationPreventedInTest",
                              "storageFixtureAvailable"};

// Names which of the four verdict keys the record does not hold true, so an empty list means the
// record passes.
QStringList falseKeys(const QJsonObject &record) { return test::falseKeys(record, verdictKeys); }

// Gives -1 for anything that is not a regular file. A directory left at a picture's path, as one
// fault below makes, therefore never counts as a written picture even though the path exists.
qint64 sizeOf(const QString &path) { return QFileInfo(path).isFile() ? QFileInfo(path).size() : -1; }

} // namespace

TEST(PermissionCheck, TheBlockedAndRestoredPagesRenderAndNoKeyringPromptStarts)
{
    test::SelfCheckShell shell;
    ASSERT_TRUE(QDir().mkpath(shell.directory));
    // The default paths reconnect the real history store, so all four verdicts are expected true,
    // plus the printed-only key: five members in all.
    const QJsonObject record = PermissionCheck::verify(*shell.run);
    EXPECT_EQ(falseKeys(record), QStringList());
    EXPECT_EQ(record.size(), 5);
    EXPECT_TRUE(record.value(QStringLiteral("actualOSPermissionsGranted")).isBool());
    EXPECT_GT(sizeOf(shell.directory + QStringLiteral("/permissions-reconnect.png")), 0);
    EXPECT_GT(sizeOf(shell.directory + QStringLiteral("/permissions-connected.png")), 0);
    // The check window is the settings window now, on the permissions page.
    QWidget *window = shell.delegate->settingsWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Ostrel 権限の検証"));
    EXPECT_EQ(shell.model().requestedPage(), SettingsPage::permissions);
    EXPECT_FALSE(shell.model().storageError().has_value());

    // Whatever this machine granted, the run passes: that key is only printed.
    QJsonObject denied = record;
    denied.insert(QStringLiteral("actualOSPermissionsGranted"), false);
    // The record is rewritten with the machine-dependent key forced false and both pictures are
    // required. The exit status must still be 0, and that key appears once as an INFO line.
    shell.run->writeRecord(PermissionCheck::recordFile, denied);
    shell.run->requireSnapshot(PermissionCheck::blockedSnapshot);
    shell.run->requireSnapshot(PermissionCheck::connectedSnapshot);
    shell.run->finish(false);
    EXPECT_EQ(shell.run->exitStatus(), 0) << shell.printed.toStdString();
    EXPECT_EQ(shell.lines("SELF-CHECK INFO permissions-result.json actualOSPermissionsGranted: false"), 1);
}

TEST(PermissionCheck, EachFaultTurnsExactlyItsKeyFalseAndTheRunFailsNamingIt)
{
    struct Mutant {
        const char *key;
        std::function<PermissionCheck::Paths(test::SelfCheckShell &)> make;
    };
    // The normal reconnect path, reused by the mutants whose fault lies elsewhere, so each of them
    // differs from a passing run only by the one fault it adds.
    const auto real = [](test::SelfCheckShell &shell) {
        return PermissionCheck::Paths{[&shell] { shell.model().history().reconnectStorage(); }};
    };
    // Each mutant builds its Paths from the shell it is given. The blocked and storage mutants
    // change that shell's state before verify runs.
    const Mutant mutants[] = {
        {"blockedScreenRendered",
         [&](test::SelfCheckShell &shell) {
             // A permissions page that ignores the storage error.
             shell.delegate->setSettingsPage(SettingsPage::permissions,
                                             [] { return new QLabel(QStringLiteral("権限")); });
             return real(shell);
         }},
        {"connectedScreenRendered",
         [&](test::SelfCheckShell &shell) {
             // The restored state's picture cannot be written.
             QDir().mkpath(shell.directory + QStringLiteral("/permissions-connected.png"));
             return real(shell);
         }},
        {"realAuthenticationPreventedInTest",
         [](test::SelfCheckShell &shell) {
             // A reconnect that went to the keyring and came back with the store.
             return PermissionCheck::Paths{
                 [&shell] { shell.model().history().setStorageErrorForSelfCheck(std::nullopt); }};
         }},
        {"storageFixtureAvailable",
         [&](test::SelfCheckShell &shell) {
             // The test store did not open at launch.
             shell.model().history().setStorageErrorForSelfCheck(QStringLiteral("保存領域を開けませんでした。"));
             return real(shell);
         }},
    };
    for (const Mutant &mutant : mutants) {
        // A fresh shell per mutant, so a fault such as the directory at the picture's path does
        // not carry over into the next pass.
        test::SelfCheckShell shell;
        ASSERT_TRUE(QDir().mkpath(shell.directory));
        const QJsonObject record = PermissionCheck::verify(*shell.run, mutant.make(shell));
        EXPECT_EQ(falseKeys(record), QStringList{QString::fromLatin1(mutant.key)}) << mutant.key;
        shell.run->writeRecord(PermissionCheck::recordFile, record);
        // No snapshot is required here, yet the connected mutant's summary still names its
        // unwritten picture, so that line does not depend on requireSnapshot.
        shell.run->finish(false);
        // A picture that cannot be written is also counted as not written.
        const bool unwritten = QByteArray(mutant.key) == "connectedScreenRendered";
        // A false key alone ends with status 1. The connected mutant also leaves its picture
        // unwritten and is expected to end with 2.
        EXPECT_EQ(shell.run->exitStatus(), unwritten ? 2 : 1) << mutant.key;
        EXPECT_EQ(shell.lines(", 1 not written (permissions-connected.png)"), unwritten ? 1 : 0)
            << shell.printed.toStdString();
        const QByteArray line
            = "SELF-CHECK FAIL permissions-result.json " + QByteArray(mutant.key) + ": expected true, got false";
        EXPECT_EQ(shell.lines(line), 1) << shell.printed.toStdString();
    }
}

TEST(PermissionCheck, AMissingSnapshotFailsTheRun)
{
    test::SelfCheckShell shell;
    ASSERT_TRUE(QDir().mkpath(shell.directory));
    // A normal verify writes both pictures and then one is deleted, so only the snapshot
    // requirement can catch the gap: status 1 and one FAIL line naming the missing file.
    shell.run->writeRecord(PermissionCheck::recordFile, PermissionCheck::verify(*shell.run));
    QFile::remove(shell.directory + QStringLiteral("/permissions-connected.png"));
    shell.run->requireSnapshot(PermissionCheck::blockedSnapshot);
    shell.run->requireSnapshot(PermissionCheck::connectedSnapshot);
    shell.run->finish(false);
    EXPECT_EQ(shell.run->exitStatus(), 1);
    EXPECT_EQ(shell.lines("SELF-CHECK FAIL permissions-connected.png: expected written, got missing"), 1)
        << shell.printed.toStdString();
}
