#include "TestSupport.h"
#include "fixtures/SelfCheckShell.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/PreviewState.h"
#include "app/model/appmodel/QuickPalette.h"
#include "app/selfcheck/FullRun.h"
#include "app/selfcheck/HistoryLayoutCheck.h"
#include "app/selfcheck/SelfCheckElements.h"
#include "app/shell/application/AppDelegate.h"
#include "app/shell/application/MenuPresenter.h"
#include "app/shell/application/PaletteController.h"
#include "app/shell/menus/NativeMenus.h"
#include "app/shell/panels/PalettePanel.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QScreen>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace ostrel;

namespace {

QStringList keys()
{
    QStringList names;
    for (const Expectation &expectation : HistoryLayoutCheck::expectations())
        names << expectation.key;
    return names;
}

// Runs the check with `paths` on a fresh shell, writes its record and ends the run.
struct HistoryRun {
    test::SelfCheckShell shell;
    QJsonObject record;

    explicit HistoryRun(const std::function<void(HistoryRun &, HistoryLayoutCheck::Paths &)> &fault = {})
    {
        EXPECT_TRUE(QDir().mkpath(shell.directory));
        HistoryLayoutCheck::Paths paths = HistoryLayoutCheck::realPaths();
        if (fault)
            fault(*this, paths);
        record = HistoryLayoutCheck::verify(*shell.run, paths);
        shell.run->writeRecord(HistoryLayoutCheck::recordFile, record);
        for (const QString &name : HistoryLayoutCheck::snapshots())
            shell.run->requireSnapshot(name);
        shell.run->finish(true);
    }
    QString path(const QString &name) const { return shell.directory + QLatin1Char('/') + name; }
};

} // namespace

TEST(HistoryLayoutCheck, EveryKeyHoldsAndEverySnapshotShowsItsWindow)
{
    // The palette and preview sizes are compared exactly on a 1280×800 screen.
    ASSERT_GE(QGuiApplication::primaryScreen()->availableGeometry().height(), 800);
    HistoryRun run;
    EXPECT_EQ(test::falseKeys(run.record, keys()), QStringList()) << run.shell.printed.toStdString();
    EXPECT_EQ(run.record.keys(), [] {
        QStringList sorted = keys();
        sorted.sort();
        return sorted;
    }());
    EXPECT_EQ(run.shell.run->exitStatus(), 0) << run.shell.printed.toStdString();

    // Each snapshot shows something, at the size of the window it names.
    const QSize any;
    const std::pair<const char *, QSize> shots[] = {
        {"history-library", any},
        {"history-minimum", QSize(780, 580)},
        {"history-groups", QSize(350, -1)},
        {"history-popup", QSize(350, -1)},
        {"svg-small-window", QSize(360, 400)},
        {"library-image-file", any},
        {"library-svg", any},
        {"twenty-item-folder", QSize(350, -1)},
        {"ten-folders", QSize(350, -1)},
        {"library-ten-folders", any},
    };
    for (const auto &[name, size] : shots) {
        const QImage image(run.path(QString::fromLatin1(name) + QStringLiteral(".png")));
        EXPECT_TRUE(SelfCheckElements::informative(image, {})) << name;
        if (size.width() > 0) {
            EXPECT_EQ(image.width(), size.width()) << name;
        }
        if (size.height() > 0) {
            EXPECT_EQ(image.height(), size.height()) << name;
        }
    }

    // The image fixture, exactly as drawn.
    const QImage fixture(run.path(HistoryLayoutCheck::imageFixture));
    ASSERT_EQ(fixture.size(), QSize(320, 180));
    EXPECT_EQ(fixture.pixelColor(0, 0), QColor(40, 110, 230, 255));
    EXPECT_EQ(fixture.pixelColor(159, 179), QColor(40, 110, 230, 255));
    EXPECT_EQ(fixture.pixelColor(160, 0), QColor(40, 200, 230, 255));
    EXPECT_EQ(fixture.pixelColor(319, 179), QColor(40, 200, 230, 255));

    // The check restores nothing: the model keeps the second fixture set
    // (the SVG clip first, then history clips 2 to 105), in groups of 10.
    const QList<Clip> &clips = run.shell.model().clips();
    ASSERT_EQ(clips.size(), 105);
    EXPECT_EQ(clips.first().source, QStringLiteral("SVG fixture"));
    EXPECT_EQ(clips.first().text.toString(), HistoryLayoutCheck::svgClip().text.toString());
    EXPECT_EQ(clips.at(1).text.toString(), QStringLiteral("確認用の履歴 2"));
    EXPECT_EQ(clips.last().text.toString(), QStringLiteral("確認用の履歴 105"));
    EXPECT_EQ(run.shell.model().preferences().historyGroupSize, 10);
    ASSERT_NE(run.shell.delegate->settingsWindow(), nullptr);
    EXPECT_TRUE(run.shell.delegate->settingsWindow()->isVisible());
}

TEST(HistoryLayoutCheck, EachFaultTurnsExactlyItsKeyFalseAndTheRunFailsNamingIt)
{
    using Paths = HistoryLayoutCheck::Paths;
    struct Mutant {
        QStringList keys; // the key the fault is aimed at, then those that follow from it
        std::function<void(HistoryRun &, Paths &)> fault;
    };
    // Wraps a path so that its `n`th call (from 1) takes `faulty` in place of the real one.
    const auto onCall = [](auto real, int n, auto faulty) {
        return [real, n, faulty, calls = std::make_shared<int>(0)](auto &&...arguments) {
            return ++*calls == n ? faulty(real, arguments...) : real(arguments...);
        };
    };
    const auto keyList = [](std::initializer_list<const char *> names) {
        QStringList list;
        for (const char *name : names)
            list << QString::fromLatin1(name);
        return list;
    };
    const Mutant mutants[] = {
        {keyList({"fiveItemsSetting"}),
         [](HistoryRun &, Paths &paths) {
             // The group size 5 is not taken: groups stay at 20.
             const auto real = paths.setGroupSize;
             paths.setGroupSize = [real](AppModel &model, std::optional<qint64> size) {
                 real(model, size == 5 ? std::optional<qint64>(20) : size);
             };
         }},
        {keyList({"popupCompactAndVisible"}),
         [](HistoryRun &run, Paths &) {
             // The palette one pixel wider.
             run.shell.delegate->palette()->panel()->setMinimumWidth(351);
         }},
        {keyList({"libraryUsesInlinePreviewOnly"}),
         [](HistoryRun &, Paths &paths) {
             // Selecting in the library brings up the preview panel.
             paths.selectInLibrary = [](AppDelegate &shell, const Clip &clip) {
                 shell.model()->previewState().setPreviewPinned(true);
                 shell.model()->previewState().select(clip, false);
             };
         }},
        {keyList({"searchResetsGroup"}),
         [](HistoryRun &, Paths &paths) {
             // A search keeps the open group's page.
             paths.setQuery = [](AppModel &model, const QString &text) {
                 const int page = model.palette().quickHistoryPage();
                 model.palette().setQuery(text);
                 if (!text.isEmpty())
                     model.palette().changeHistoryPage(page);
             };
         }},
        {keyList({"commandFRequestsSearchFocus"}),
         [](HistoryRun &, Paths &paths) {
             // Ctrl+F not handled.
             paths.key = [](AppDelegate &, QKeyEvent *) { return false; };
         }},
        {keyList({"nativeMenuKeepsTwentyItemBlock"}),
         [](HistoryRun &, Paths &paths) {
             // The history submenu puts every clip inline.
             paths.historyMenu = [](AppDelegate &shell) {
                 auto *menu = new QMenu;
                 NativeMenus::appendClipItems(NativeMenus::sortedHistory(shell.menuContent().clips), menu);
                 return menu;
             };
         }},
        {keyList({"ogpImageDecoded"}),
         [](HistoryRun &, Paths &paths) {
             // The artwork provider hands back no data.
             paths.artworkProvider = [](const QString &) {
                 ArtworkProvider provider = HistoryLayoutCheck::fileArtworkProvider(QString());
                 provider.load = [](const QString &, ArtworkProvider::Delivery deliver) -> std::function<void()> {
                     deliver(std::nullopt);
                     return {};
                 };
                 return provider;
             };
         }},
        {keyList({"minimumSnapshotSaved"}),
         [](HistoryRun &run, Paths &paths) {
             // An earlier run's picture is there, and this run's cannot be written.
             QFile stale(run.path(QStringLiteral("history-minimum.png")));
             EXPECT_TRUE(stale.open(QIODevice::WriteOnly) && stale.write("earlier run") > 0);
             stale.close();
             const auto real = paths.snapshot;
             paths.snapshot = [real](SelfCheckRun &check, const QString &name, QWidget *window) {
                 return name == QLatin1String("history-minimum") ? SelfCheckRun::Snapshot::writeFailed
                                                                 : real(check, name, window);
             };
         }},
        {keyList({"historyStartsAtGroupsWithoutPasteTarget", "returnOpensGroupWithoutCopy"}),
         [onCall](HistoryRun &, Paths &paths) {
             // The first fixture set arrives with its first group open (where Return copies).
             paths.commit = onCall(paths.commit, 1, [](auto real, AppModel &model, const QList<Clip> &clips) {
                 real(model, clips);
                 model.palette().enterHistoryGroup(0);
             });
         }},
        {keyList({"returnOpensGroupWithoutCopy"}),
         [onCall](HistoryRun &, Paths &paths) {
             // Return on a group acts twice: it opens the group and copies its first clip.
             paths.returnKey = onCall(paths.returnKey, 1, [](auto real, AppModel &model) {
                 real(model);
                 real(model);
             });
         }},
        {keyList({"defaultTwentyItems"}),
         [onCall](HistoryRun &, Paths &paths) {
             // Return on the first group opens the second.
             paths.returnKey = onCall(paths.returnKey, 1, [](auto real, AppModel &model) {
                 real(model);
                 model.palette().changeHistoryPage(1);
             });
         }},
        {keyList({"secondGroupReturnCopiesItsSelection"}),
         [onCall](HistoryRun &, Paths &paths) {
             // Return inside the second group does nothing.
             paths.returnKey = onCall(paths.returnKey, 2, [](auto, AppModel &) {});
         }},
        {keyList({"lastGroupContainsRemainder", "nativeMenuKeepsTwentyItemBlock"}),
         [](HistoryRun &, Paths &paths) {
             // The web address clip is lost on the way in: the last group of
             // the palette and of the native menu holds 5.
             const auto real = paths.commit;
             paths.commit = [real](AppModel &model, const QList<Clip> &clips) {
                 QList<Clip> kept = clips;
                 kept.removeIf([](const Clip &clip) { return clip.text.toString() == FullRun::webAddress; });
                 real(model, kept);
             };
         }},
        {keyList({"twentyItemsSetting"}),
         [onCall](HistoryRun &, Paths &paths) {
             // The first group size of 20 is stored as 10.
             paths.setGroupSize = onCall(paths.setGroupSize, 1,
                                         [](auto real, AppModel &model, std::optional<qint64>) { real(model, 10); });
         }},
        {keyList({"twentyItemFolderSecondPage"}),
         [onCall](HistoryRun &, Paths &paths) {
             // The second group size of 20 is stored as 30 (calls: 20, none, 10, 5, 20).
             paths.setGroupSize = onCall(paths.setGroupSize, 5,
                                         [](auto real, AppModel &model, std::optional<qint64>) { real(model, 30); });
         }},
        {keyList({"smallPreviewVisible"}),
         [](HistoryRun &run, Paths &) {
             // The small preview one pixel wider.
             run.shell.delegate->menus()->previewPanel()->setMinimumWidth(361);
         }},
        {keyList({"fileImageResolved"}),
         [](HistoryRun &run, Paths &paths) {
             // The image file is unreadable while the library shows it (and
             // drawn again afterwards for the link artwork).
             const QString file = run.path(HistoryLayoutCheck::imageFixture);
             const auto real = paths.snapshot;
             paths.snapshot = [real, file](SelfCheckRun &check, const QString &name, QWidget *window) {
                 if (name == QLatin1String("library-image-file")) {
                     QFile broken(file);
                     EXPECT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate)
                                 && broken.write("no image") > 0);
                 } else if (name == QLatin1String("library-svg")) {
                     EXPECT_TRUE(HistoryLayoutCheck::fixtureImage().save(file, "PNG"));
                 }
                 return real(check, name, window);
             };
         }},
        {keyList({"tenFoldersWithoutScroll", "eleventhFolderReachable", "lastFolderHasFiveItems",
                  "keyboardCrossesFolderPage"}),
         [onCall](HistoryRun &, Paths &paths) {
             // The second fixture set arrives without its last five clips: ten
             // groups, so no eleventh to reach, open or cross to.
             paths.commit = onCall(paths.commit, 5, [](auto real, AppModel &model, const QList<Clip> &clips) {
                 real(model, clips.first(100));
             });
         }},
        {keyList({"lastFolderHasFiveItems"}),
         [onCall](HistoryRun &, Paths &paths) {
             // The second fixture set arrives without its last clip.
             paths.commit = onCall(paths.commit, 5, [](auto real, AppModel &model, const QList<Clip> &clips) {
                 real(model, clips.first(clips.size() - 1));
             });
         }},
    };
    for (const Mutant &mutant : mutants) {
        SCOPED_TRACE(mutant.keys.join(QLatin1Char(' ')).toStdString());
        HistoryRun run(mutant.fault);
        QStringList expected = mutant.keys;
        expected.sort();
        QStringList found = test::falseKeys(run.record, keys());
        found.sort();
        EXPECT_EQ(found, expected);
        EXPECT_EQ(run.shell.run->exitStatus(), 1);
        for (const QString &key : mutant.keys) {
            EXPECT_EQ(run.shell.lines("SELF-CHECK FAIL history-result.json " + key.toUtf8() + ":"), 1)
                << run.shell.printed.toStdString();
        }
    }
}
