/*
 * Exercises ScreenPipelineCheck::verifyWith in a SelfCheckShell whose recognition and workspace
 * are fakes. The check shows its own fixture window or uses a described external one, captures a
 * rectangle through the injected Paths, reads the text itself, and then has the model recognise,
 * copy and store it. ScriptedTextRecognition tells the two readings apart by call order: the first
 * call is the check's own and every later one is the model's. Every record is judged through
 * failuresOf, using the same expectation table a full run applies. The external cases start
 * renamed copies of sleep so that real process ids can be validated.
 */
#include "TestSupport.h"
#include "fixtures/SelfCheckShell.h"

#include "app/kit/feedback/FeedbackController.h"
#include "app/model/appmodel/CaptureSession.h"
#include "app/selfcheck/ScreenPipelineCheck.h"
#include "app/selfcheck/SelfCheckProbe.h"
#include "app/shell/application/CaptureCoordinator.h"
#include "core/recognition/Recognition.h"
#include "core/recognition/RecognitionErrors.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>

using namespace ostrel;
using namespace std::chrono_literals;
namespace check = ostrel::ScreenPipelineCheck;

namespace {

// One English line and one Japanese line, so the englishRecognized and japaneseRecognized verdicts
// each have a line to find.
const QString ownText = QStringLiteral("OSTREL SCREEN 2026\nコピーした文章を保存します");
const QString externalText = QStringLiteral("EXTERNAL OCR 2026\nテキストを貼り付けます");

// Text recognition that reads a fixed text: the first call is the check's own,
// every later one the model's (which may answer another text, later).
class ScriptedTextRecognition final : public Recognition {
public:
    // Both answers start as the same text. A test changes modelAnswer to make the model read
    // something other than what the check read.
    explicit ScriptedTextRecognition(QString text) : ownAnswer(text), modelAnswer(std::move(text)) {}

    // Never finds any codes; only text recognition matters to these checks.
    Result<QList<Clip>> qr(const RecognitionImage &, RecognitionCancellation &) override { return QList<Clip>{}; }
    Result<TextResult> text(const RecognitionImage &, bool correction, const QStringList &languages,
                            RecognitionCancellation &cancellation) override
    {
        // The counter is atomic because readings happen on the recognition's thread while the test
        // reads the count on its own. Call 1 is always the check's own reading.
        const int call = ++calls;
        if (call == 1) {
            ownCorrection = correction;
            ownLanguages = languages;
            if (onOwnCall) {
                onOwnCall();
                // Works until it is cancelled (within a generous deadline).
                const auto deadline = std::chrono::steady_clock::now() + 20s;
                // Polls every 5 ms. The 20 s deadline keeps a stop that never arrives from hanging
                // the test; in that case ownCancelled stays false and the test fails instead.
                while (!cancellation.isCancelled() && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(5ms);
                ownCancelled = cancellation.isCancelled();
                // With onOwnCall set, this reading always ends as cancelled, so the check never
                // receives text from it.
                return fail(RecognitionErrors::cancelled());
            }
        } else {
            // Only the model's readings are delayed, so a test can push the model's answer well
            // past the check's own.
            std::this_thread::sleep_for(modelDelay);
        }
        TextResult result;
        // Each newline-separated part becomes one line with confidence 0.9 and the same rectangle,
        // so ownText yields two lines.
        for (const QString &line : (call == 1 ? ownAnswer : modelAnswer).split(u'\n'))
            result.lines.append({line, 0.9f, QRectF(0, 0, 1, 0.5)});
        return result;
    }

    QString ownAnswer;
    QString modelAnswer;
    std::chrono::milliseconds modelDelay{0};
    // Called (on the recognition's thread) when the check's own reading starts;
    // set, that reading lasts until it is cancelled.
    std::function<void()> onOwnCall;
    // Set only on the onOwnCall branch; written on the recognition's thread and read by the test,
    // hence atomic.
    std::atomic<bool> ownCancelled{false};
    std::atomic<int> calls{0};
    // What the check's own recognition asked for (read after it ended).
    bool ownCorrection = true;
    QStringList ownLanguages;
};

// A shell in the self-check mode with these arguments and recognition.
struct ScreenShell {
    // recognition and workspace are declared before shell, so they already exist when shell's
    // constructor runs the backend lambda that hands them out. With shell declared first, that
    // lambda would copy empty pointers.
    std::shared_ptr<ScriptedTextRecognition> recognition;
    std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
    test::SelfCheckShell shell;

    explicit ScreenShell(const QStringList &arguments, const QString &text = ownText)
        : recognition(std::make_shared<ScriptedTextRecognition>(text)),
          shell(arguments, {}, [this](AppDelegate::Backends &backends) {
              backends.services.recognition = recognition;
              backends.services.workspace = workspace;
          })
    {}

    QJsonObject verify(const check::Paths &paths) { return check::verifyWith(*shell.run, paths); }
    QString file(const QString &name) const { return shell.directory + QLatin1Char('/') + name; }
};

// The own fixture window, once the check made it.
QWidget *fixtureWindow()
{
    // Returns the first live top-level widget carrying the fixture's title, or nullptr. Once the
    // check has ended, none should carry it.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->windowTitle() == check::fixtureTitle)
            return widget;
    return nullptr;
}

QImage whiteImage(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// A direct capture that returns a white image of the rectangle's size and keeps the rectangle.
check::Paths capturing(QRect *captured)
{
    // Only snapshot is set; tests that need the interactive path add it themselves.
    check::Paths paths;
    // Example: a 680 x 300 rectangle comes back as a 680 x 300 white image, which is why the
    // record's pixel size equals the captured rectangle's size.
    paths.snapshot = [captured](const QRect &rect) {
        *captured = rect;
        return CaptureController::Outcome(std::optional<QImage>(whiteImage(rect.size())));
    };
    return paths;
}

QJsonObject readJson(const QString &path)
{
    QFile file(path);
    // An unreadable file or malformed JSON yields an empty object, which then fails the equality
    // checks that follow.
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

QStringList failuresOf(const QJsonObject &record, const QStringList &arguments)
{
    // Evaluated under the label "screen", so failures read "SELF-CHECK FAIL screen copied: ...".
    // The expectations are chosen from the same arguments the run had.
    return SelfCheckExpectations::evaluate(QStringLiteral("screen"), record, check::expectations(arguments), arguments)
        .failures;
}

// A process started from a copy of `sleep` under another file name, ended with the test.
struct NamedProcess {
    // dir is declared before process, so the process member is destroyed first and the copied
    // executable outlives it.
    QTemporaryDir dir;
    QProcess process;

    explicit NamedProcess(const QString &name)
    {
        const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
        const QString copy = dir.path() + QLatin1Char('/') + name;
        // Any failed step leaves the process unstarted, so pid() is 0 and the tests' ASSERT_GT
        // stops them early.
        if (sleep.isEmpty() || !QFile::copy(sleep, copy)
            || !QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::ExeOwner))
            return;
        // A 600-second sleep outlives any test; the destructor kills it and waits for it to
        // finish.
        process.start(copy, {QStringLiteral("600")});
        process.waitForStarted(30000);
    }
    ~NamedProcess()
    {
        process.kill();
        process.waitForFinished(30000);
    }
    qint64 pid() const { return process.processId(); }
};

QByteArray description(const QJsonValue &pid)
{
    // 10, 20, 300 x 120 is the rectangle the external tests expect to see captured and written to
    // the selection file.
    QJsonObject object{{QStringLiteral("x"), 10},
                       {QStringLiteral("y"), 20},
                       {QStringLiteral("width"), 300},
                       {QStringLiteral("height"), 120}};
    // Only an undefined value leaves pid out. Any other value, of any JSON type, is written as
    // given so the validator sees it unchanged.
    if (!pid.isUndefined())
        object.insert(QStringLiteral("pid"), pid);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    // Succeeds only if the file opened and every byte was written.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace

TEST(ScreenPipelineCheck, TheOwnWindowIsCapturedRecognisedCopiedAndStored)
{
    ScreenShell screen({check::screenTestFlag});
    test::SelfCheckShell &shell = screen.shell;
    // A toast and the palette would cover the fixture: both are gone before the capture.
    shell.delegate->feedback().show(QStringLiteral("通知"), true);
    QRect captured;
    // Starts true, so a run that never reaches the snapshot still fails the EXPECT_FALSE below.
    bool coveredAtCapture = true;
    QString shownAtCapture;
    QRect contentAtCapture;
    check::Paths paths = capturing(&captured);
    const auto grab = paths.snapshot;
    // The wrapped snapshot records, at the moment of capture, whether the toast's panel still
    // exists and where the visible fixture window sits, then captures as before.
    paths.snapshot = [&](const QRect &rect) {
        coveredAtCapture = shell.delegate->feedback().panel() != nullptr;
        if (QWidget *window = fixtureWindow(); window && window->isVisible()) {
            shownAtCapture = window->windowTitle();
            // The mapped origin plus the window's size gives its content rectangle in screen
            // coordinates, the rectangle the check is expected to capture.
            contentAtCapture = QRect(window->mapToGlobal(QPoint(0, 0)), window->size());
        }
        return grab(rect);
    };

    const QJsonObject record = screen.verify(paths);

    EXPECT_EQ(failuresOf(record, shell.run->arguments()), QStringList()) << QJsonDocument(record).toJson().data();
    EXPECT_EQ(record.value(QStringLiteral("backend")).toString(), check::directBackend);
    EXPECT_EQ(record.value(QStringLiteral("scope")).toString(), QStringLiteral("own-window"));
    // 680 x 300 is the fixture window's content size, echoed because the fake capture returns an
    // image exactly the captured rectangle's size.
    EXPECT_EQ(record.value(QStringLiteral("pixelWidth")).toInt(), 680);
    EXPECT_EQ(record.value(QStringLiteral("pixelHeight")).toInt(), 300);
    EXPECT_FALSE(coveredAtCapture);
    EXPECT_EQ(shownAtCapture, QStringLiteral("Ostrel OCR fixture"));

    // The rectangle captured is the window's content, as "selection-rect.json" says.
    EXPECT_EQ(captured, contentAtCapture);
    EXPECT_EQ(captured.size(), QSize(680, 300));
    const QJsonObject rect = readJson(screen.file(check::selectionFile));
    EXPECT_EQ(rect,
              (QJsonObject{{QStringLiteral("x"), captured.x()},
                           {QStringLiteral("y"), captured.y()},
                           {QStringLiteral("width"), 680},
                           {QStringLiteral("height"), 300}}));
    EXPECT_EQ(QImage(screen.file(check::imageFile)).size(), QSize(680, 300));
    // The window lives only during the check.
    EXPECT_EQ(fixtureWindow(), nullptr);

    // The model copied and stored what the check read, with the default recognition settings.
    EXPECT_EQ(SelfCheckProbe::pasteboardString(shell.model()), ownText);
    // Two calls: the check's own reading and then the model's.
    EXPECT_EQ(screen.recognition->calls.load(), 2);
    EXPECT_EQ(screen.recognition->ownLanguages, (QStringList{QStringLiteral("ja-JP"), QStringLiteral("en-US")}));
    // ownCorrection starts true, so this shows the check's own call asked for no correction.
    EXPECT_FALSE(screen.recognition->ownCorrection);
}

TEST(ScreenPipelineCheck, TheRecordNamesTheBackendUsedAndTheWindowCaptured)
{
    struct Case {
        QStringList arguments;
        QString backend;
        QString scope;
    };
    const QString path = QStringLiteral("/nonexistent/fixture.json");
    const Case cases[] = {
        {{check::screenTestFlag}, check::directBackend, QStringLiteral("own-window")},
        {{check::screenTestFlag, check::interactiveTestFlag}, check::interactiveBackend, QStringLiteral("own-window")},
        // No path after it: the own window is what is captured.
        {{QStringLiteral("--keep-open"), check::externalTestFlag}, check::directBackend, QStringLiteral("own-window")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        ScreenShell screen(c.arguments);
        QRect captured;
        check::Paths paths = capturing(&captured);
        bool interactiveStarted = false;
        // Only the interactive case should start this path. The image arrives 50 ms later through
        // the event loop, so verify has to wait for the completion rather than receive it at once.
        paths.interactive = [&](CaptureController::Completion completion) {
            interactiveStarted = true;
            // The operator's selection arrives later, from the event loop.
            QTimer::singleShot(50, [completion] {
                completion(CaptureController::Outcome(std::optional<QImage>(whiteImage(QSize(400, 200)))));
            });
        };
        const QJsonObject record = screen.verify(paths);
        EXPECT_EQ(failuresOf(record, screen.shell.run->arguments()), QStringList());
        EXPECT_EQ(record.value(QStringLiteral("backend")).toString(), c.backend);
        EXPECT_EQ(record.value(QStringLiteral("scope")).toString(), c.scope);
        EXPECT_EQ(interactiveStarted, c.backend == check::interactiveBackend);
        // 400 x 200 is the interactive fake's image, while the direct fake returns the fixture's
        // 680 x 300.
        EXPECT_EQ(record.value(QStringLiteral("pixelWidth")).toInt(),
                  c.backend == check::interactiveBackend ? 400 : 680);
    }
}

TEST(ScreenPipelineCheck, ACancelledCaptureSaysSoWithTheBackendItUsed)
{
    struct Case {
        const char *name;
        QStringList arguments;
        std::function<check::Paths(test::SelfCheckShell &)> make;
        QString backend;
        // Left null when no INFO explanation is expected after finishing.
        const char *explanation = nullptr;
    };
    const Case cases[] = {
        {"the direct capture gave no image",
         {check::screenTestFlag},
         [](test::SelfCheckShell &) {
             check::Paths paths;
             // An empty optional stands for a capture that produced no image.
             paths.snapshot = [](const QRect &) { return CaptureController::Outcome(std::optional<QImage>()); };
             return paths;
         },
         check::directBackend},
        {"the shell stopped the capture (sleep, another session) before the direct capture",
         {check::screenTestFlag},
         [](test::SelfCheckShell &shell) {
             // The stop is queued on the delegate's event loop 100 ms into the check. After it,
             // the snapshot must never run, and reaching it fails the test.
             QTimer::singleShot(100, shell.delegate.get(), [&shell] { shell.delegate->captures()->stopCapture(); });
             check::Paths paths;
             paths.snapshot = [](const QRect &rect) {
                 ADD_FAILURE() << "captured after the stop";
                 return CaptureController::Outcome(std::optional<QImage>(whiteImage(rect.size())));
             };
             return paths;
         },
         check::directBackend},
        {"the operator dismissed the selection",
         {check::screenTestFlag, check::interactiveTestFlag},
         [](test::SelfCheckShell &) {
             check::Paths paths;
             paths.interactive = [](CaptureController::Completion completion) {
                 // A nullopt outcome stands for the dismissed selection and is delivered after 50
                 // ms.
                 QTimer::singleShot(50, [completion] { completion(CaptureController::Outcome(std::nullopt)); });
             };
             return paths;
         },
         check::interactiveBackend},
        {"nobody made a selection in a person's time",
         {check::screenTestFlag, check::interactiveTestFlag},
         [](test::SelfCheckShell &) {
             check::Paths paths;
             // The completion is dropped, so only selectionLimit can end the wait. 1 s keeps the
             // test short and gives the "1 s" in the expected INFO line.
             paths.interactive = [](CaptureController::Completion) {}; // never ends
             paths.selectionLimit = std::chrono::seconds(1);
             return paths;
         },
         check::interactiveBackend,
         "SELF-CHECK INFO screenPipeline: no selection was made within 1 s"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScreenShell screen(c.arguments);
        const QJsonObject record = screen.verify(c.make(screen.shell));
        // Every kind of cancellation records exactly these two members, leaves no fixture window
        // and makes no recognition call.
        EXPECT_EQ(record,
                  (QJsonObject{{QStringLiteral("status"), QStringLiteral("cancelled")},
                               {QStringLiteral("backend"), c.backend}}));
        EXPECT_EQ(fixtureWindow(), nullptr);
        EXPECT_EQ(screen.recognition->calls.load(), 0);
        EXPECT_FALSE(failuresOf(record, screen.shell.run->arguments()).isEmpty());
        // Why it was cancelled, where it says so.
        screen.shell.run->finish(true);
        // After finishing, the printed output holds a screenPipeline INFO line only for the
        // timed-out selection.
        EXPECT_EQ(screen.shell.lines("SELF-CHECK INFO screenPipeline:"), c.explanation ? 1 : 0)
            << screen.shell.printed.toStdString();
        if (c.explanation) {
            EXPECT_EQ(screen.shell.lines(c.explanation), 1) << screen.shell.printed.toStdString();
        }
    }
}

TEST(ScreenPipelineCheck, AStopDuringTheChecksOwnReadingCancelsItAndTheRun)
{
    ScreenShell screen({check::screenTestFlag});
    CaptureCoordinator *captures = screen.shell.delegate->captures();
    // onOwnCall runs on the recognition's thread, so the stop is posted to the coordinator's
    // thread as a queued call. The scripted reading then polls until the cancellation reaches it.
    screen.recognition->onOwnCall = [captures] {
        QMetaObject::invokeMethod(
            captures, [captures] { captures->stopCapture(); }, Qt::QueuedConnection);
    };
    QRect captured;
    const QJsonObject record = screen.verify(capturing(&captured));
    EXPECT_EQ(record,
              (QJsonObject{{QStringLiteral("status"), QStringLiteral("cancelled")},
                           {QStringLiteral("backend"), check::directBackend}}));
    EXPECT_TRUE(screen.recognition->ownCancelled.load()) << "the reading is stopped, not waited out";
    EXPECT_EQ(screen.recognition->calls.load(), 1) << "the model was never asked";
    EXPECT_EQ(fixtureWindow(), nullptr);
}

TEST(ScreenPipelineCheck, TheModelsRecognitionIsAwaitedBeyondFiveSecondsAndJudgedAgainstTheChecksText)
{
    // A two-core machine reading Japanese and English can take longer than five seconds.
    {
        ScreenShell screen({check::screenTestFlag});
        // A 6.5 s model delay lies past five seconds. The record must still pass, and the capture
        // must no longer be busy when verify returns.
        screen.recognition->modelDelay = 6500ms;
        QRect captured;
        const QJsonObject record = screen.verify(capturing(&captured));
        EXPECT_EQ(failuresOf(record, screen.shell.run->arguments()), QStringList());
        EXPECT_FALSE(screen.shell.model().capture().busy());
    }
    // The model read another text (other preferences): nothing it copied counts,
    // while the check's own reading still found both texts.
    {
        ScreenShell screen({check::screenTestFlag});
        // The model now reads only the English line, so its copy differs from the check's text
        // while the check's own first reading still returns both lines.
        screen.recognition->modelAnswer = QStringLiteral("OSTREL SCREEN 2026");
        QRect captured;
        const QJsonObject record = screen.verify(capturing(&captured));
        EXPECT_EQ(test::falseKeys(record,
                                  {QStringLiteral("copied"), QStringLiteral("stored"),
                                   QStringLiteral("englishRecognized"), QStringLiteral("japaneseRecognized")}),
                  (QStringList{QStringLiteral("copied"), QStringLiteral("stored")}));
        EXPECT_EQ(failuresOf(record, screen.shell.run->arguments()),
                  (QStringList{QStringLiteral("SELF-CHECK FAIL screen copied: expected true, got false"),
                               QStringLiteral("SELF-CHECK FAIL screen stored: expected true, got false")}));
    }
}

TEST(ScreenPipelineCheck, AnExternalDescriptionIsAcceptedOnlyForARunningFixtureProgram)
{
    NamedProcess fixture(check::externalExecutableName);
    NamedProcess sleeper(QStringLiteral("sleep"));
    ASSERT_GT(fixture.pid(), 0) << "a copy of sleep could not be started";
    ASSERT_GT(sleeper.pid(), 0);
    // Its kernel name is cut to 15 characters; the executable's file name is whole.
    QFile comm(QStringLiteral("/proc/%1/comm").arg(fixture.pid()));
    ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
    // The kernel name alone cannot show the fixture's full file name; the executable path from
    // processExecutable does.
    EXPECT_EQ(comm.readAll().trimmed(), QByteArray("ostrel-external"));
    EXPECT_EQ(QFileInfo(check::processExecutable(fixture.pid())).fileName(), check::externalExecutableName);

    struct Case {
        const char *name;
        QJsonValue description;
        bool accepted;
        bool refusedForItsProcessOnly = false;
    };
    // Parses description() back into an object so each case carries a JSON value rather than
    // bytes.
    const auto with
        = [](const QJsonValue &pid) { return QJsonValue(QJsonDocument::fromJson(description(pid)).object()); };
    QJsonObject textual = with(double(fixture.pid())).toObject();
    // A valid description plus a string member, which must make the whole description refused.
    textual.insert(QStringLiteral("label"), QStringLiteral("fixture"));
    // Example: the fixture pid plus 0.75 truncates back to the pid and is accepted, 0.5 truncates
    // to 0 and is refused, and qint32's maximum plus one lies outside the accepted range.
    const Case cases[] = {
        {"the fixture program", with(double(fixture.pid())), true},
        {"a fractional pid, truncated", with(double(fixture.pid()) + 0.75), true},
        {"no pid", with(QJsonValue()), false},
        {"pid 0", with(0), false},
        {"pid 0.5, truncated to 0", with(0.5), false},
        {"pid -1", with(-1), false},
        {"pid 1e12", with(1e12), false},
        {"pid just past the 32-bit range", with(double(std::numeric_limits<qint32>::max()) + 1), false},
        {"pid as text", with(QString::number(fixture.pid())), false},
        {"another member that is not a number", textual, false},
        {"another program (sleep)", with(double(sleeper.pid())), false, true},
        {"not an object", QJsonArray{1, 2, 3}, false},
    };
    // A reader that calls every process the fixture shows the description's own rules.
    const QString fixturePath = check::processExecutable(fixture.pid());
    // Maps every pid to the fixture's path, so the only case whose outcome changes is the sleep
    // process, which is refused solely for what it runs.
    const auto everyProcessIsTheFixture = [&](qint64) { return fixturePath; };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // With an empty reader the real processes are consulted: the fixture is accepted and the
        // sleep copy refused.
        const std::optional<check::ExternalFixture> found = check::validateExternal(c.description, {});
        ASSERT_EQ(found.has_value(), c.accepted);
        if (found) {
            EXPECT_EQ(found->pid, fixture.pid());
            EXPECT_EQ(found->rect, QRectF(10, 20, 300, 120));
        }
        EXPECT_EQ(check::validateExternal(c.description, everyProcessIsTheFixture).has_value(),
                  c.accepted || c.refusedForItsProcessOnly);
    }
}

TEST(ScreenPipelineCheck, TheExternalRunCapturesTheDescribedRectangleOfTheFixtureProcessOnly)
{
    NamedProcess fixture(check::externalExecutableName);
    NamedProcess sleeper(QStringLiteral("sleep"));
    ASSERT_GT(fixture.pid(), 0);
    ASSERT_GT(sleeper.pid(), 0);
    QTemporaryDir files;
    const QString path = files.path() + QStringLiteral("/fixture.json");

    struct Case {
        const char *name;
        QByteArray description;
        QString status;
    };
    const Case cases[] = {
        {"the fixture program", description(double(fixture.pid())), QStringLiteral("captured")},
        {"no pid", description(QJsonValue()), QStringLiteral("invalid-external-fixture")},
        {"pid 0", description(0), QStringLiteral("invalid-external-fixture")},
        {"pid -1", description(-1), QStringLiteral("invalid-external-fixture")},
        {"pid 1e12", description(1e12), QStringLiteral("invalid-external-fixture")},
        {"a sleep process", description(double(sleeper.pid())), QStringLiteral("invalid-external-fixture")},
        {"not JSON", QByteArray("{\"x\": "), QStringLiteral("failed")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(path, c.description));
        ScreenShell screen({check::externalTestFlag, path}, externalText);
        QWidget *settings = nullptr;
        // The settings window is opened before the check so the captured case can show it is
        // hidden while the external window is captured.
        screen.shell.delegate->showSettings();
        settings = screen.shell.delegate->settingsWindow();
        QRect captured;
        const QJsonObject record = screen.verify(capturing(&captured));
        EXPECT_EQ(record.value(QStringLiteral("status")).toString(), c.status) << QJsonDocument(record).toJson().data();
        // Refused or unparsable descriptions stop before any activation, capture, selection file
        // or recognition.
        if (c.status != QLatin1String("captured")) {
            // Refused before anything happened on the screen.
            EXPECT_TRUE(screen.workspace->activations.isEmpty());
            EXPECT_FALSE(QFile::exists(screen.file(check::selectionFile)));
            EXPECT_EQ(captured, QRect());
            EXPECT_EQ(screen.recognition->calls.load(), 0);
            // Malformed JSON fails in the check's JSON error domain, while a refused but
            // well-formed description carries only its status.
            if (c.status == QLatin1String("failed"))
                EXPECT_EQ(record.value(QStringLiteral("domain")).toString(), QStringLiteral("Ostrel.SelfCheck.JSON"));
            else
                EXPECT_EQ(record.size(), 1);
            continue;
        }
        EXPECT_EQ(failuresOf(record, screen.shell.run->arguments()), QStringList());
        EXPECT_EQ(record.value(QStringLiteral("scope")).toString(), QStringLiteral("external-window"));
        // Exactly one activation, of the fixture's own pid.
        ASSERT_EQ(screen.workspace->activations.size(), 1);
        EXPECT_EQ(screen.workspace->activations.first().pid, fixture.pid());
        // The captured rectangle is the description's own 10, 20, 300 x 120, taken as given.
        EXPECT_EQ(captured, QRect(10, 20, 300, 120));
        EXPECT_EQ(readJson(screen.file(check::selectionFile)),
                  (QJsonObject{{QStringLiteral("x"), 10},
                               {QStringLiteral("y"), 20},
                               {QStringLiteral("width"), 300},
                               {QStringLiteral("height"), 120}}));
        EXPECT_EQ(fixtureWindow(), nullptr) << "no own window in an external run";
        ASSERT_NE(settings, nullptr);
        EXPECT_FALSE(settings->isVisible());
    }
}

TEST(ScreenPipelineCheck, WithoutATestRequestedTheRecordIsExactlyNotRequested)
{
    // No test flag: verify only reports not-requested and touches neither the screen nor the
    // files.
    ScreenShell screen({});
    const QJsonObject record = screen.verify({});
    EXPECT_EQ(record, (QJsonObject{{QStringLiteral("status"), QStringLiteral("not-requested")}}));
    EXPECT_FALSE(QFile::exists(screen.file(check::selectionFile)));
    EXPECT_EQ(fixtureWindow(), nullptr);

    // A fully passing captured record, used as the base for the table below.
    const QJsonObject captured{{QStringLiteral("status"), QStringLiteral("captured")},
                               {QStringLiteral("backend"), check::directBackend},
                               {QStringLiteral("scope"), QStringLiteral("own-window")},
                               {QStringLiteral("copied"), true},
                               {QStringLiteral("stored"), true},
                               {QStringLiteral("englishRecognized"), true},
                               {QStringLiteral("japaneseRecognized"), true},
                               {QStringLiteral("pixelWidth"), 680},
                               {QStringLiteral("pixelHeight"), 300}};
    QJsonObject notRequestedPlus = record;
    notRequestedPlus.insert(QStringLiteral("copied"), true);
    QJsonObject otherBackend = captured;
    otherBackend.insert(QStringLiteral("backend"), QStringLiteral("ScreenCaptureKit"));
    struct Case {
        const char *name;
        QStringList arguments;
        QJsonObject record;
        bool passes;
    };
    // Arguments of a full run with no screen test flag.
    const QStringList none{QStringLiteral("ostrel"), QStringLiteral("--smoke-test"), QStringLiteral("/tmp/x")};
    // Not-requested must be the whole record when no test was asked for, and a requested run must
    // be captured and name the direct backend.
    const Case cases[] = {
        {"not requested, not run", none, record, true},
        {"not requested, yet a capture recorded", none, captured, false},
        {"not requested, with another member", none, notRequestedPlus, false},
        {"requested, not run", none + QStringList{check::screenTestFlag}, record, false},
        {"requested and captured", none + QStringList{check::screenTestFlag}, captured, true},
        {"requested, another backend named", none + QStringList{check::screenTestFlag}, otherBackend, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failuresOf(c.record, c.arguments).isEmpty(), c.passes)
            << failuresOf(c.record, c.arguments).join(u'\n').toStdString();
    }
    // The full run's record judges it under its key by the same table.
    const Verdicts verdicts = SelfCheckExpectations::evaluate(QStringLiteral("result.json"),
                                                              QJsonObject{{check::recordKey, captured}}, none);
    EXPECT_TRUE(verdicts.failures.contains(QStringLiteral(
        "SELF-CHECK FAIL result.json screenPipeline.status: expected \"not-requested\", got \"captured\"")));
}

TEST(ScreenPipelineCheck, ADirectCaptureRefusesAnAreaNoScreenShows)
{
    // The real CaptureController: an empty rectangle, a zero-width one and one far off every
    // screen each give an Ostrel.Capture error instead of an image.
    for (const QRect &rect : {QRect(), QRect(10, 10, 0, 40), QRect(-50000, -50000, 100, 100)}) {
        const Result<QImage> image = CaptureController::snapshot(rect);
        ASSERT_FALSE(image.has_value());
        EXPECT_EQ(image.error().domain, QStringLiteral("Ostrel.Capture"));
    }
}
