/*
 * Tests the capture controller and the colour sampler by running them against a generated shell
 * script instead of the real selection tool. StubTool owns a temporary directory holding the
 * script, the captures folder and the diagnostics log. Helpers start one capture and wait for its
 * single callback. The tests cover how tool exits, crashes and stderr text become outcomes, that
 * every capture folder is deleted, the file and pixel size limits in readSelection, ignored
 * re-entrant starts, stop escalating to a kill, cleanup of abandoned folders, and strict parsing
 * of the colour output.
 */
#include "app/model/capture/CaptureController.h"
#include "app/model/capture/CaptureTexts.h"
#include "app/model/capture/ColorSampler.h"
#include "core/capture/CaptureImageError.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "core/recognition/RecognitionErrors.h"

#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ostrel;

namespace {

// A stand-in for the selection tool: a shell script that gets the capture
// folder as its last argument ("$2") and does what the test says.
struct StubTool {
    // Members are initialised in declaration order, so dir must stay first: captures and script
    // are both built from dir.path(), and everything under it is removed when the stub is
    // destroyed.
    QTemporaryDir dir;
    QString captures = dir.path() + QStringLiteral("/captures");
    QString script = dir.path() + QStringLiteral("/tool.sh");

    StubTool()
    {
        // The captures folder is created and restricted to its owner (0700) before any controller
        // is given it.
        QDir().mkpath(captures);
        ::chmod(QFile::encodeName(captures).constData(), 0700);
        // The diagnostic log is redirected into the temporary directory so log() sees only entries
        // written during this stub's lifetime; the destructor undoes the redirection.
        DiagnosticLog::setDirectory(dir.path() + QStringLiteral("/diagnostics"));
    }
    ~StubTool() { DiagnosticLog::setDirectory(QString()); }

    // Truncate makes each call overwrite the same script, so the latest body wins; the
    // ColorSampler test relies on this by reusing one stub across cases. The owner-only
    // permissions include execute so the path can be run directly. The returned CaptureTool
    // carries the script path, the selection arguments and the colour arguments.
    CaptureTool tool(const QString &body)
    {
        QFile file(script);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("#!/bin/sh\n");
        file.write(body.toUtf8());
        file.write("\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return CaptureTool{script, {QStringLiteral("--capture-selection")}, {QStringLiteral("--capture-color")}};
    }

    // Hidden and System entries are included so that any dot-file or link left behind by the
    // controller still counts as a leftover.
    QStringList leftovers() const
    {
        return QDir(captures).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }

    // The open result is not checked; if no log was written, the text is empty and every
    // contains() check on it fails.
    QString log() const
    {
        QFile file(DiagnosticLog::filePath());
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }
};

// calls lets the tests assert that the callback fired exactly once, not merely that an outcome
// arrived.
struct ToolRun {
    std::optional<CaptureController::Outcome> outcome;
    int calls = 0;
};

// The waitUntil result is ignored here; if the 10 s run out, calls stays 0 and the caller's
// ASSERT_EQ(run.calls, 1) reports it. The controller is destroyed on return, after the callback
// has run.
ToolRun capture(StubTool &stub, const QString &body, bool granted = true)
{
    CaptureController controller(
        stub.tool(body), [granted] { return granted; }, stub.captures);
    ToolRun run;
    controller.start([&run](CaptureController::Outcome outcome) {
        run.outcome = std::move(outcome);
        ++run.calls;
    });
    test::waitUntil([&] { return run.calls > 0; }, 10000);
    return run;
}

// Each pixel gets a distinct colour pattern, so a cropped, shifted or re-encoded copy would fail a
// comparison. For example, pixel (3, 2) becomes rgb(3, 2, 6).
QString writeImage(const QString &path, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

} // namespace

TEST(CaptureController, TheToolsFileBecomesTheImageAndTheFolderIsRemoved)
{
    StubTool stub;
    const QString fixture = writeImage(stub.dir.path() + QStringLiteral("/fixture.png"), 37, 21);
    // The script copies the fixture into the folder it is given, as selection.png. Both images are
    // then converted to RGB32 so that only pixels are compared, not the formats the PNG decoder
    // picks.
    const ToolRun run = capture(stub, QStringLiteral("cp '%1' \"$2/selection.png\"").arg(fixture));
    ASSERT_EQ(run.calls, 1);
    ASSERT_TRUE(run.outcome->has_value()) << run.outcome->error().message.toStdString();
    ASSERT_TRUE(run.outcome->value().has_value());
    const QImage image = run.outcome->value()->convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(image, QImage(fixture).convertToFormat(QImage::Format_RGB32));
    EXPECT_TRUE(stub.leftovers().isEmpty()) << stub.leftovers().join(u',').toStdString();
    EXPECT_TRUE(stub.log().contains(QStringLiteral("\"stage\":\"capture.success\"")));
}

// How each ending of the tool is read; the folder is gone after every one.
TEST(CaptureController, EveryEndingOfTheToolGivesItsOutcomeAndLeavesNoFolder)
{
    struct Case {
        const char *name;
        QString body;
        bool granted;
        std::optional<Error> error; // nullopt: success without an image (cancelled)
    };
    // native carries exit code 1. The "status 0 with text" case shows that output on stderr turns
    // even a zero exit into a native failure, with code 0.
    const Error native{CaptureControllerTexts::nativeDomain, 1, CaptureControllerTexts::nativeFailure};
    const Error permission{CaptureControllerTexts::permissionDomain, CaptureControllerTexts::permissionDeniedCode,
                           CaptureControllerTexts::permissionDenied};
    // With permission refused, a plain exit 1 is reported as a permission error rather than a
    // native one. A signal death is encoded as 128 plus the signal number. A file that is not a
    // picture gives missingImage.
    const std::vector<Case> cases{
        {"cancelled", QStringLiteral("exit 0"), true, std::nullopt},
        {"status 1 and its text", QStringLiteral("echo 'could not create image' >&2; exit 1"), true, native},
        {"status 0 with text", QStringLiteral("echo 'something' >&2; exit 0"), true,
         Error{CaptureControllerTexts::nativeDomain, 0, CaptureControllerTexts::nativeFailure}},
        {"no screen access", QStringLiteral("exit 1"), false, permission},
        // A crash is a failure, whatever it printed: never the user's cancel.
        {"crashed", QStringLiteral("kill -SEGV $$"), true,
         Error{CaptureControllerTexts::nativeDomain, 128 + SIGSEGV, CaptureControllerTexts::nativeFailure}},
        {"killed", QStringLiteral("kill -KILL $$"), true,
         Error{CaptureControllerTexts::nativeDomain, 128 + SIGKILL, CaptureControllerTexts::nativeFailure}},
        {"unreadable file", QStringLiteral("echo 'not a picture' > \"$2/selection.png\""), true,
         captureError(CaptureImageError::missingImage)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh stub per case keeps each case's leftovers and log separate.
        StubTool stub;
        const ToolRun run = capture(stub, c.body, c.granted);
        ASSERT_EQ(run.calls, 1);
        if (c.error) {
            ASSERT_FALSE(run.outcome->has_value());
            EXPECT_EQ(run.outcome->error(), *c.error);
        } else {
            ASSERT_TRUE(run.outcome->has_value());
            EXPECT_FALSE(run.outcome->value().has_value());
            EXPECT_TRUE(stub.log().contains(QStringLiteral("\"stage\":\"capture.cancelled\"")));
        }
        EXPECT_TRUE(stub.leftovers().isEmpty()) << stub.leftovers().join(u',').toStdString();
    }
}

TEST(CaptureController, TheErrorTextIsClassifiedWithoutRegardToCase)
{
    // Matching ignores case. When both a permission word and "could not create image" appear,
    // permission wins. Invalid UTF-8 and empty text both fall back to native-error.
    const std::vector<std::pair<QByteArray, QString>> cases{
        {"COULD NOT CREATE IMAGE", QStringLiteral("image-unavailable")},
        {"could not create image of screen HDMI-1", QStringLiteral("image-unavailable")},
        {"Permission denied", QStringLiteral("permission")},
        {"client NOT AUTHORIZED", QStringLiteral("permission")},
        {"permission; could not create image", QStringLiteral("permission")},
        {"segmentation fault", QStringLiteral("native-error")},
        {"\xff\xfe", QStringLiteral("native-error")},
        {"", QStringLiteral("native-error")},
    };
    for (const auto &[text, reason] : cases)
        EXPECT_EQ(CaptureController::classify(text), reason) << text.toStdString();
}

TEST(CaptureController, TheFileSizeLimitIsCheckedBeforeAnythingIsDecoded)
{
    QTemporaryDir dir;
    // resize() sets the file length without writing any data, so a file of exactly fileLimit bytes
    // costs no real writes. Its content is all zero bytes.
    const auto sparse = [&](qint64 size) {
        const QString path = dir.path() + QStringLiteral("/sparse-%1.png").arg(size);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(file.resize(size));
        return path;
    };
    // Exactly the limit passes the size test (and then is no image).
    const Result<QImage> atLimit = CaptureController::readSelection(sparse(CaptureController::fileLimit));
    ASSERT_FALSE(atLimit);
    EXPECT_EQ(atLimit.error(), captureError(CaptureImageError::missingImage));
    const Result<QImage> over = CaptureController::readSelection(sparse(CaptureController::fileLimit + 1));
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), RecognitionErrors::make(RecognitionInputError::imageTooLarge));
}

TEST(CaptureController, TheHeadersPixelSizeFollowsTheSizeRule)
{
    QTemporaryDir dir;
    // A 40000×1 image is rejected while 32768×1 is accepted, so the pixel rule's bound lies
    // between these widths, even for a tiny area.
    const Result<QImage> wide
        = CaptureController::readSelection(writeImage(dir.filePath(QStringLiteral("w.png")), 40000, 1));
    ASSERT_FALSE(wide);
    EXPECT_EQ(wide.error(), RecognitionErrors::make(RecognitionInputError::imageTooLarge));
    const Result<QImage> fine
        = CaptureController::readSelection(writeImage(dir.filePath(QStringLiteral("f.png")), 32768, 1));
    ASSERT_TRUE(fine) << fine.error().message.toStdString();
    EXPECT_EQ(fine->size(), QSize(32768, 1));
}

TEST(CaptureController, StartWhileACaptureRunsIsIgnored)
{
    StubTool stub;
    const QString gate = stub.dir.path() + QStringLiteral("/go");
    // The script spins until the gate file exists, keeping the first capture running while the
    // second start is attempted.
    CaptureController controller(
        stub.tool(QStringLiteral("while [ ! -e '%1' ]; do sleep 0.05; done; exit 0").arg(gate)), [] { return true; },
        stub.captures);
    int first = 0;
    int second = 0;
    controller.start([&](CaptureController::Outcome) { ++first; });
    ASSERT_TRUE(controller.isRunning());
    const qint64 pid = controller.toolProcessId();
    controller.start([&](CaptureController::Outcome) { ++second; });
    // An unchanged process id and a single folder in captures show the second start spawned
    // nothing and created no folder.
    EXPECT_EQ(controller.toolProcessId(), pid);
    EXPECT_EQ(stub.leftovers().size(), 1);
    QFile(gate).open(QIODevice::WriteOnly);
    ASSERT_TRUE(test::waitUntil([&] { return first == 1; }, 10000));
    int third = 0; // a later capture reports after anything still owed to the second
    controller.start([&](CaptureController::Outcome) { ++third; });
    ASSERT_TRUE(test::waitUntil([&] { return third == 1; }, 10000));
    EXPECT_EQ(second, 0);
    EXPECT_FALSE(controller.isRunning());
}

// A tool that ignores SIGTERM (a hung overlay holding the grabs) is killed a second later.
TEST(CaptureController, StopEndsTheCaptureAndKillsAToolThatIgnoresTerminate)
{
    StubTool stub;
    const QString trapped = stub.dir.path() + QStringLiteral("/trapped");
    // trap '' TERM makes the script ignore SIGTERM. It creates the trapped file only after the
    // trap is set, so the test knows terminate will be ignored.
    CaptureController controller(
        stub.tool(QStringLiteral("trap '' TERM; : > '%1'; while :; do sleep 0.05; done").arg(trapped)),
        [] { return true; }, stub.captures);
    std::optional<CaptureController::Outcome> outcome;
    controller.start([&](CaptureController::Outcome value) { outcome = std::move(value); });
    const qint64 pid = controller.toolProcessId();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(trapped); }, 30000)); // the trap is set
    QElapsedTimer timer;
    timer.start();
    // stop() delivers the outcome before returning, as a cancel (success without an image), and
    // has already removed the folder. The process is killed later; the timer started before stop()
    // shows the kill came after at least 900 ms.
    controller.stop();
    ASSERT_TRUE(outcome.has_value());
    ASSERT_TRUE(outcome->has_value());
    EXPECT_FALSE(outcome->value().has_value());
    EXPECT_TRUE(stub.leftovers().isEmpty());
    // Gone (and reaped) after the escalation time.
    EXPECT_TRUE(test::waitUntil([&] { return ::kill(pid_t(pid), 0) != 0; }, 30000));
    EXPECT_GE(timer.elapsed(), 900);
}

namespace {

// Timestamps are set after the files are written, because creating files inside the folder would
// otherwise refresh its modification time.
void makeFolder(const QString &parent, const QString &name, double ageSeconds, const QStringList &files)
{
    const QString path = parent + QLatin1Char('/') + name;
    ASSERT_TRUE(QDir().mkpath(path));
    for (const QString &file : files) {
        QFile f(path + QLatin1Char('/') + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("png");
    }
    const timespec when{time_t(::time(nullptr) - qint64(ageSeconds)), 0};
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

QString captureName()
{
    // The name is the prefix plus an uppercase UUID without braces, matching the form that cleanup
    // accepts.
    return CaptureController::folderPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

TEST(CaptureController, OnlyOldCaptureFoldersHoldingOnlyTheirImageAreRemoved)
{
    QTemporaryDir dir;
    const QString parent = dir.path();
    const double hour = 3600;
    // Of these folders, only old qualifies for removal. second holds an extra file, young is 23 h
    // old against 25 h, badName has no UUID, wrongFile holds a .jpg, and link is a symbolic link.
    const QString old = captureName();
    makeFolder(parent, old, 25 * hour, {QStringLiteral("selection.png")});
    const QString second = captureName();
    makeFolder(parent, second, 25 * hour, {QStringLiteral("selection.png"), QStringLiteral("other.txt")});
    const QString young = captureName();
    makeFolder(parent, young, 23 * hour, {QStringLiteral("selection.png")});
    const QString badName = CaptureController::folderPrefix + QStringLiteral("not-a-uuid");
    makeFolder(parent, badName, 25 * hour, {QStringLiteral("selection.png")});
    const QString wrongFile = captureName();
    makeFolder(parent, wrongFile, 25 * hour, {QStringLiteral("selection.jpg")});
    // A link with a valid name to an old folder that would qualify.
    const QString target = dir.path() + QStringLiteral("/elsewhere");
    makeFolder(dir.path(), QStringLiteral("elsewhere"), 25 * hour, {QStringLiteral("selection.png")});
    const QString link = captureName();
    ASSERT_TRUE(QFile::link(target, parent + QLatin1Char('/') + link));

    CaptureController::removeAbandonedCaptureFiles(Clock::now(), parent);

    // System is included so the symbolic link is listed and can be checked as kept.
    const QStringList left = QDir(parent).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    EXPECT_FALSE(left.contains(old));
    for (const QString &kept : {second, young, badName, wrongFile, link, QStringLiteral("elsewhere")})
        EXPECT_TRUE(left.contains(kept)) << kept.toStdString();
    // The link's target must keep its image, so cleanup does not follow the link into the folder
    // it points to.
    EXPECT_TRUE(QFile::exists(target + QStringLiteral("/selection.png")));
}

TEST(ColorSampler, TheToolsOutputIsCheckedBeforeItBecomesAColour)
{
    // Only a single "#" plus six hex digits is accepted, optionally followed by one "\n".
    // Lowercase is returned uppercased. A second line, a missing "#" or a "\r\n" ending is
    // rejected.
    const std::vector<std::pair<QByteArray, std::optional<QString>>> cases{
        {"#123456\n", QStringLiteral("#123456")},
        {"#abcdef", QStringLiteral("#ABCDEF")},
        {"", std::nullopt},
        {"#12345\n", std::nullopt},
        {"#1234567\n", std::nullopt},
        {"#12345G\n", std::nullopt},
        {"123456\n", std::nullopt},
        {"#123456\n#654321\n", std::nullopt},
        {"#123456\r\n", std::nullopt},
    };
    for (const auto &[output, expected] : cases)
        EXPECT_EQ(ColorSampler::parse(output), expected) << output.toStdString();
}

TEST(ColorSampler, APickIsReadBoundedAndASecondPickWhileOneIsOpenIsRefused)
{
    StubTool stub;
    struct Case {
        const char *name;
        QString body;
        std::optional<QString> colour;
    };
    // The 0.2 s sleep keeps each tool running long enough for the second start to be refused. Ten
    // megabytes of output and a crash after a valid print both give no colour.
    const std::vector<Case> cases{
        {"picked", QStringLiteral("sleep 0.2; echo '#123456'"), QStringLiteral("#123456")},
        {"cancelled", QStringLiteral("sleep 0.2; exit 0"), std::nullopt},
        {"endless output", QStringLiteral("sleep 0.2; yes '#123456' | head -c 10000000"), std::nullopt},
        {"crashed after printing", QStringLiteral("sleep 0.2; echo '#123456'; kill -SEGV $$"), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ColorSampler sampler(stub.tool(c.body));
        int calls = 0;
        int refused = 0;
        std::optional<QString> colour;
        ASSERT_TRUE(sampler.start([&](std::optional<QString> value) {
            ++calls;
            colour = value;
        }));
        // A refused start returns false and never calls its callback, which the later refused == 0
        // check confirms.
        EXPECT_FALSE(sampler.start([&](std::optional<QString>) { ++refused; }));
        ASSERT_TRUE(test::waitUntil([&] { return calls == 1; }, 10000));
        EXPECT_EQ(colour, c.colour);
        EXPECT_EQ(refused, 0);
        EXPECT_FALSE(sampler.isRunning());
    }
}
