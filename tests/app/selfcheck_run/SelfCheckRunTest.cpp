#include "TestSupport.h"
#include "x11/X11TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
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
    if (!process.waitForFinished(180000)) {
        process.kill();
        process.waitForFinished(5000);
        return {-1, process.readAllStandardError() + "\n(killed: no end within 180 s)"};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardError()};
}

QJsonObject readRecord(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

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

namespace {

// The full run's "screenPipeline" record (the other checks of the run are not judged here).
QJsonObject screenRecord(const QString &directory)
{
    return readRecord(directory + QStringLiteral("/result.json")).value(QStringLiteral("screenPipeline")).toObject();
}

// Whether the full run's verdict lines say nothing against the screen record.
QStringList screenFailures(const QByteArray &errors)
{
    QStringList found;
    for (const QByteArray &line : errors.split('\n'))
        if (line.contains("SELF-CHECK FAIL result.json screenPipeline"))
            found << QString::fromUtf8(line);
    return found;
}

} // namespace

TEST(SelfCheckScreenPipeline, TheOwnFixtureWindowIsCapturedAndReadThroughTheWorker)
{
    OSTREL_REQUIRE_X11();
    test::WindowManager manager;
    ASSERT_TRUE(manager.isRunning()) << manager.problem().toStdString();
    test::AppHome home;
    QTemporaryDir run;
    const QString directory = run.path() + QStringLiteral("/check");
    const Outcome outcome
        = runOstrel(home, {QStringLiteral("--smoke-test"), directory, QStringLiteral("--screen-test")});
    const QJsonObject record = screenRecord(directory);
    EXPECT_EQ(record.value(QStringLiteral("status")).toString(), QStringLiteral("captured"))
        << outcome.errors.toStdString();
    EXPECT_EQ(record.value(QStringLiteral("backend")).toString(), QStringLiteral("x11-direct"));
    EXPECT_EQ(record.value(QStringLiteral("scope")).toString(), QStringLiteral("own-window"));
    for (const char *key : {"copied", "stored", "englishRecognized", "japaneseRecognized"})
        EXPECT_EQ(record.value(QLatin1String(key)), QJsonValue(true)) << key << "\n" << outcome.errors.toStdString();
    EXPECT_EQ(record.value(QStringLiteral("pixelWidth")).toInt(), 680);
    EXPECT_EQ(record.value(QStringLiteral("pixelHeight")).toInt(), 300);
    EXPECT_EQ(screenFailures(outcome.errors), QStringList());
    const QImage captured(directory + QStringLiteral("/screen-fixture.png"));
    EXPECT_EQ(captured.size(), QSize(680, 300));
    EXPECT_EQ(readRecord(directory + QStringLiteral("/selection-rect.json")).value(QStringLiteral("width")).toInt(),
              680);
    if (HasFailure())
        run.setAutoRemove(false); // kept for a look
}

TEST(SelfCheckScreenPipeline, TheExternalFixtureProgramsWindowIsCapturedAndRead)
{
    OSTREL_REQUIRE_X11();
    test::WindowManager manager;
    ASSERT_TRUE(manager.isRunning()) << manager.problem().toStdString();
    test::AppHome home;
    QTemporaryDir run;
    const QString description = run.path() + QStringLiteral("/fixture.json");
    QProcess fixture;
    fixture.setProcessEnvironment(home.environment);
    fixture.start(QStringLiteral(OSTREL_EXTERNAL_FIXTURE), {description});
    ASSERT_TRUE(fixture.waitForStarted(30000));
    const bool described = test::waitUntil([&] { return QFile::exists(description); }, 30000);
    const QString directory = run.path() + QStringLiteral("/check");
    Outcome outcome;
    if (described)
        outcome = runOstrel(
            home, {QStringLiteral("--smoke-test"), directory, QStringLiteral("--external-screen-test"), description});
    const bool fixtureStayed = fixture.state() == QProcess::Running;
    fixture.terminate();
    if (!fixture.waitForFinished(30000)) {
        fixture.kill();
        fixture.waitForFinished(30000);
    }
    ASSERT_TRUE(described) << "the fixture program wrote no description";
    EXPECT_TRUE(fixtureStayed) << "the check neither launches nor ends the fixture";
    const QJsonObject record = screenRecord(directory);
    EXPECT_EQ(record.value(QStringLiteral("status")).toString(), QStringLiteral("captured"))
        << outcome.errors.toStdString();
    EXPECT_EQ(record.value(QStringLiteral("scope")).toString(), QStringLiteral("external-window"));
    for (const char *key : {"copied", "stored", "englishRecognized", "japaneseRecognized"})
        EXPECT_EQ(record.value(QLatin1String(key)), QJsonValue(true)) << key << "\n" << outcome.errors.toStdString();
    EXPECT_EQ(screenFailures(outcome.errors), QStringList());
    if (HasFailure())
        run.setAutoRemove(false);
}
