#pragma once

#include "app/model/capture/CaptureController.h"
#include "app/selfcheck/SelfCheckExpectations.h"

#include <QJsonObject>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace ostrel {

class Recognition;
class SelfCheckRun;

// The screen pipeline check ("screenPipeline" in the full run): a known text is
// put on the screen (the check's own fixture window, or the window of a separate
// fixture process), its rectangle is captured, the model recognises the image
// through its OCR child process and copies and stores the text, and the check
// compares that with its own recognition of the same image. It runs only when
// "--screen-test" or "--external-screen-test" is given.
namespace ScreenPipelineCheck {
inline const QString recordKey = QStringLiteral("screenPipeline");

inline const QString screenTestFlag = QStringLiteral("--screen-test");
inline const QString externalTestFlag = QStringLiteral("--external-screen-test");
inline const QString interactiveTestFlag = QStringLiteral("--interactive-screen-test");

// The backends a record names: a direct grab of the rectangle, or the
// selection overlay the operator drags over the fixture.
inline const QString directBackend = QStringLiteral("x11-direct");
inline const QString interactiveBackend = QStringLiteral("x11-interactive");

inline const QString selectionFile = QStringLiteral("selection-rect.json");
inline const QString imageFile = QStringLiteral("screen-fixture.png");

// The own fixture window and its texts.
inline const QString fixtureTitle = QStringLiteral("Ostrel OCR fixture");
inline const QString fixtureHeadline = QStringLiteral("OSTREL SCREEN 2026");
inline const QString fixtureSentence = QStringLiteral("コピーした文章を保存します");
inline constexpr int fixtureWidth = 680;
inline constexpr int fixtureHeight = 300;

// The executable file name of the external fixture process (the program
// ostrel-external-fixture-v2 built beside ostrel).
inline const QString externalExecutableName = QStringLiteral("ostrel-external-fixture-v2");

// The texts the recognition must find, per fixture.
struct ExpectedTexts {
    QString english;
    QString japanese;
};
inline const ExpectedTexts ownTexts{QStringLiteral("SCREEN 2026"), QStringLiteral("保存")};
inline const ExpectedTexts externalTexts{QStringLiteral("EXTERNAL OCR 2026"), QStringLiteral("貼り付け")};

// What the arguments ask for.
struct Request {
    enum class Fixture { none, ownWindow, external };
    Fixture fixture = Fixture::none;
    QString descriptionPath; // for the external fixture
    bool interactive = false;

    static Request of(const QStringList &arguments);
    QString backend() const { return interactive ? interactiveBackend : directBackend; }
};

// A valid external fixture description.
struct ExternalFixture {
    QRectF rect; // the screen rectangle to capture, global coordinates
    qint64 pid = 0;
};

// The description's checks: an object of numbers with "x", "y", "width",
// "height" and "pid"; the pid finite, truncated toward zero, inside the 32-bit
// signed range and above 0; its process running with an executable file named
// ostrel-external-fixture-v2. `executableOf` gives a process's executable
// path (empty when it has none or does not run).
std::optional<ExternalFixture> validateExternal(const QJsonValue &description,
                                                const std::function<QString(qint64)> &executableOf);
// The executable of a running process as /proc/<pid>/exe names it (the whole
// file name, unlike the 15 characters of its "comm"); empty when the process
// does not run, has no executable any more, or cannot be read.
QString processExecutable(qint64 pid);

// The own fixture window, built and not shown: titled only, above normal
// windows, 680 × 300 of white with the two texts in black.
QWidget *makeFixtureWindow();

// A person's time to drag the selection of "--interactive-screen-test".
inline constexpr std::chrono::minutes selectionTime{5};

// What the check drives, replaceable by tests.
struct Paths {
    // One direct capture of the rectangle; no image stands for a cancellation.
    std::function<CaptureController::Outcome(const QRect &)> snapshot;
    // Starts the interactive selection; the completion is called once.
    std::function<void(CaptureController::Completion)> interactive;
    // The check's own recognition (absent: the model's recognition).
    std::shared_ptr<Recognition> recognition;
    // The executable of a process (absent: processExecutable).
    std::function<QString(qint64)> executableOf;
    // How long the model may stay busy with its recognition (absent: the OCR
    // child's time limit and the wait after killing it).
    std::optional<std::chrono::milliseconds> recognitionLimit;
    // How long a person has to drag the selection; then it is stopped and the
    // check ends as cancelled.
    std::chrono::milliseconds selectionLimit{selectionTime};
};

// The longest the model's recognition can take: the OCR child's time limit and
// the wait after it is killed.
std::chrono::milliseconds defaultRecognitionLimit();

// What each key of the record must hold (for a run with these arguments).
QList<Expectation> expectations(const QStringList &arguments = {});
// The snapshots (without ".png") the check must leave in the self-check folder.
const QStringList &snapshots();

QJsonObject verify(SelfCheckRun &run);
// The same over replaced paths (for tests).
QJsonObject verifyWith(SelfCheckRun &run, const Paths &paths);

} // namespace ScreenPipelineCheck

} // namespace ostrel
