/*
 * Tests for the self-check launcher, run, watchdog and folder helpers, all driven through a
 * SelfCheckShell fixture that captures what the run prints, how often it terminated and its exit
 * status. A mode is chosen from the flags with modeFor, and start runs either stub or built
 * checks. The tests then read the SELF-CHECK FAIL, INFO and SUMMARY lines and the exit status: 0
 * when all verdicts hold, 1 when a verdict fails, 2 when a record or picture could not be written,
 * and 3 when the watchdog fires. Folder helpers remove a mode's files before a rerun and report
 * what they could not remove.
 */
#include "TestSupport.h"
#include "fixtures/SelfCheckShell.h"

#include "app/model/appmodel/HistoryStore.h"
#include "app/selfcheck/SelfCheckExpectations.h"
#include "app/selfcheck/SelfCheckFolder.h"
#include "app/selfcheck/SelfCheckLauncher.h"
#include "app/selfcheck/VisualPreviewsCheck.h"
#include "app/views/webpreview/WebPreviewLoader.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "platform/desktop/fake/FakeKeySynthesizer.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <thread>

#include <unistd.h>

using namespace ostrel;
using SelfCheckLauncher::Mode;

namespace {

// Checks that only say that they ran.
SelfCheckLauncher::Checks stubs(QStringList &ran)
{
    // Each narrow stub appends its name to ran and returns a record holding only "ran". ran is
    // captured by reference, so the caller's list must outlive the checks.
    SelfCheckLauncher::Checks checks;
    const auto stub = [&ran](const char *name) {
        return [&ran, name](SelfCheckRun &) {
            ran << QString::fromLatin1(name);
            return QJsonObject{{QStringLiteral("ran"), true}};
        };
    };
    checks.history = stub("history");
    checks.agent = stub("agent");
    checks.navigation = stub("navigation");
    checks.permissions = stub("permissions");
    checks.visual = stub("visual");
    // The full check returns no record, so the stub ends the run itself.
    checks.full = [&ran](SelfCheckRun &run) {
        ran << QStringLiteral("full");
        run.finish(false);
    };
    return checks;
}

// Builds an argument list from Latin-1 flag names.
QStringList flags(std::initializer_list<const char *> names)
{
    QStringList list;
    for (const char *name : names)
        list << QString::fromLatin1(name);
    return list;
}

} // namespace

TEST(SelfCheckLauncher, TheFirstNarrowFlagOfTheTableWinsWhereverItStands)
{
    struct Case {
        QStringList arguments;
        const char *runs;
        const char *record;
    };
    // In each pair the flag that loses comes first, so its position among the arguments does not
    // decide the mode. History beats agent, navigation beats permissions, and permissions beats
    // visual. --keep-open alone is no narrow flag, so the full run is chosen and no record file is
    // checked.
    const Case cases[] = {
        {flags({"--agent-smoke-only", "--history-smoke-only"}), "history", "history-result.json"},
        {flags({"--permissions-smoke-only", "--navigation-smoke-only"}), "navigation", "navigation-result.json"},
        {flags({"--visual-smoke-only", "--permissions-smoke-only"}), "permissions", "permissions-result.json"},
        {flags({"--visual-smoke-only"}), "visual", "visual-result.json"},
        {flags({"--agent-smoke-only"}), "agent", "agent-result.json"},
        {flags({"--keep-open"}), "full", nullptr},
    };
    for (const Case &c : cases) {
        test::SelfCheckShell shell(c.arguments);
        QStringList ran;
        SelfCheckLauncher::start(*shell.run, SelfCheckLauncher::modeFor(shell.run->arguments()), stubs(ran));
        // A narrow check is deferred to the event loop, so right after start its stub must not
        // have run yet. The full case is exempt from this check.
        if (QString::fromLatin1(c.runs) != QLatin1String("full")) {
            EXPECT_TRUE(ran.isEmpty()) << "a narrow check waits for the event loop";
        }
        // Polls for up to 20 s until the run reports itself finished.
        ASSERT_TRUE(test::waitUntil([&] { return shell.run->finished(); }, 20000)) << c.runs;
        EXPECT_EQ(ran, QStringList{QString::fromLatin1(c.runs)});
        // A narrow mode writes its stub's record as <mode>-result.json in the shell's folder.
        if (c.record) {
            EXPECT_TRUE(QFile::exists(shell.directory + QLatin1Char('/') + QString::fromLatin1(c.record))) << c.record;
        }
    }
}

TEST(SelfCheckLauncher, KeepOpenIsHonouredOnlyByTheModesThatAllowIt)
{
    struct Case {
        const char *flag;
        bool staysOpen;
    };
    // With --keep-open, history, navigation and visual stay open, while agent and permissions
    // still terminate.
    const Case cases[] = {{"--history-smoke-only", true},
                          {"--agent-smoke-only", false},
                          {"--navigation-smoke-only", true},
                          {"--permissions-smoke-only", false},
                          {"--visual-smoke-only", true}};
    for (const Case &c : cases) {
        for (const bool keepOpen : {false, true}) {
            QStringList arguments{QString::fromLatin1(c.flag)};
            if (keepOpen)
                arguments << QStringLiteral("--keep-open");
            test::SelfCheckShell shell(arguments);
            QStringList ran;
            SelfCheckLauncher::start(*shell.run, SelfCheckLauncher::modeFor(arguments), stubs(ran));
            ASSERT_TRUE(test::waitUntil([&] { return shell.run->finished(); }, 20000));
            // Without --keep-open, every mode terminates exactly once.
            EXPECT_EQ(shell.terminations, keepOpen && c.staysOpen ? 0 : 1) << c.flag << " keep-open " << keepOpen;
        }
    }
    // The navigation mode left open shows the template manager.
    test::SelfCheckShell shell(flags({"--navigation-smoke-only", "--keep-open"}));
    QStringList ran;
    SelfCheckLauncher::start(*shell.run, SelfCheckLauncher::modeFor(shell.run->arguments()), stubs(ran));
    ASSERT_TRUE(test::waitUntil([&] { return shell.run->finished(); }, 20000));
    // Left open, the navigation mode shows the settings window on its templates page.
    ASSERT_NE(shell.delegate->settingsWindow(), nullptr);
    EXPECT_TRUE(shell.delegate->settingsWindow()->isVisible());
    EXPECT_EQ(shell.model().requestedPage(), SettingsPage::templates);
}

TEST(SelfCheckLauncher, ANarrowModeWhoseFolderIsAFileWritesNoRecordAndEndsWithStatusTwo)
{
    // The run's folder path is an existing empty file, so no record can be written into it.
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/file");
    ASSERT_TRUE(test::emptyFileAt(folder));
    test::SelfCheckShell shell(flags({"--agent-smoke-only"}), folder);
    QStringList ran;
    SelfCheckLauncher::start(*shell.run, SelfCheckLauncher::modeFor(shell.run->arguments()), stubs(ran));
    ASSERT_TRUE(test::waitUntil([&] { return shell.run->finished(); }, 20000));
    EXPECT_EQ(shell.run->exitStatus(), 2);
    // The file is neither removed nor replaced by a folder.
    EXPECT_TRUE(QFileInfo(folder).isFile());
    // The record that could not be written is named once (besides the verdicts of the stub's record).
    EXPECT_EQ(shell.lines("SELF-CHECK FAIL agent-result.json: "), 1) << shell.printed.toStdString();
    EXPECT_EQ(shell.lines("SELF-CHECK SUMMARY"), 1);
    // The summary never reads like a pass: it counts what was not written.
    EXPECT_EQ(shell.lines("SELF-CHECK SUMMARY no record: "), 1) << shell.printed.toStdString();
    // The summary counts the unwritten record and names it in brackets.
    EXPECT_EQ(shell.lines(", 1 not written (agent-result.json)"), 1) << shell.printed.toStdString();
    EXPECT_EQ(shell.terminations, 1);
}

TEST(SelfCheckLauncher, AFullRunWhoseFolderIsAFileWritesTheFailureLineOnce)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/file");
    ASSERT_TRUE(test::emptyFileAt(folder));
    test::SelfCheckShell shell({}, folder);
    // Uses the real built checks, so the full run tries its own snapshots into the unusable
    // folder.
    SelfCheckLauncher::start(*shell.run, SelfCheckLauncher::modeFor(shell.run->arguments()),
                             SelfCheckLauncher::builtChecks());
    ASSERT_TRUE(test::waitUntil([&] { return shell.run->finished(); }, 30000));
    // The artefact failure line is printed once, not once per snapshot that failed.
    EXPECT_EQ(shell.printed.count("Smoke artifact failure\n"), 1) << shell.printed.toStdString();
    EXPECT_EQ(shell.run->exitStatus(), 2);
    EXPECT_EQ(shell.terminations, 1);
    // In a full run the folder itself is what counts as not written, beside one judged verdict
    // that held.
    EXPECT_EQ(shell.lines("SELF-CHECK SUMMARY no record: 0 of 1 failed, 1 not written (" + folder.toUtf8() + ")"), 1)
        << shell.printed.toStdString();
}

// A rerun into the same folder starts without anything its mode may leave,
// pictures of phases its flags asked for last time included; other modes'
// files and the user's own stay.
TEST(SelfCheckLauncher, ARerunRemovesEverythingItsModeMayLeaveAndNothingElse)
{
    // Phase pictures belong to the full and visual modes. Screen files belong to the full mode
    // only.
    const QStringList phaseFiles{"page-live.png", "inline-url.png", "web-scrolled.png"};
    const QStringList screenFiles{"screen-fixture.png", "selection-rect.json"};
    struct Case {
        QStringList flags;
        QStringList removed;
        QStringList kept;
    };
    // Each case lists the files its mode must clear and the files it must leave alone. The full
    // run keeps visual-result.json and image-fixture.png, which belong to other modes. The history
    // mode clears image-fixture.png but keeps the phase pictures.
    const Case cases[] = {
        {{},
         QStringList{"result.json", "history.png", "templates-12.png", "svg-rendered.png"} + phaseFiles + screenFiles,
         {"visual-result.json", "image-fixture.png", "notes.txt"}},
        {flags({"--visual-smoke-only"}), QStringList{"visual-result.json", "svg-rendered.png"} + phaseFiles,
         QStringList{"result.json", "notes.txt"} + screenFiles},
        {flags({"--history-smoke-only"}),
         {"history-result.json", "history-library.png", "image-fixture.png"},
         QStringList{"result.json", "notes.txt"} + phaseFiles},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags.join(' ').toStdString());
        QTemporaryDir dir;
        for (const QString &name : c.removed + c.kept)
            ASSERT_TRUE(test::emptyFileAt(dir.filePath(name))) << name.toStdString();
        // Builds a launch command line with the program name and --smoke-test <folder>, then
        // appends the mode's flags.
        const QStringList arguments = QStringList{"ostrel", "--smoke-test", dir.path()} + c.flags;
        AppDelegate::Backends backends;
        // Only the prepare hook runs, with empty backends, so any removal here comes from tidying
        // before the checks.
        SelfCheckLauncher::hooks().prepare(LaunchArguments::parse(arguments), backends);
        // Sets the diagnostic log's directory back to empty before the temporary folder is deleted
        // at the end of the iteration.
        DiagnosticLog::setDirectory(QString());
        for (const QString &name : c.removed)
            EXPECT_FALSE(QFile::exists(dir.filePath(name))) << name.toStdString();
        for (const QString &name : c.kept)
            EXPECT_TRUE(QFile::exists(dir.filePath(name))) << name.toStdString();
    }
}

// Nothing of the suite expects a paste keystroke: one asked for anywhere
// fails the run, whether or not a record has a key for it.
TEST(SelfCheckLauncher, APasteKeystrokeAskedForDuringTheRunFailsIt)
{
    // Zero pastes must pass. One or two pastes must each fail with the count they asked for.
    for (const int pastes : {0, 1, 2}) {
        SCOPED_TRACE(pastes);
        test::SelfCheckShell shell(flags({"--agent-smoke-only"}));
        SelfCheckLauncher::Checks checks;
        // Sets every key of the agent record's expectation table to true, so the paste count is
        // the only thing that can fail.
        checks.agent = [&shell, pastes](SelfCheckRun &) {
            for (int n = 0; n < pastes; ++n)
                shell.keys->sendPaste(RunningApplication{.pid = 4242});
            QJsonObject record;
            for (const Expectation &expectation : SelfCheckExpectations::forRecord(QStringLiteral("agent-result.json")))
                record.insert(expectation.key, true);
            return record;
        };
        SelfCheckLauncher::start(*shell.run, SelfCheckLauncher::modeFor(shell.run->arguments()), checks);
        ASSERT_TRUE(test::waitUntil([&] { return shell.run->finished(); }, 20000));
        EXPECT_EQ(shell.run->exitStatus(), pastes > 0 ? 1 : 0) << shell.printed.toStdString();
        EXPECT_EQ(shell.lines("SELF-CHECK FAIL paste keystrokes: expected none, got " + QByteArray::number(pastes)),
                  pastes > 0 ? 1 : 0)
            << shell.printed.toStdString();
        // The paste verdict is the run's only failure line.
        EXPECT_EQ(shell.lines("SELF-CHECK FAIL"), pastes > 0 ? 1 : 0) << shell.printed.toStdString();
    }
}

TEST(SelfCheckLauncher, ACheckThatIsNotBuiltFailsTheRun)
{
    test::SelfCheckShell shell(flags({"--history-smoke-only"}));
    // A Checks with no functions set stands for a build without any check.
    SelfCheckLauncher::Checks none;
    SelfCheckLauncher::start(*shell.run, SelfCheckLauncher::modeFor(shell.run->arguments()), none);
    ASSERT_TRUE(test::waitUntil([&] { return shell.run->finished(); }, 20000));
    EXPECT_EQ(shell.run->exitStatus(), 1);
    // The missing check becomes a failed verdict on the record it would have written.
    EXPECT_EQ(shell.lines("SELF-CHECK FAIL history-result.json: expected written, got not part of this build"), 1)
        << shell.printed.toStdString();
    // Two verdicts are counted: the record that was not built and the paste keystrokes judged at
    // the end.
    EXPECT_EQ(shell.lines("SELF-CHECK SUMMARY no record: 1 of 2 failed"), 1) << shell.printed.toStdString();
}

TEST(SelfCheckWatchdog, ARunThatStopsMakingProgressEndsWithStatusThreeNamingItsStep)
{
    // The "threadsafe" style re-executes the test binary for the death test, which suits the
    // watchdog's own thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Once no step has been set for longer than 50 ms, the watchdog exits with 3 and prints the
    // run's last step.
    EXPECT_EXIT(
        {
            SelfCheckWatchdog watchdog(std::chrono::milliseconds(50));
            watchdog.setStep(QStringLiteral("agent"), QStringLiteral("socketConnected"));
            std::this_thread::sleep_for(std::chrono::seconds(30)); // a blocked main thread
        },
        ::testing::ExitedWithCode(3), "SELF-CHECK TIMEOUT agent socketConnected");
    // Stopped in time, it never fires.
    SelfCheckWatchdog quiet(std::chrono::milliseconds(50));
    // Stopping the watchdog before its limit keeps it from ever ending the process.
    quiet.stop();
}

// A phase with a bound of its own outlives the run's limit; after it the run
// has back the time it had left, and the watchdog fires once that is gone.
TEST(SelfCheckWatchdog, ABoundedPhaseHasItsOwnLimitAndTheRunGetsItsTimeBackAfter)
{
    // The same style is needed because both bodies start the run's watchdog thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The 1 s bound covers a 900 ms sleep that is beyond the run's 300 ms. The bound must not
    // report itself expired (exit 10), and once it ends, the run's 300 ms are whole again, so exit
    // 0 comes first.
    EXPECT_EXIT(
        {
            test::SelfCheckShell shell;
            shell.run->startWatchdog(std::chrono::milliseconds(300));
            {
                const SelfCheckRun::Bound bound(*shell.run, std::chrono::seconds(1));
                std::this_thread::sleep_for(std::chrono::milliseconds(900)); // beyond the run's 300 ms
                if (bound.expired())
                    std::_Exit(10);
            }
            std::_Exit(0); // 300 ms of the run are left
        },
        ::testing::ExitedWithCode(0), "");
    // The 10 ms bound ends at once. The step set after it is then what the timeout names, and the
    // run's 300 ms show as "0 s" in whole seconds.
    EXPECT_EXIT(
        {
            test::SelfCheckShell shell;
            shell.run->startWatchdog(std::chrono::milliseconds(300));
            {
                const SelfCheckRun::Bound bound(*shell.run, std::chrono::milliseconds(10));
            }
            shell.run->step(QStringLiteral("full"), QStringLiteral("after"));
            std::this_thread::sleep_for(std::chrono::seconds(30));
        },
        ::testing::ExitedWithCode(3), "SELF-CHECK TIMEOUT full after: no result after 0 s");
}

// Why verdicts failed is printed right beside them, once.
TEST(SelfCheckRun, AnExplanationFollowsTheFailuresOfTheNextRecordOnce)
{
    // The explanation is held until the next record with a failure. It is printed on the line
    // after that record's first FAIL line, and not again for y.json.
    test::SelfCheckShell shell;
    ASSERT_TRUE(QDir().mkpath(shell.directory));
    shell.run->explain(QStringLiteral("web engine"), QStringLiteral("not started: the reason"));
    const QList<Expectation> table{{QStringLiteral("drawn"), Expectation::Kind::isTrue}};
    shell.run->writeRecord(QStringLiteral("x.json"), {{QStringLiteral("drawn"), false}}, table);
    shell.run->writeRecord(QStringLiteral("y.json"), {{QStringLiteral("drawn"), false}}, table);
    shell.run->finish(true);
    const QList<QByteArray> lines = shell.printed.split('\n');
    // The lines are compared whole, so the FAIL text must match exactly.
    const qsizetype failure = lines.indexOf("SELF-CHECK FAIL x.json drawn: expected true, got false");
    ASSERT_GE(failure, 0) << shell.printed.toStdString();
    EXPECT_EQ(lines.value(failure + 1), "SELF-CHECK INFO web engine: not started: the reason");
    EXPECT_EQ(shell.lines("SELF-CHECK INFO web engine"), 1) << shell.printed.toStdString();
}

// Without the web engine the pages stay plain: the verdicts that look at
// them fail, and the line beside them says why the engine did not start.
TEST(SelfCheckRun, WithoutTheWebEngineTheVisualFailuresComeWithTheReason)
{
    test::SelfCheckShell shell(flags({"--visual-smoke-only"}));
    ASSERT_TRUE(QDir().mkpath(shell.directory));
    VisualPreviewsCheck::Paths paths = VisualPreviewsCheck::realPaths(shell.model());
    // An empty raster makes the picture verdicts of the visual check fail.
    paths.raster = [] { return QByteArray(); };
    const QJsonObject record = VisualPreviewsCheck::verifyWith(*shell.run, paths);
    // The test expects the web preview loader to have failed to start here and to give a reason.
    ASSERT_EQ(WebPreviewLoader::state(), WebPreviewLoader::State::failed);
    ASSERT_FALSE(WebPreviewLoader::failureReason().isEmpty());
    shell.run->writeRecord(VisualPreviewsCheck::recordFile, record);
    EXPECT_GE(shell.lines("SELF-CHECK FAIL visual-result.json svgRendered"), 1) << shell.printed.toStdString();
    const QByteArray reason = "SELF-CHECK INFO web engine: not started: " + WebPreviewLoader::failureReason().toUtf8();
    const QList<QByteArray> lines = shell.printed.split('\n');
    const qsizetype info = lines.indexOf(reason);
    // A strictly positive index guarantees that a line exists before the INFO line.
    ASSERT_GT(info, 0) << shell.printed.toStdString();
    // The reason follows a visual FAIL line directly.
    EXPECT_TRUE(lines.at(info - 1).startsWith("SELF-CHECK FAIL visual-result.json")) << shell.printed.toStdString();
}

namespace {

// A picture with more than one colour (a blank one is never written).
QImage twoColours()
{
    // The image is 40×30 white with its left 20 columns in a translucent red.
    QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    // The temporary painter ends with the statement, so its painting is finished before the image
    // is returned.
    QPainter(&image).fillRect(0, 0, 20, 30, QColor(200, 30, 60, 180));
    return image;
}

// A device in place of "<name>.png" in the run's folder.
bool deviceAt(const test::SelfCheckShell &shell, const QString &name, const char *device)
{
    // Places a symbolic link named <name>.png in the run's folder that points at the device. It
    // returns false when the device does not exist or the link cannot be made.
    return QFile::exists(QString::fromLatin1(device))
        && QFile::link(QString::fromLatin1(device), shell.run->path(name + QStringLiteral(".png")));
}

} // namespace

// A picture counts as written only when its file reads back whole as that
// picture: a folder that swallows the bytes or is full leaves it not written,
// with its cause on the line that names it.
TEST(SelfCheckRun, APictureCountsAsWrittenOnlyWhenItsFileReadsBackAsThePicture)
{
    struct Case {
        const char *name;
        const char *device; // in place of the file; none: an ordinary file
        SelfCheckRun::Snapshot outcome;
        QByteArray line;
    };
    // /dev/null accepts the bytes but reads back none. /dev/full refuses the write with "No space
    // left on device".
    const Case cases[] = {
        {"an ordinary folder", nullptr, SelfCheckRun::Snapshot::written, {}},
        {"a file that keeps nothing", "/dev/null", SelfCheckRun::Snapshot::writeFailed,
         "SELF-CHECK FAIL a.png: reads back 0 of "},
        {"a full folder", "/dev/full", SelfCheckRun::Snapshot::writeFailed,
         "SELF-CHECK FAIL a.png: No space left on device"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::SelfCheckShell shell;
        ASSERT_TRUE(QDir().mkpath(shell.directory));
        // Without the device, the case is reported as failed and skipped rather than run against
        // an ordinary file.
        if (c.device && !deviceAt(shell, QStringLiteral("a"), c.device)) {
            ADD_FAILURE() << "no " << c.device << " to stand in for the file";
            continue;
        }
        EXPECT_EQ(shell.run->writePicture(QStringLiteral("a"), twoColours()), c.outcome);
        // Marks the picture as one the run must leave, which is checked when the run finishes.
        shell.run->requireSnapshot(QStringLiteral("a"));
        shell.run->finish(true);
        if (c.outcome == SelfCheckRun::Snapshot::written) {
            EXPECT_EQ(shell.run->exitStatus(), 0) << shell.printed.toStdString();
            // Both images are converted to ARGB32 before comparing, because the one read back from
            // PNG may be in another format than the premultiplied original.
            EXPECT_EQ(QImage(shell.run->path(QStringLiteral("a.png"))).convertToFormat(QImage::Format_ARGB32),
                      twoColours().convertToFormat(QImage::Format_ARGB32));
            continue;
        }
        // A picture that was not written ends the run with 2. The run prints its cause, a missing
        // verdict and the summary count.
        EXPECT_EQ(shell.run->exitStatus(), 2);
        EXPECT_EQ(shell.lines(c.line), 1) << shell.printed.toStdString();
        EXPECT_EQ(shell.lines("SELF-CHECK FAIL a.png: expected written, got missing"), 1)
            << shell.printed.toStdString();
        EXPECT_EQ(shell.lines(", 1 not written (a.png)"), 1) << shell.printed.toStdString();
    }
}

// A picture the mode must leave is checked at the end against what the run
// wrote: one cut short since, or one this run never wrote, fails it.
TEST(SelfCheckRun, ARequiredPictureCutShortOrNotWrittenByThisRunFailsIt)
{
    test::SelfCheckShell shell;
    ASSERT_TRUE(QDir().mkpath(shell.directory));
    ASSERT_EQ(shell.run->writePicture(QStringLiteral("cut"), twoColours()), SelfCheckRun::Snapshot::written);
    ASSERT_EQ(shell.run->writePicture(QStringLiteral("kept"), twoColours()), SelfCheckRun::Snapshot::written);
    {
        // The braces close the file before the run checks it. Halving its size makes it differ
        // from what the run wrote.
        QFile cut(shell.run->path(QStringLiteral("cut.png")));
        ASSERT_TRUE(cut.resize(cut.size() / 2));
    }
    // A whole picture, but an earlier run's.
    ASSERT_TRUE(twoColours().save(shell.run->path(QStringLiteral("stale.png")), "PNG"));
    for (const char *name : {"cut", "kept", "stale"})
        shell.run->requireSnapshot(QString::fromLatin1(name));
    shell.run->finish(true);
    EXPECT_EQ(shell.run->exitStatus(), 1);
    EXPECT_EQ(shell.lines("SELF-CHECK FAIL cut.png: expected written, got changed since it was written"), 1)
        << shell.printed.toStdString();
    EXPECT_EQ(shell.lines("SELF-CHECK FAIL stale.png: expected written, got missing"), 1)
        << shell.printed.toStdString();
    // A picture left intact passes without being named in any line.
    EXPECT_EQ(shell.lines("kept.png"), 0) << shell.printed.toStdString();
}

// The full run's own snapshots end the run with the failure line; the cause
// follows it once, as an INFO line.
TEST(SelfCheckRun, AFullRunSnapshotThatCannotBeWrittenSaysWhyAfterTheFailureLine)
{
    test::SelfCheckShell shell;
    ASSERT_TRUE(QDir().mkpath(shell.directory));
    // Points history.png at /dev/full, so the snapshot's write fails.
    ASSERT_TRUE(deviceAt(shell, QStringLiteral("history"), "/dev/full")) << "no /dev/full";
    QLabel window(QStringLiteral("履歴"));
    window.setStyleSheet(QStringLiteral("background: white; color: black"));
    window.resize(200, 80);
    window.show();
    // The snapshot needs the label actually shown, so the test waits up to 10 s for that.
    ASSERT_TRUE(test::waitUntil([&] { return window.isVisible(); }, 10000));
    EXPECT_EQ(shell.run->snapshot(QStringLiteral("history"), &window, true), SelfCheckRun::Snapshot::writeFailed);
    shell.run->finish(true);
    const QList<QByteArray> lines = shell.printed.split('\n');
    const qsizetype failure = lines.indexOf("Smoke artifact failure");
    ASSERT_GE(failure, 0) << shell.printed.toStdString();
    // The cause comes right after the artefact failure line as an INFO line, and only there.
    EXPECT_EQ(lines.value(failure + 1), "SELF-CHECK INFO history.png: No space left on device");
    EXPECT_EQ(shell.lines("No space left on device"), 1) << shell.printed.toStdString();
    EXPECT_EQ(shell.lines(", 1 not written (history.png)"), 1) << shell.printed.toStdString();
    EXPECT_EQ(shell.run->exitStatus(), 2);
}

// A rerun that cannot clear a file its mode may leave fails, naming it and
// why: a stale picture must not pass for one of this run.
TEST(SelfCheckRun, ARerunThatCannotRemoveItsModesFilesFailsNamingThem)
{
    test::SelfCheckShell shell({QStringLiteral("--visual-smoke-only")});
    // A directory named page-live.png cannot be removed as a file, while the empty file
    // inline-url.png can.
    ASSERT_TRUE(QDir().mkpath(shell.run->path(QStringLiteral("page-live.png"))));
    ASSERT_TRUE(test::emptyFileAt(shell.run->path(QStringLiteral("inline-url.png"))));
    // removeArtefacts returns a name and a reason for each file of the mode it could not remove.
    const QList<std::pair<QString, QString>> stale = SelfCheckFolder::removeArtefacts(
        shell.directory, SelfCheckLauncher::artefacts(SelfCheckLauncher::modeFor(shell.run->arguments())));
    EXPECT_FALSE(QFile::exists(shell.run->path(QStringLiteral("inline-url.png"))));
    ASSERT_EQ(stale.size(), 1);
    // An empty store problem leaves only the stale files to report, each as a FAIL line with its
    // reason.
    SelfCheckLauncher::tidyingProblems(*shell.run, QString(), stale);
    shell.run->finish(true);
    EXPECT_EQ(shell.run->exitStatus(), 1);
    EXPECT_EQ(shell.lines("SELF-CHECK FAIL page-live.png: expected removed before the run, got left from an earlier "
                          "run: Is a directory"),
              1)
        << shell.printed.toStdString();
    // The removed file gives no line, so only page-live.png fails.
    EXPECT_EQ(shell.lines("SELF-CHECK FAIL"), 1) << shell.printed.toStdString();
}

// The same in a folder the run may not change (as a user other than root).
TEST(SelfCheckRun, ARerunIntoAFolderItCannotChangeFailsNamingItsFiles)
{
    // Root ignores the folder's permissions, so the removal would succeed and prove nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may change any folder";
    QTemporaryDir dir;
    ASSERT_TRUE(test::emptyFileAt(dir.filePath(QStringLiteral("visual-result.json"))));
    // Without write permission on the folder, its entries cannot be deleted.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    const QList<std::pair<QString, QString>> stale = SelfCheckFolder::removeArtefacts(
        dir.path(), SelfCheckLauncher::artefacts(SelfCheckLauncher::modeFor({QStringLiteral("--visual-smoke-only")})));
    // Write permission is restored so QTemporaryDir can delete the folder.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_EQ(stale.size(), 1);
    EXPECT_EQ(stale.first().first, QStringLiteral("visual-result.json"));
    EXPECT_EQ(stale.first().second, QStringLiteral("Permission denied"));
}

// A store folder that is a link is refused, and every verdict that needs the
// store fails: the reason is said once, beside the first failures.
TEST(SelfCheckRun, AStoreFolderThatIsALinkIsExplainedOnceBesideTheFailures)
{
    test::SelfCheckShell shell;
    ASSERT_TRUE(QDir().mkpath(shell.directory));
    // The folder of a run about to start, its store folder a link elsewhere.
    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(test::emptyFileAt(elsewhere.filePath(QStringLiteral("Vault.sqlite"))));
    ASSERT_TRUE(QFile::link(elsewhere.path(), folder.filePath(QStringLiteral("vault"))));
    // resetVault refuses a "vault" entry that is a symbolic link and returns the problem as text
    // instead of deleting through the link.
    const QString problem = SelfCheckFolder::resetVault(folder.path());
    EXPECT_TRUE(problem.contains(QStringLiteral("is a symbolic link"))) << problem.toStdString();
    EXPECT_TRUE(QFile::exists(elsewhere.filePath(QStringLiteral("Vault.sqlite")))) << "the link's target stays";
    // The store problem is handed over with no stale files.
    SelfCheckLauncher::tidyingProblems(*shell.run, problem, {});
    // The model says so too: one line for one cause.
    shell.model().history().setStorageErrorForSelfCheck(QStringLiteral("保存できません"));
    const QList<Expectation> table{{QStringLiteral("stored"), Expectation::Kind::isTrue}};
    shell.run->writeRecord(QStringLiteral("x.json"), {{QStringLiteral("stored"), false}}, table);
    shell.run->writeRecord(QStringLiteral("y.json"), {{QStringLiteral("stored"), false}}, table);
    shell.run->finish(true);
    const QList<QByteArray> lines = shell.printed.split('\n');
    const qsizetype failure = lines.indexOf("SELF-CHECK FAIL x.json stored: expected true, got false");
    ASSERT_GE(failure, 0) << shell.printed.toStdString();
    // The store's cause comes directly after the first store failure, prefixed "store: ".
    EXPECT_EQ(lines.value(failure + 1), "SELF-CHECK INFO store: " + problem.toUtf8());
    EXPECT_EQ(shell.lines("SELF-CHECK INFO"), 1) << shell.printed.toStdString();
}

// A store that cannot write, for whatever reason, says why beside the
// failures it causes.
TEST(SelfCheckRun, AStoreErrorIsExplainedOnceBesideTheFailures)
{
    test::SelfCheckShell shell;
    ASSERT_TRUE(QDir().mkpath(shell.directory));
    // With no tidying problem, the model's storage error alone supplies the store's INFO line.
    shell.model().history().setStorageErrorForSelfCheck(QStringLiteral("保存できません"));
    const QList<Expectation> table{{QStringLiteral("stored"), Expectation::Kind::isTrue}};
    shell.run->writeRecord(QStringLiteral("x.json"), {{QStringLiteral("stored"), false}}, table);
    shell.run->writeRecord(QStringLiteral("y.json"), {{QStringLiteral("stored"), false}}, table);
    shell.run->finish(true);
    EXPECT_EQ(shell.lines("SELF-CHECK INFO store: 保存できません"), 1) << shell.printed.toStdString();
}
