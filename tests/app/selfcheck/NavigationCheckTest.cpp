#include "TestSupport.h"
#include "fixtures/SelfCheckShell.h"

#include "app/model/appmodel/ClipEditing.h"
#include "app/model/appmodel/QuickPalette.h"
#include "app/selfcheck/NavigationCheck.h"
#include "app/selfcheck/SelfCheckElements.h"
#include "app/selfcheck/SelfCheckProbe.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace ostrel;

namespace {

QStringList verdictKeys()
{
    QStringList keys;
    for (const Expectation &expectation : NavigationCheck::expectations())
        keys.append(expectation.key);
    keys.removeAll(QStringLiteral("actualExternalPasteTested"));
    return keys;
}

QStringList falseKeys(const QJsonObject &record) { return test::falseKeys(record, verdictKeys()); }

QStringList namesOf(const QList<Clip> &clips)
{
    QStringList names;
    for (const Clip &clip : clips)
        names.append(clip.name);
    return names;
}

std::optional<Clip> named(const AppModel &model, const QString &name)
{
    const QList<Clip> templates = model.templates();
    const auto found
        = std::find_if(templates.cbegin(), templates.cend(), [&](const Clip &clip) { return clip.name == name; });
    return found == templates.cend() ? std::nullopt : std::optional<Clip>(*found);
}

bool isKey(const QKeyEvent *event, int key, Qt::KeyboardModifiers modifiers)
{
    return event->key() == key && event->modifiers() == modifiers;
}

} // namespace

TEST(NavigationCheck, TheKeysOrdersAndUndoHoldAndTheModelKeepsWhatTheCheckLeaves)
{
    test::SelfCheckShell shell({QStringLiteral("--navigation-smoke-only")});
    ASSERT_TRUE(QDir().mkpath(shell.directory));
    const QJsonObject record = NavigationCheck::verify(*shell.run);
    EXPECT_EQ(falseKeys(record), QStringList());
    EXPECT_EQ(record.size(), 20);
    EXPECT_EQ(record.value(QStringLiteral("actualExternalPasteTested")), QJsonValue(false));

    AppModel &model = shell.model();
    EXPECT_EQ(model.preferences().appearance, Preferences::Appearance::light);
    EXPECT_EQ(model.preferences().linkPreview, Preferences::LinkPreview::off);
    EXPECT_EQ(model.folders(), (QStringList{"Framer", "SNS", "Profile", "未分類"}));
    // Priority took Instagram's place; the stored order is the displayed one.
    EXPECT_EQ(namesOf(model.templates()), (QStringList{"Priority", "Instagram", "Site", "Move me"}));
    ASSERT_TRUE(model.preferences().templateOrder.has_value());
    const std::optional<Clip> moved = named(model, QStringLiteral("Move me"));
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->folder, QStringLiteral("Framer"));
    EXPECT_EQ(moved->tags, QStringList{QStringLiteral("keep")});
    EXPECT_EQ(model.editing().historyCount(), 1); // the history fixture came back
    EXPECT_EQ(SelfCheckProbe::pasteboardString(model), QStringLiteral("SNS fixture"));
    EXPECT_EQ(shell.keys->pastes.size(), 0u) << "nothing is typed into another application";
    // The check leaves the panel open, in the template scope.
    PalettePanel *panel = shell.delegate->palette()->panel();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_TRUE(model.palette().templateScope());

    // Each picture has the panel's size in the state it shows: the folder list
    // (as now), then the rows of a folder.
    const QSize folderList = panel->size();
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    shell.delegate->palette()->handle(&right);
    ASSERT_TRUE(model.palette().quickFolder().has_value());
    // The panel fits its new rows once the view has rebuilt them.
    ASSERT_TRUE(test::waitUntil([&] { return panel->size() != folderList; }, 20000));
    const QSize folderRows = panel->size();
    const QList<std::pair<QString, QSize>> pictures{{NavigationCheck::foldersSnapshot, folderList},
                                                    {NavigationCheck::itemsSnapshot, folderRows}};
    for (const auto &[name, size] : pictures) {
        const QImage image(shell.directory + QLatin1Char('/') + name + QStringLiteral(".png"));
        EXPECT_TRUE(SelfCheckElements::informative(image, size))
            << name.toStdString() << " " << image.width() << "x" << image.height();
    }
    shell.run->writeRecord(NavigationCheck::recordFile, record);
    for (const QString &name : NavigationCheck::snapshots())
        shell.run->requireSnapshot(name);
    shell.run->finish(false);
    EXPECT_EQ(shell.run->exitStatus(), 0) << shell.printed.toStdString();
}

TEST(NavigationCheck, EachFaultTurnsExactlyItsKeyFalseAndTheRunFailsNamingIt)
{
    using Make = std::function<void(test::SelfCheckShell &, NavigationCheck::Paths &)>;
    struct Mutant {
        const char *key;
        Make make;
    };
    const Mutant mutants[] = {
        {"controlTabSwitches",
         [](test::SelfCheckShell &, NavigationCheck::Paths &paths) {
             // A wrong entry of the key table: Ctrl+Tab does what Ctrl+1 does.
             paths.key = [real = paths.key](QKeyEvent *event) {
                 if (!isKey(event, Qt::Key_Tab, Qt::ControlModifier))
                     return real(event);
                 QKeyEvent wrong(QEvent::KeyPress, Qt::Key_1, Qt::ControlModifier);
                 return real(&wrong);
             };
         }},
        {"historyStartsAtGroups",
         [](test::SelfCheckShell &shell, NavigationCheck::Paths &paths) {
             // Ctrl+1 opens the newest history group instead of the group list.
             paths.key = [real = paths.key, &shell](QKeyEvent *event) {
                 const bool handled = real(event);
                 if (isKey(event, Qt::Key_1, Qt::ControlModifier))
                     shell.model().palette().enterHistoryGroup(0);
                 return handled;
             };
         }},
        {"folderReorder",
         [](test::SelfCheckShell &, NavigationCheck::Paths &paths) {
             // A dropped folder lands after its target.
             paths.reorderFolder = [real = paths.reorderFolder](const QString &moved, const QString &target,
                                                                std::optional<bool>) { real(moved, target, true); };
         }},
        {"templateMenuUsesSavedOrder",
         [](test::SelfCheckShell &, NavigationCheck::Paths &paths) {
             // A dropped template lands after its target.
             paths.reorderTemplate = [real = paths.reorderTemplate](QUuid moved, QUuid target, std::optional<bool>) {
                 real(moved, target, true);
             };
         }},
        {"templateMovedPreservingContents",
         [](test::SelfCheckShell &shell, NavigationCheck::Paths &paths) {
             // The move loses the template's tags.
             paths.moveTemplate = [real = paths.moveTemplate, &shell](QUuid id, const QString &folder) {
                 if (!real(id, folder))
                     return false;
                 for (Clip clip : shell.model().templates()) {
                     if (clip.id == id) {
                         clip.tags.clear();
                         shell.model().editing().saveTemplate(clip);
                     }
                 }
                 return true;
             };
         }},
        {"invalidFolderRejected",
         [](test::SelfCheckShell &shell, NavigationCheck::Paths &paths) {
             // A move into a folder that does not exist goes through.
             paths.moveTemplate = [real = paths.moveTemplate, &shell](QUuid id, const QString &folder) {
                 if (shell.model().folders().contains(folder))
                     return real(id, folder);
                 for (Clip clip : shell.model().templates()) {
                     if (clip.id == id) {
                         clip.folder = folder;
                         return shell.model().editing().saveTemplate(clip);
                     }
                 }
                 return false;
             };
         }},
        {"historyFolderMoveRejected",
         [](test::SelfCheckShell &shell, NavigationCheck::Paths &paths) {
             // A history clip is taken as a template to move.
             paths.moveTemplate = [real = paths.moveTemplate, &shell](QUuid id, const QString &folder) {
                 const QList<Clip> &clips = shell.model().clips();
                 return real(id, folder) || std::any_of(clips.cbegin(), clips.cend(), [&](const Clip &clip) {
                            return clip.id == id && !clip.isTemplate;
                        });
             };
         }},
        {"undoHistoryDelete",
         [](test::SelfCheckShell &, NavigationCheck::Paths &paths) {
             // An undo that restores nothing.
             paths.undoDelete = [] {};
         }},
        {"clearPreservesTemplatesAndClipboard",
         [](test::SelfCheckShell &shell, NavigationCheck::Paths &paths) {
             // Clearing writes the pasteboard again (with the same text).
             paths.clearHistory = [real = paths.clearHistory, &shell] {
                 const QString text = SelfCheckProbe::pasteboardString(shell.model());
                 real();
                 SelfCheckProbe::externalCopy(shell.model(), text);
             };
         }},
    };
    for (const Mutant &mutant : mutants) {
        test::SelfCheckShell shell({QStringLiteral("--navigation-smoke-only")});
        ASSERT_TRUE(QDir().mkpath(shell.directory));
        NavigationCheck::Paths paths = NavigationCheck::realPaths(*shell.delegate);
        mutant.make(shell, paths);
        const QJsonObject record = NavigationCheck::verify(*shell.run, paths);
        EXPECT_EQ(falseKeys(record), QStringList{QString::fromLatin1(mutant.key)}) << mutant.key;
        shell.run->writeRecord(NavigationCheck::recordFile, record);
        shell.run->finish(false);
        EXPECT_EQ(shell.run->exitStatus(), 1) << mutant.key;
        const QByteArray line
            = "SELF-CHECK FAIL navigation-result.json " + QByteArray(mutant.key) + ": expected true, got false";
        EXPECT_EQ(shell.lines(line), 1) << shell.printed.toStdString();
    }
}

TEST(NavigationCheck, AnExternalPasteClaimedOrAPictureMissingFailsTheRun)
{
    test::SelfCheckShell shell({QStringLiteral("--navigation-smoke-only")});
    ASSERT_TRUE(QDir().mkpath(shell.directory));
    QJsonObject record = NavigationCheck::verify(*shell.run);
    record.insert(QStringLiteral("actualExternalPasteTested"), true);
    shell.run->writeRecord(NavigationCheck::recordFile, record);
    ASSERT_TRUE(QFile::remove(shell.directory + QStringLiteral("/template-items.png")));
    for (const QString &name : NavigationCheck::snapshots())
        shell.run->requireSnapshot(name);
    shell.run->finish(false);
    EXPECT_EQ(shell.run->exitStatus(), 1);
    EXPECT_EQ(shell.lines("SELF-CHECK FAIL navigation-result.json actualExternalPasteTested: expected false, got true"),
              1)
        << shell.printed.toStdString();
    EXPECT_EQ(shell.lines("SELF-CHECK FAIL template-items.png: expected written, got missing"), 1)
        << shell.printed.toStdString();
}

// "actualExternalPasteTested" says whether the check pasted into another
// application, which it never does: false even when something asked for a
// paste keystroke during it. That keystroke fails the run at its end.
TEST(NavigationCheck, APasteKeystrokeDuringTheCheckFailsTheRunAtItsEndAndLeavesTheKeyFalse)
{
    test::SelfCheckShell shell({QStringLiteral("--navigation-smoke-only")});
    ASSERT_TRUE(QDir().mkpath(shell.directory));
    NavigationCheck::Paths paths = NavigationCheck::realPaths(*shell.delegate);
    paths.undoDelete = [&shell, undo = paths.undoDelete] {
        shell.keys->sendPaste(RunningApplication{.pid = 4242});
        undo();
    };
    const QJsonObject record = NavigationCheck::verify(*shell.run, paths);
    EXPECT_EQ(record.value(QStringLiteral("actualExternalPasteTested")), QJsonValue(false));
    EXPECT_EQ(falseKeys(record), QStringList());
    shell.run->writeRecord(NavigationCheck::recordFile, record);
    EXPECT_EQ(shell.lines("SELF-CHECK FAIL"), 0) << shell.printed.toStdString();
    shell.run->finish(false);
    EXPECT_EQ(shell.run->exitStatus(), 1);
    EXPECT_EQ(shell.lines("SELF-CHECK FAIL paste keystrokes: expected none, got 1"), 1) << shell.printed.toStdString();
}

// A picture of the palette that cannot be written is an artefact failure of
// the run, named with its cause, not only a picture missing at the end.
TEST(NavigationCheck, APictureThatCannotBeWrittenIsNamedWithItsCause)
{
    test::SelfCheckShell shell({QStringLiteral("--navigation-smoke-only")});
    ASSERT_TRUE(QDir().mkpath(shell.directory));
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full to stand in for a full folder";
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), shell.run->path(QStringLiteral("template-items.png"))));
    const QJsonObject record = NavigationCheck::verify(*shell.run);
    EXPECT_EQ(falseKeys(record), QStringList());
    shell.run->writeRecord(NavigationCheck::recordFile, record);
    for (const QString &name : NavigationCheck::snapshots())
        shell.run->requireSnapshot(name);
    shell.run->finish(false);
    EXPECT_EQ(shell.run->exitStatus(), 2);
    EXPECT_EQ(shell.lines("SELF-CHECK FAIL template-items.png: No space left on device"), 1)
        << shell.printed.toStdString();
    EXPECT_EQ(shell.lines(", 1 not written (template-items.png)"), 1) << shell.printed.toStdString();
}
