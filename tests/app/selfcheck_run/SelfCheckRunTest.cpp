#include "FixturePages.h"
#include "TestSupport.h"
#include "x11/X11TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ostrel;

namespace {

struct Outcome {
    int status = -1;
    QByteArray errors;
};

// Runs the executable with the arguments and waits for it to end.
Outcome runOstrel(const test::AppHome &home, const QStringList &arguments)
{
    QProcess process;
    process.setProcessEnvironment(home.environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QStringLiteral(OSTREL_EXECUTABLE), arguments);
    if (!process.waitForFinished(80000)) {
        process.kill();
        process.waitForFinished(5000);
        return {-1, process.readAllStandardError() + "\n(killed: no end within 80 s)"};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardError()};
}

QJsonObject readRecord(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

// The web engine of a child run: its sandbox cannot start as root (CI), and
// no host name but the loopback address resolves in it (the checks need no
// network; the live phases fetch only this test's own pages).
void prepareWebEngine(test::AppHome &home)
{
    home.environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    home.environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
                            QStringLiteral("--host-resolver-rules=\"MAP * ~NOTFOUND, EXCLUDE 127.0.0.1\""));
}

// A run of the real executable into a fresh folder ("<temporary>/check"),
// kept for a look when the run did not end with status 0.
struct SmokeRun {
    test::AppHome home;
    QTemporaryDir folder;
    QString directory = folder.path() + QStringLiteral("/check");
    Outcome outcome;

    // With `web`, the child's web engine is prepared as CI needs it.
    explicit SmokeRun(bool web = false)
    {
        if (web)
            prepareWebEngine(home);
    }
    // "--smoke-test <directory>" and the arguments.
    const Outcome &run(const QStringList &arguments)
    {
        outcome = runOstrel(home, QStringList{QStringLiteral("--smoke-test"), directory} + arguments);
        if (outcome.status != 0)
            folder.setAutoRemove(false);
        return outcome;
    }
    // What a failed expectation prints: where the folder is kept and what the run said.
    std::string report() const
    {
        return "its folder is kept at " + directory.toStdString() + "\n" + outcome.errors.toStdString();
    }
    // True when the summary of `record` counts no failure.
    bool passed(const char *record) const
    {
        return outcome.errors.contains("SELF-CHECK SUMMARY " + QByteArray(record) + ": 0 of ");
    }
    QString path(const QString &name) const { return directory + QLatin1Char('/') + name; }
    QJsonObject record(const QString &file) const { return readRecord(path(file)); }
};

QStringList socketFolders(const test::AppHome &home)
{
    return QDir(home.dir.path() + QStringLiteral("/run"))
        .entryList({QStringLiteral("qz-agent-smoke-*")}, QDir::AllEntries | QDir::System | QDir::Hidden);
}

} // namespace

TEST(SelfCheckModes, TheAgentAndPermissionModesPassTwiceIntoTheSameFolderAndLeaveTheUsersFilesAlone)
{
    OSTREL_REQUIRE_X11();
    struct Mode {
        const char *flag;
        const char *record;
        QStringList snapshots;
    };
    const Mode modes[] = {
        {"--agent-smoke-only", "agent-result.json", {}},
        {"--permissions-smoke-only",
         "permissions-result.json",
         {QStringLiteral("permissions-reconnect.png"), QStringLiteral("permissions-connected.png")}},
    };
    for (const Mode &mode : modes) {
        test::AppHome home;
        QTemporaryDir run;
        const QString directory = run.path() + QStringLiteral("/check");
        QJsonObject first;
        for (int round = 1; round <= 2; ++round) {
            // "--keep-open" is not honoured by these modes: they always quit.
            const Outcome outcome = runOstrel(home,
                                              {QStringLiteral("--smoke-test"), directory,
                                               QString::fromLatin1(mode.flag), QStringLiteral("--keep-open")});
            if (outcome.status != 0) {
                run.setAutoRemove(false); // kept for a look
                ADD_FAILURE() << mode.flag << " round " << round << " ended with " << outcome.status
                              << "; its folder is kept at " << directory.toStdString() << "\n"
                              << outcome.errors.toStdString();
                return;
            }
            EXPECT_TRUE(outcome.errors.contains("SELF-CHECK SUMMARY " + QByteArray(mode.record) + ": 0 of "))
                << outcome.errors.toStdString();
            EXPECT_FALSE(outcome.errors.contains("SELF-CHECK FAIL")) << outcome.errors.toStdString();
            const QJsonObject record = readRecord(directory + QLatin1Char('/') + QString::fromLatin1(mode.record));
            EXPECT_FALSE(record.isEmpty());
            for (const QString &png : mode.snapshots)
                EXPECT_GT(QFileInfo(directory + QLatin1Char('/') + png).size(), 0) << png.toStdString();
            if (round == 1)
                first = record;
            else
                EXPECT_EQ(record, first) << "a second run into the same folder gives the same verdicts";
        }
        // Its log and its throw-away vault live in the given folder only.
        EXPECT_TRUE(QFile::exists(directory + QStringLiteral("/diagnostics/pipeline.jsonl")));
        EXPECT_TRUE(QDir(directory + QStringLiteral("/vault")).exists());
        EXPECT_FALSE(QDir(home.dir.path() + QStringLiteral("/data/Ostrel")).exists());
        EXPECT_FALSE(QDir(home.dir.path() + QStringLiteral("/config/Ostrel")).exists());
        // No single-instance guard in this mode, and no socket folder left behind.
        EXPECT_FALSE(QDir(home.dir.path() + QStringLiteral("/run/ostrel")).exists());
        EXPECT_EQ(socketFolders(home), QStringList()) << mode.flag;
    }
}

TEST(SelfCheckModes, TheHistoryModePassesWithItsRecordAndEverySnapshot)
{
    OSTREL_REQUIRE_X11();
    const test::WindowManager manager;
    ASSERT_TRUE(manager.isRunning()) << manager.problem().toStdString();
    SmokeRun smoke;
    ASSERT_EQ(smoke.run({QStringLiteral("--history-smoke-only")}).status, 0) << smoke.report();
    EXPECT_TRUE(smoke.passed("history-result.json")) << smoke.report();
    const QJsonObject record = smoke.record(QStringLiteral("history-result.json"));
    EXPECT_EQ(record.size(), 23);
    for (auto it = record.constBegin(); it != record.constEnd(); ++it)
        EXPECT_EQ(it.value(), QJsonValue(true)) << it.key().toStdString();
    for (const char *name : {"history-library", "history-minimum", "history-groups", "history-popup",
                             "svg-small-window", "library-image-file", "library-svg", "twenty-item-folder",
                             "ten-folders", "library-ten-folders", "image-fixture"}) {
        const QImage image(smoke.path(QString::fromLatin1(name) + QStringLiteral(".png")));
        EXPECT_FALSE(image.isNull()) << name;
    }
}

TEST(SelfCheckModes, TheNavigationModePassesWithItsRecordAndBothPicturesOfThePalette)
{
    OSTREL_REQUIRE_X11();
    const test::WindowManager windowManager;
    ASSERT_TRUE(windowManager.isRunning()) << windowManager.problem().toStdString();
    SmokeRun smoke;
    ASSERT_EQ(smoke.run({QStringLiteral("--navigation-smoke-only")}).status, 0) << smoke.report();
    EXPECT_TRUE(smoke.passed("navigation-result.json")) << smoke.report();
    EXPECT_FALSE(smoke.outcome.errors.contains("SELF-CHECK FAIL")) << smoke.report();
    const QJsonObject record = smoke.record(QStringLiteral("navigation-result.json"));
    EXPECT_EQ(record.size(), 20);
    EXPECT_EQ(record.value(QStringLiteral("folderReorder")), QJsonValue(true));
    EXPECT_EQ(record.value(QStringLiteral("actualExternalPasteTested")), QJsonValue(false));
    for (const char *name : {"template-folders.png", "template-items.png"}) {
        // The palette, 350 wide, as it was shown: never a blank or uniform picture.
        const QImage image(smoke.path(QString::fromLatin1(name)));
        ASSERT_FALSE(image.isNull()) << name;
        EXPECT_EQ(image.width(), 350) << name;
        EXPECT_GT(image.height(), 100) << name;
        bool varied = false;
        const QRgb first = image.pixel(0, 0);
        for (int y = 0; y < image.height() && !varied; ++y) {
            for (int x = 0; x < image.width() && !varied; ++x)
                varied = image.pixel(x, y) != first;
        }
        EXPECT_TRUE(varied) << name << " is uniform";
    }
}

// The visual previews mode with the web engine's own pages: every verdict
// holds, its record is written and every picture it must leave is there. The
// engine's sandbox cannot start as root (CI): the test turns it off for the
// child, as the environment of the web tests does. No host name resolves in
// the child's pages: the check needs no network.
TEST(SelfCheckModes, TheVisualModePassesWithItsRecordAndPictures)
{
    OSTREL_REQUIRE_X11();
    SmokeRun smoke(true);
    ASSERT_EQ(smoke.run({QStringLiteral("--visual-smoke-only")}).status, 0) << smoke.report();
    EXPECT_TRUE(smoke.passed("visual-result.json")) << smoke.report();
    const QJsonObject record = smoke.record(QStringLiteral("visual-result.json"));
    EXPECT_EQ(record.size(), 10);
    EXPECT_EQ(record.value(QStringLiteral("liveLink")).toObject(), QJsonObject({{QStringLiteral("requested"), false}}));
    for (const char *png :
         {"svg-rendered", "page-fixture", "ai-handoff", "svg-native-view", "compact-preview", "image-preview"})
        EXPECT_GT(QFileInfo(smoke.path(QLatin1String(png) + QStringLiteral(".png"))).size(), 0) << png;
}

// The visual check with both live phases against pages this test serves on the
// loopback interface: the "liveLink" record holds every key, and nothing but
// the fixture's pages was fetched (the engine resolves no host name here).
TEST(SelfCheckModes, TheVisualModeRunsTheLiveLinkAndScrollPhasesAgainstTheLocalPages)
{
    OSTREL_REQUIRE_X11();
    test::WindowManager windowManager;
    ASSERT_TRUE(windowManager.isRunning()) << windowManager.problem().toStdString();
    test::FixturePages pages;
    ASSERT_TRUE(pages.listening());
    SmokeRun smoke(true);
    const Outcome &outcome
        = smoke.run({QStringLiteral("--visual-smoke-only"), QStringLiteral("--preview-url"),
                     pages.url(test::FixturePages::ogpPath).toString(), QStringLiteral("--scroll-fixture"),
                     pages.url(test::FixturePages::scrollPath).toString()});
    const QJsonObject liveLink
        = smoke.record(QStringLiteral("visual-result.json")).value(QStringLiteral("liveLink")).toObject();
    EXPECT_EQ(outcome.status, 0) << smoke.report();
    EXPECT_FALSE(outcome.errors.contains("SELF-CHECK FAIL visual-result.json liveLink")) << smoke.report();

    for (const char *key : {"requested",
                            "ogpReceived",
                            "firstViewReceived",
                            "inlineOGPReceived",
                            "inlineCancelled",
                            "nativeWheelScrollsWithHandoff",
                            "scrolls",
                            "clipboardPreserved",
                            "opensInteractivePanel",
                            "inlineWebPageLoaded",
                            "shortcutBuildsNativeMenu",
                            "nativeRowFound",
                            "nativeRowAligned",
                            "nativeMenuStayedOpenOnHover",
                            "nativePreviewLoadedOnHover",
                            "wheelWhileNativeMenuOpen",
                            "nativeMenuTrackingTimerFired",
                            "nativeMenuWindowDetected",
                            "nativeMenuEventHookInstalled",
                            "webExistsDuringNativeMenu",
                            "webReadyDuringNativeMenu",
                            "wheelDeliveredToNativeMenuHook"})
        EXPECT_EQ(liveLink.value(QString::fromLatin1(key)), QJsonValue(true)) << key;
    EXPECT_EQ(liveLink.value(QStringLiteral("host")), QJsonValue(QStringLiteral("127.0.0.1")));
    EXPECT_EQ(liveLink.value(QStringLiteral("error")), QJsonValue(QString()));
    for (const char *png : {"page-live.png", "inline-url.png", "web-scrolled.png"})
        EXPECT_GT(QFileInfo(smoke.path(QString::fromLatin1(png))).size(), 0) << png;

    EXPECT_TRUE(pages.onlyFixturePathsRequested()) << pages.requests().keys().join(' ').toStdString();
    EXPECT_GE(pages.requests().value(test::FixturePages::ogpPath), 1);
    EXPECT_GE(pages.requests().value(test::FixturePages::scrollPath), 1);
}

// The full run as CI runs it: the screen test on the run's own fixture window
// and both live phases against pages this test serves on the loopback
// interface. Every verdict of "result.json" holds (23 keys, the nested
// records judged by their own tables), and nothing but the fixture's pages
// was fetched (the engine resolves no other host name here).
TEST(SelfCheckModes, TheFullRunWithTheScreenTestAndTheLivePagesHoldsEveryVerdict)
{
    OSTREL_REQUIRE_X11();
    test::WindowManager manager;
    ASSERT_TRUE(manager.isRunning()) << manager.problem().toStdString();
    test::FixturePages pages;
    ASSERT_TRUE(pages.listening());
    SmokeRun smoke(true);
    const Outcome &outcome
        = smoke.run({QStringLiteral("--screen-test"), QStringLiteral("--preview-url"),
                     pages.url(test::FixturePages::ogpPath).toString(), QStringLiteral("--scroll-fixture"),
                     pages.url(test::FixturePages::scrollPath).toString()});
    EXPECT_EQ(outcome.status, 0) << smoke.report();
    EXPECT_FALSE(outcome.errors.contains("SELF-CHECK FAIL")) << smoke.report();
    EXPECT_TRUE(smoke.passed("result.json")) << smoke.report();
    const QJsonObject result = smoke.record(QStringLiteral("result.json"));
    EXPECT_EQ(result.size(), 23);

    const QJsonObject record = result.value(QStringLiteral("screenPipeline")).toObject();
    EXPECT_EQ(record.value(QStringLiteral("status")).toString(), QStringLiteral("captured"));
    EXPECT_EQ(record.value(QStringLiteral("backend")).toString(), QStringLiteral("x11-direct"));
    EXPECT_EQ(record.value(QStringLiteral("scope")).toString(), QStringLiteral("own-window"));
    EXPECT_EQ(record.value(QStringLiteral("pixelWidth")).toInt(), 680);
    EXPECT_EQ(record.value(QStringLiteral("pixelHeight")).toInt(), 300);
    EXPECT_EQ(QImage(smoke.path(QStringLiteral("screen-fixture.png"))).size(), QSize(680, 300));
    EXPECT_EQ(smoke.record(QStringLiteral("selection-rect.json")).value(QStringLiteral("width")).toInt(), 680);

    EXPECT_TRUE(pages.onlyFixturePathsRequested()) << pages.requests().keys().join(' ').toStdString();
    for (const QByteArray &path : {test::FixturePages::ogpPath, test::FixturePages::scrollPath})
        EXPECT_GE(pages.requests().value(path), 1) << path.constData();
    if (HasFailure())
        smoke.folder.setAutoRemove(false); // kept for a look
}

TEST(SelfCheckScreenPipeline, TheExternalFixtureProgramsWindowIsCapturedAndRead)
{
    OSTREL_REQUIRE_X11();
    test::WindowManager manager;
    ASSERT_TRUE(manager.isRunning()) << manager.problem().toStdString();
    SmokeRun smoke(true);
    const QString description = smoke.folder.path() + QStringLiteral("/fixture.json");
    QProcess fixture;
    fixture.setProcessEnvironment(smoke.home.environment);
    fixture.start(QStringLiteral(OSTREL_EXTERNAL_FIXTURE), {description});
    ASSERT_TRUE(fixture.waitForStarted(30000));
    const bool described = test::waitUntil([&] { return QFile::exists(description); }, 30000);
    if (described)
        smoke.run({QStringLiteral("--external-screen-test"), description});
    const Outcome &outcome = smoke.outcome;
    const bool fixtureStayed = fixture.state() == QProcess::Running;
    fixture.terminate();
    if (!fixture.waitForFinished(30000)) {
        fixture.kill();
        fixture.waitForFinished(30000);
    }
    ASSERT_TRUE(described) << "the fixture program wrote no description";
    EXPECT_TRUE(fixtureStayed) << "the check neither launches nor ends the fixture";
    const QJsonObject record
        = smoke.record(QStringLiteral("result.json")).value(QStringLiteral("screenPipeline")).toObject();
    EXPECT_EQ(record.value(QStringLiteral("status")).toString(), QStringLiteral("captured")) << smoke.report();
    EXPECT_EQ(record.value(QStringLiteral("scope")).toString(), QStringLiteral("external-window"));
    for (const char *key : {"copied", "stored", "englishRecognized", "japaneseRecognized"})
        EXPECT_EQ(record.value(QLatin1String(key)), QJsonValue(true)) << key << "\n" << smoke.report();
    EXPECT_EQ(outcome.status, 0) << smoke.report();
    if (HasFailure())
        smoke.folder.setAutoRemove(false);
}
