/*
 * Runs the screen pipeline check. It parses the arguments into a Request, then puts known text on
 * screen, either in a window of its own or in an external fixture process checked through its JSON
 * description and its executable. It writes the selection rectangle and captures it, directly or
 * interactively. It recognises the image itself on the model's background runner, lets the model
 * recognise it too, and compares the result with the pasteboard, the history and the expected
 * substrings. Early exits return a short status object instead of the full record. A shared stop
 * flag, set by the coordinator's captureStopped signal, is polled between the steps.
 */
#include "app/selfcheck/ScreenPipelineCheck.h"

#include "app/kit/feedback/FeedbackController.h"
#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/CaptureSession.h"
#include "app/model/appmodel/CopyAndPaste.h"
#include "app/selfcheck/SelfCheckKeys.h"
#include "app/selfcheck/SelfCheckProbe.h"
#include "app/selfcheck/SelfCheckRun.h"
#include "app/selfcheck/TextFixtureWindow.h"
#include "app/shell/application/AppDelegate.h"
#include "app/shell/application/CaptureCoordinator.h"
#include "app/shell/application/MenuPresenter.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "core/recognition/Recognition.h"
#include "core/recognition/RecognitionErrors.h"
#include "platform/desktop/Workspace.h"
#include "platform/recognition/OCRWorker.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QSaveFile>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ostrel::ScreenPipelineCheck {

namespace {

using Kind = Expectation::Kind;

// The status of a record whose run asked for no fixture, and of one that captured it.
const QString notRequestedStatus = QStringLiteral("not-requested");
const QString capturedStatus = QStringLiteral("captured");

QString scopeOf(const Request &request)
{
    // Only the external fixture is scoped "external-window"; both ownWindow and none give
    // "own-window".
    return request.fixture == Request::Fixture::external ? QStringLiteral("external-window")
                                                         : QStringLiteral("own-window");
}

// A key of a success record: what it holds once a fixture was requested, and
// absent in a run without one (a record that captured anything is no answer there).
RecordKeys::Rule onCapture(const std::function<Expectation(const Request &request)> &expected)
{
    // The rule parses the arguments again on every call. A run without a fixture makes every key
    // built this way absent, whatever `expected` would say.
    return [expected](const QStringList &arguments) -> std::optional<Expectation> {
        const Request request = Request::of(arguments);
        if (request.fixture == Request::Fixture::none)
            return Expectation{QString(), Kind::absent};
        return expected(request);
    };
}

RecordKeys::Rule onCapture(Kind kind)
{
    return onCapture([kind](const Request &) { return Expectation{QString(), kind}; });
}

RecordKeys::Rule onCaptureText(const std::function<QString(const Request &request)> &text)
{
    return onCapture([text](const Request &request) {
        return Expectation{QString(), Kind::text, nullptr, text(request)};
    });
}

struct Keys : RecordKeys {
    // The expected status depends on the arguments. Without a fixture it is "not-requested"; with
    // one it is "captured", so a run that ends as cancelled or failed does not match it.
    Key status{this, "status", [](const QStringList &arguments) -> std::optional<Expectation> {
                   const bool none = Request::of(arguments).fixture == Request::Fixture::none;
                   return Expectation{QString(), Kind::text, nullptr, none ? notRequestedStatus : capturedStatus};
               }};
    Key backend{this, "backend", onCaptureText([](const Request &request) { return request.backend(); })};
    Key scope{this, "scope", onCaptureText(scopeOf)};
    Key copied{this, "copied", onCapture(Kind::isTrue)};
    Key stored{this, "stored", onCapture(Kind::isTrue)};
    Key englishRecognized{this, "englishRecognized", onCapture(Kind::isTrue)};
    Key japaneseRecognized{this, "japaneseRecognized", onCapture(Kind::isTrue)};
    Key pixelWidth{this, "pixelWidth", onCapture(Kind::informational)};
    Key pixelHeight{this, "pixelHeight", onCapture(Kind::informational)};
    // Why a check failed (its status says that it did).
    Key error{this, "error", Kind::data};
    Key domain{this, "domain", Kind::data};
    Key code{this, "code", Kind::data};
};

const Keys &keys() { return RecordKeys::of<Keys>(); }

// The error domain of the check's own files.
const QString fileDomain = QStringLiteral("Ostrel.SelfCheck.File");
// The capture domain's codes are 1 for a missing selection tool and 2 for a missing recognition.
const QString jsonDomain = QStringLiteral("Ostrel.SelfCheck.JSON");
const QString captureDomain = QStringLiteral("Ostrel.SelfCheck.Capture");

// How long the own window may take to appear on a busy machine.
constexpr qint64 exposureLimitMs = 10'000;

// An object holding only the status key; it is used for "not-requested" and
// "invalid-external-fixture".
QJsonObject status(const QString &value) { return {{keys().status.name(), value}}; }

// Keeps the backend so a cancelled record still shows whether the direct grab or the interactive
// selection was stopped.
QJsonObject cancelled(const Request &request)
{
    const Keys &k = keys();
    return {{k.status.name(), QStringLiteral("cancelled")}, {k.backend.name(), request.backend()}};
}

QJsonObject failed(const Error &error)
{
    const Keys &k = keys();
    return {{k.status.name(), QStringLiteral("failed")},
            {k.error.name(), error.message},
            {k.domain.name(), error.domain},
            {k.code.name(), error.code}};
}

// Carries the device's error enum as the code and its error string as the message.
Error fileError(const QFileDevice &file) { return Error{fileDomain, int(file.error()), file.errorString()}; }

// Writes `data` to `path` whole (or not at all).
Result<void> writeFile(const QString &path, const QByteArray &data)
{
    QSaveFile file(path);
    // The conditions short-circuit, so commit runs only after a complete write. A short write
    // counts as a failure, and on any failure QSaveFile leaves an existing file at `path`
    // untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return fail(fileError(file));
    return {};
}

// The own window's content rectangle on the screen (global, top-left origin).
QRectF contentRect(const QWidget *window)
{
    // Example: a widget whose origin maps to (620, 390) with a size of 680 × 300 gives the
    // rectangle (620, 390, 680, 300).
    return QRectF(QPointF(window->mapToGlobal(QPoint(0, 0))), QSizeF(window->size()));
}

// Shows the own fixture window centred on the primary screen, in front and active.
void present(QWidget *window)
{
    // Example: a 1920 × 1080 primary screen at (0, 0) and a 680 × 300 window give move(620, 390).
    // Without a primary screen, the window keeps its position.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        window->move(area.x() + (area.width() - window->width()) / 2,
                     area.y() + (area.height() - window->height()) / 2);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

// The model's text recognition settings of the default preferences.
const QStringList recognitionLanguages{QStringLiteral("ja-JP"), QStringLiteral("en-US")};
constexpr bool recognitionCorrection = false;
constexpr bool recognitionPreservesLines = true;

// The check's recognition of the image: on the model's background runner (the
// recognition blocks its thread while the OCR child works), the event loop
// served meanwhile; a stop cancels it.
Result<QString> recognizeText(AppModel &model, const std::shared_ptr<Recognition> &recognition, const QImage &image,
                              const bool &stopped)
{
    if (!recognition)
        return fail(Error{captureDomain, 2, QStringLiteral("no text recognition is available")});
    // Shared by the worker lambda, the completion lambda and the polling loop below, so all three
    // see the same text and done flag.
    struct Job {
        Result<QString> text = QString();
        bool done = false;
    };
    auto job = std::make_shared<Job>();
    auto cancellation = std::make_shared<RecognitionCancellation>();
    // The pixels are converted here, on the calling thread, and copied into the worker's lambda.
    const RecognitionImage pixels = CaptureSession::pixelsOf(image);
    model.runInBackground(
        [job, recognition, pixels, cancellation] {
            const Result<TextResult> result
                = recognition->text(pixels, recognitionCorrection, recognitionLanguages, *cancellation);
            if (result)
                job->text = result->joined(recognitionPreservesLines);
            else
                job->text = fail(result.error());
        },
        [job] { job->done = true; });
    // Serves events in 25 ms slices until the completion sets done. `stopped` refers to the
    // caller's flag, so a stop signalled during a wait is seen here, and the cancellation is
    // requested only once.
    while (!job->done) {
        if (stopped && !cancellation->isCancelled())
            cancellation->cancel();
        SelfCheckRun::wait(25);
    }
    // Either the recognised text or the recognition's error, which can be a cancellation.
    return job->text;
}

bool storedAsHistory(const AppModel &model, const QString &text)
{
    // True when any clip that is not a template has text exactly equal to `text`.
    const QList<Clip> &clips = model.clips();
    return std::any_of(clips.cbegin(), clips.cend(),
                       [&](const Clip &clip) { return !clip.isTemplate && clip.text.toString() == text; });
}

} // namespace

Request Request::of(const QStringList &arguments)
{
    // Examples: `--external-screen-test d.json` gives external with that path.
    // `--external-screen-test` as the last argument gives ownWindow. `--interactive-screen-test`
    // alone sets interactive but leaves the fixture as none.
    Request request;
    request.interactive = arguments.contains(interactiveTestFlag);
    const qsizetype external = arguments.indexOf(externalTestFlag);
    if (external >= 0 && external + 1 < arguments.size()) {
        request.fixture = Fixture::external;
        request.descriptionPath = arguments.at(external + 1);
    } else if (external >= 0 || arguments.contains(screenTestFlag)) {
        // "--external-screen-test" without a path captures the own window.
        request.fixture = Fixture::ownWindow;
    }
    return request;
}

QString processExecutable(qint64 pid)
{
    // Pids of zero or below name no process here, so they give an empty path.
    if (pid <= 0)
        return QString();
    const QString link = QStringLiteral("/proc/%1/exe").arg(pid);
    // symLinkTarget is empty when the link does not exist or is not a symlink, which gives the
    // empty result the validation rejects.
    const QString target = QFileInfo(link).symLinkTarget();
    return target;
}

std::optional<ExternalFixture> validateExternal(const QJsonValue &description,
                                                const std::function<QString(qint64)> &executableOf)
{
    // Any value that is not a number rejects the whole description. Extra numeric keys beyond the
    // five required ones are accepted.
    if (!description.isObject())
        return std::nullopt;
    const QJsonObject object = description.toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        if (!it.value().isDouble())
            return std::nullopt;
    for (const char *key : {"x", "y", "width", "height", "pid"})
        if (!object.contains(QLatin1String(key)))
            return std::nullopt;
    const double rawPid = object.value(QStringLiteral("pid")).toDouble();
    // The range is checked on the double before the cast, so huge or infinite values never reach
    // the integer conversion. Example: 12.9 becomes 12, and 0.5 becomes 0, which is rejected.
    if (!std::isfinite(rawPid) || rawPid < double(std::numeric_limits<qint32>::min())
        || rawPid > double(std::numeric_limits<qint32>::max()))
        return std::nullopt;
    const qint64 pid = qint64(std::trunc(rawPid));
    if (pid <= 0)
        return std::nullopt;
    // The executableOf parameter replaces the /proc lookup when it is given.
    const QString executable = executableOf ? executableOf(pid) : processExecutable(pid);
    // "/proc/<pid>/exe" of a replaced or deleted file ends in " (deleted)": not the fixture.
    if (executable.isEmpty() || QFileInfo(executable).fileName() != externalExecutableName)
        return std::nullopt;
    ExternalFixture fixture;
    fixture.rect
        = QRectF(object.value(QStringLiteral("x")).toDouble(), object.value(QStringLiteral("y")).toDouble(),
                 object.value(QStringLiteral("width")).toDouble(), object.value(QStringLiteral("height")).toDouble());
    fixture.pid = pid;
    return fixture;
}

QWidget *makeFixtureWindow()
{
    // The window has no parent; the caller owns it (verifyWith keeps it in a unique_ptr).
    auto *window = new QWidget(nullptr, TextFixtureWindow::flags);
    window->setObjectName(QStringLiteral("Ostrel.screenFixture"));
    TextFixtureWindow::build(*window, fixtureTitle, QSize(fixtureWidth, fixtureHeight), {fixtureHeadline, 30},
                             {fixtureSentence, 24});
    return window;
}

std::chrono::milliseconds defaultRecognitionLimit()
{
    const OCRWorker::Options options;
    return options.timeout + options.killWait;
}

QList<Expectation> expectations(const QStringList &arguments) { return keys().table(arguments); }

const QStringList &snapshots()
{
    // "screen-fixture.png" is written only when a test was asked for.
    static const QStringList none;
    return none;
}

QJsonObject verify(SelfCheckRun &run) { return verifyWith(run, {}); }

QJsonObject verifyWith(SelfCheckRun &run, const Paths &paths)
{
    AppDelegate &shell = run.shell();
    AppModel &model = run.model();
    // Reports progress under the record key, naming the step about to run.
    const auto step = [&run](const char *name) { run.step(recordKey, QString::fromLatin1(name)); };
    const Request request = Request::of(run.arguments());
    // Without a fixture nothing is shown or captured, and no record is built.
    if (request.fixture == Request::Fixture::none)
        return status(notRequestedStatus);

    // A capture stopped by the shell (quit, sleep, another session) cancels the check.
    auto stopped = std::make_shared<bool>(false);
    QMetaObject::Connection stopWatch;
    if (CaptureCoordinator *captures = shell.captures())
        stopWatch = QObject::connect(captures, &CaptureCoordinator::captureStopped, [stopped] { *stopped = true; });
    struct Disconnect {
        QMetaObject::Connection &connection;
        ~Disconnect() { QObject::disconnect(connection); }
    } disconnect{stopWatch};

    // Nothing of ours may cover the fixture: the panels, the menu and a toast go first.
    const auto clearScreen = [&shell] {
        if (MenuPresenter *menus = shell.menus())
            menus->closePanels();
        shell.feedback().dismiss();
    };

    // The own window's texts apply unless the external branch replaces them.
    ExpectedTexts expected = ownTexts;
    QRectF selection;
    std::unique_ptr<QWidget> window;
    if (request.fixture == Request::Fixture::external) {
        step("external-description");
        QFile file(request.descriptionPath);
        if (!file.open(QIODevice::ReadOnly))
            return failed(fileError(file));
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
        if (parseError.error != QJsonParseError::NoError)
            return failed(Error{jsonDomain, int(parseError.error), parseError.errorString()});
        const std::optional<ExternalFixture> fixture
            = validateExternal(document.isObject() ? QJsonValue(document.object()) : QJsonValue(), paths.executableOf);
        if (!fixture)
            return status(QStringLiteral("invalid-external-fixture"));
        clearScreen();
        // The settings window is hidden and the fixture's process activated, so the fixture is in
        // front when captured.
        if (QWidget *settings = shell.settingsWindow())
            settings->hide();
        if (Workspace *workspace = shell.workspace())
            workspace->activate(RunningApplication{.pid = fixture->pid});
        expected = externalTexts;
        selection = fixture->rect;
    } else {
        step("fixture-window");
        clearScreen();
        window.reset(makeFixtureWindow());
        present(window.get());
        // Placed by the window manager and drawn before its place is taken.
        QElapsedTimer mapping;
        mapping.start();
        // Polls every 25 ms until the native window is exposed, for at most 10 s. On a timeout the
        // check goes on with whatever geometry the widget has.
        while (!(window->windowHandle() && window->windowHandle()->isExposed()) && mapping.elapsed() < exposureLimitMs)
            SelfCheckRun::wait(25);
        selection = contentRect(window.get());
    }
    // The own window is ordered out on every way out (and released with the check).
    struct OrderOut {
        // Declared after `window`, so it is destroyed first and hides the window before the
        // unique_ptr deletes it. For an external fixture it holds null and does nothing.
        QWidget *window;
        ~OrderOut()
        {
            if (window)
                window->hide();
        }
    } orderOut{window.get()};

    step("selection-rect");
    const QJsonObject rect{{QStringLiteral("x"), selection.x()},
                           {QStringLiteral("y"), selection.y()},
                           {QStringLiteral("width"), selection.width()},
                           {QStringLiteral("height"), selection.height()}};
    // A folder that cannot be created is reported as an OpenError in the file domain, with the
    // folder path as the message.
    if (!run.createDirectory())
        return failed(Error{fileDomain, int(QFileDevice::OpenError), run.directory()});
    if (const Result<void> written
        = writeFile(run.path(selectionFile), QJsonDocument(rect).toJson(QJsonDocument::Compact));
        !written)
        return failed(written.error());

    step("settle");
    // Gives activation and repainting 600 ms before the capture. A stop in that time ends the
    // check as cancelled.
    SelfCheckRun::wait(600);
    if (*stopped)
        return cancelled(request);

    step("capture");
    // Starts as "no image", which the code below treats as a cancellation, and is replaced on
    // every capture path.
    CaptureController::Outcome outcome = std::optional<QImage>();
    if (request.interactive) {
        // Shared with the completion, so a completion that arrives after this function has
        // returned still writes to live storage.
        auto result = std::make_shared<std::optional<CaptureController::Outcome>>();
        const auto completion = [result](CaptureController::Outcome value) { *result = std::move(value); };
        CaptureController *controller = shell.captureController();
        // A test's interactive path takes precedence over the controller; with neither, the check
        // fails with capture code 1.
        if (paths.interactive) {
            paths.interactive(completion);
        } else if (controller) {
            controller->start(completion);
        } else {
            return failed(Error{captureDomain, 1, QStringLiteral("no screen selection tool is available")});
        }
        // The operator drags over the fixture, with a person's time for it; the
        // selection ends with an image or nothing.
        const SelfCheckRun::Bound bound(run, paths.selectionLimit);
        // Ends on a result, a stop, or the end of the selection limit (five minutes by default).
        while (!*result && !*stopped && !bound.expired())
            SelfCheckRun::wait(50);
        // Only a timeout stops the real controller and records the reason. Both a timeout and a
        // stop without a result end as cancelled.
        if (!*result && bound.expired()) {
            if (!paths.interactive && controller)
                controller->stop();
            run.explain(recordKey, QStringLiteral("no selection was made within %1").arg(bound.text()));
        }
        if (!*result)
            return cancelled(request);
        outcome = std::move(**result);
    } else if (paths.snapshot) {
        // toAlignedRect rounds outward to whole pixels. Example: (10.4, 10.4, 5, 5) becomes (10,
        // 10, 6, 6).
        outcome = paths.snapshot(selection.toAlignedRect());
    } else {
        const Result<QImage> image = CaptureController::snapshot(selection.toAlignedRect());
        // A failed grab becomes an error outcome; a successful one becomes an outcome holding the
        // image.
        outcome = image ? CaptureController::Outcome(std::optional<QImage>(*image))
                        : CaptureController::Outcome(fail(image.error()));
    }
    // An error outcome fails the check. An outcome with no image, or a stop, cancels it.
    if (!outcome)
        return failed(outcome.error());
    if (!*outcome || *stopped)
        return cancelled(request);
    const QImage image = **outcome;

    step("recognition");
    const std::shared_ptr<Recognition> recognition
        = paths.recognition ? paths.recognition : model.capture().recognition();
    const Result<QString> own = recognizeText(model, recognition, image, *stopped);
    // A stop or a cancellation error counts as cancelled; any other recognition error fails the
    // check.
    if (*stopped || (!own && RecognitionErrors::isCancellation(own.error())))
        return cancelled(request);
    if (!own)
        return failed(own.error());
    const QString text = *own;

    step("model-recognition");
    // The model's own pass over the same image. Its copy and its history entry are compared below
    // with the check's text.
    model.capture().recognize(image, false, std::nullopt);
    // Bounded by the OCR child's own limit, so a slow machine still gets its
    // answer; ends as soon as the model is no longer busy.
    const std::chrono::milliseconds limit = paths.recognitionLimit.value_or(defaultRecognitionLimit());
    QElapsedTimer waited;
    waited.start();
    // A stop during the wait cancels the check. Reaching the limit does not fail it; the busy
    // state is logged and the comparisons go ahead.
    while (model.capture().busy() && waited.elapsed() < limit.count()) {
        SelfCheckRun::wait(25);
        if (*stopped)
            return cancelled(request);
    }
    DiagnosticLog::record(
        QStringLiteral("selfcheck.screen.recognition"),
        {{QStringLiteral("milliseconds"), QString::number(waited.elapsed())},
         {QStringLiteral("busy"), model.capture().busy() ? QStringLiteral("true") : QStringLiteral("false")}});

    // Both require non-empty text that equals the check's own recognition exactly, so an empty
    // recognition makes both false.
    const bool copied = !text.isEmpty() && SelfCheckProbe::pasteboardString(model) == text;
    const bool stored = !text.isEmpty() && storedAsHistory(model, text);

    step("image");
    // The image is written only when PNG encoding gave bytes. An encoding failure is skipped, but
    // a failed write fails the check.
    if (const std::optional<QByteArray> png = CopyAndPaste::encodedPNG(image); png && !png->isEmpty()) {
        if (const Result<void> written = writeFile(run.path(imageFile), *png); !written)
            return failed(written.error());
    }

    const Keys &k = keys();
    CheckRecord record(run, recordKey, k);
    record.put(k.status, capturedStatus);
    record.put(k.backend, request.backend());
    record.put(k.scope, scopeOf(request));
    record.put(k.copied, copied);
    record.put(k.stored, stored);
    // A substring test. Example: the own headline "OSTREL SCREEN 2026" recognised whole contains
    // "SCREEN 2026".
    record.put(k.englishRecognized, text.contains(expected.english));
    record.put(k.japaneseRecognized, text.contains(expected.japanese));
    record.put(k.pixelWidth, image.width());
    record.put(k.pixelHeight, image.height());
    return record.record();
}

} // namespace ostrel::ScreenPipelineCheck
