/*
 * Builds the application delegate over fake and in-memory platform backends inside a temporary
 * folder, with a shell script as the selection tool and a recognition whose answers and timing the
 * test controls. The constructor saves any prepared preferences to the settings file before the
 * delegate is made and launched. Tests then rewrite the script, drive captures, and read back the
 * number of tool runs, the toast text and the diagnostic log. waitIdle polls until both the
 * capture controller and the model's capture session are idle. Destruction releases held
 * recognition calls before the delegate is destroyed.
 */
#pragma once

#include "app/kit/feedback/FeedbackController.h"
#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/CaptureSession.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/model/capture/CaptureController.h"
#include "app/model/preferences/SettingsStore.h"
#include "app/shell/application/AppDelegate.h"
#include "app/shell/application/CaptureCoordinator.h"
#include "app/shell/application/CommandActions.h"
#include "app/shell/application/MenuPresenter.h"
#include "app/shell/application/PaletteController.h"
#include "app/shell/application/QuitGuard.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "core/recognition/Recognition.h"
#include "core/recognition/RecognitionErrors.h"
#include "platform/desktop/fake/FakeAccessibility.h"
#include "platform/desktop/fake/FakeHotKeyCenter.h"
#include "platform/desktop/fake/FakeKeySynthesizer.h"
#include "platform/desktop/fake/FakeWorkspace.h"
#include "platform/keystore/fake/MemoryKeyStore.h"
#include "platform/pasteboard/fake/MemoryPasteboard.h"
#include "platform/scheduler/QtScheduler.h"

#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

#include <condition_variable>
#include <mutex>

namespace ostrel::test {

// Recognition that answers from a script, and, while `hold` is set, only once released.
class ScriptedRecognition final : public Recognition {
public:
    // Blocks in wait first; a cancelled wait returns the cancellation error, otherwise the
    // scripted qrAnswer is copied out under the mutex that also guards hold.
    Result<QList<Clip>> qr(const RecognitionImage &, RecognitionCancellation &cancellation) override
    {
        if (auto waited = wait(cancellation); !waited)
            return fail(waited.error());
        std::lock_guard lock(mutex);
        return qrAnswer;
    }
    Result<TextResult> text(const RecognitionImage &, bool, const QStringList &,
                            RecognitionCancellation &cancellation) override
    {
        if (auto waited = wait(cancellation); !waited)
            return fail(waited.error());
        std::lock_guard lock(mutex);
        return textAnswer;
    }
    // Clears hold under the lock and wakes every waiter, letting blocked qr and text calls return
    // their answers.
    void release()
    {
        std::lock_guard lock(mutex);
        hold = false;
        changed.notify_all();
    }

    // mutex guards hold and both answers; changed is notified on release and on cancel.
    std::mutex mutex;
    std::condition_variable changed;
    bool hold = false;
    QList<Clip> qrAnswer;
    TextResult textAnswer;

private:
    // Returns success once hold is cleared, or the cancellation error once the run is cancelled;
    // the predicate rechecks both, so spurious wakeups and a cancel that came before the wait are
    // handled.
    Result<void> wait(RecognitionCancellation &cancellation)
    {
        // Locking before notifying keeps the notify from landing between the waiter's predicate
        // check and its sleep, where it would be lost.
        cancellation.setOnCancel([this] {
            std::lock_guard lock(mutex);
            changed.notify_all();
        });
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return !hold || cancellation.isCancelled(); });
        // Checked after waking: when hold is cleared and the run is also cancelled, the cancel is
        // what gets reported.
        if (cancellation.isCancelled())
            return fail(RecognitionErrors::cancelled());
        return {};
    }
};

// The shell with fakes, a stand-in selection tool (a shell script whose body
// the test sets; each run appends a line to `runs`) and scripted recognition.
struct CaptureShell {
    // Declared first because script, runs and captures are initialised from dir.path(); everything
    // below lives in this folder and goes with the fixture.
    QTemporaryDir dir;
    QString script = dir.path() + QStringLiteral("/tool.sh");
    QString runs = dir.path() + QStringLiteral("/runs");
    QString captures = dir.path() + QStringLiteral("/captures");
    std::shared_ptr<FakeHotKeyCenter> hotKeys = std::make_shared<FakeHotKeyCenter>();
    std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
    std::shared_ptr<FakeAccessibility> accessibility = std::make_shared<FakeAccessibility>();
    std::shared_ptr<MemoryPasteboard> pasteboard = std::make_shared<MemoryPasteboard>();
    std::shared_ptr<ScriptedRecognition> recognition = std::make_shared<ScriptedRecognition>();
    std::unique_ptr<AppDelegate> delegate;

    // `tool` absent: the stand-in script.
    explicit CaptureShell(const std::function<void(Preferences &)> &prepare = {},
                          std::optional<CaptureTool> tool = std::nullopt)
    {
        // The destructor points the log back to an empty directory.
        DiagnosticLog::setDirectory(dir.path() + QStringLiteral("/diagnostics"));
        QDir().mkpath(captures);
        std::shared_ptr<SettingsStore> settings
            = SettingsStore::openFile(dir.path() + QStringLiteral("/settings.conf"));
        // Preferences are saved only when prepare is given; otherwise the settings file is left as
        // openFile made it.
        if (prepare) {
            Preferences preferences;
            prepare(preferences);
            settings->savePreferences(preferences);
        }
        accessibility->trusted = true;
        accessibility->screen = true;
        // By default the script only records its run and exits with status 0.
        setTool(QStringLiteral("exit 0"));
        AppDelegate::Backends backends;
        backends.hotKeys = hotKeys;
        backends.workspace = workspace;
        backends.keys = std::make_shared<FakeKeySynthesizer>();
        backends.accessibility = accessibility;
        backends.pasteboard = pasteboard;
        backends.keyStore = std::make_shared<MemoryKeyStore>();
        backends.settings = settings;
        backends.scheduler = std::make_shared<QtScheduler>();
        backends.applicationDirectory = dir.path() + QStringLiteral("/app");
        backends.recognition = recognition;
        // The script logs "$1", its first argument, so each start adds exactly one line to runs.
        backends.captureTool = tool.value_or(
            CaptureTool{script, {QStringLiteral("--capture-selection")}, {QStringLiteral("--capture-color")}});
        backends.captureDirectory = captures;
        delegate = std::make_unique<AppDelegate>(std::move(backends));
        delegate->launch(LaunchArguments::parse({QStringLiteral("ostrel")}));
    }
    ~CaptureShell()
    {
        // Released first, so any recognition call still blocked on hold returns before the
        // delegate is destroyed.
        recognition->release();
        delegate.reset();
        DiagnosticLog::setDirectory(QString());
    }

    // The tool's body; "$2" is the capture folder (selection mode).
    void setTool(const QString &body)
    {
        QFile file(script);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // The run is recorded before the test's body runs, so a start counts even when the body
        // fails; runs is single-quoted in the script.
        file.write(QStringLiteral("#!/bin/sh\necho \"$1\" >> '%1'\n%2\n").arg(runs, body).toUtf8());
        file.close();
        // Owner execute permission lets the file be run as a program; the #!/bin/sh line picks the
        // interpreter.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // A tool that writes a white picture of this size as the selection.
    void setToolWritingPicture(QSize size = QSize(64, 48))
    {
        const QString picture = dir.path() + QStringLiteral("/picture.png");
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        image.save(picture, "PNG");
        // The picture is written once; each run of the tool copies it into "$2" as selection.png.
        setTool(QStringLiteral("cp '%1' \"$2/selection.png\"").arg(picture));
    }

    // One line per start: two starts leave two newlines, giving 2; a runs file that cannot be
    // opened means 0.
    int toolRuns() const
    {
        QFile file(runs);
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        return int(file.readAll().count('\n'));
    }

    AppModel &model() { return *delegate->model(); }
    CaptureController &controller() { return *delegate->captureController(); }

    // The text of the toast on screen, if any.
    QString toast() const
    {
        // No panel means no toast, so the result is empty.
        QWidget *panel = delegate->feedback().panel();
        if (!panel)
            return {};
        QStringList texts;
        // Non-empty label texts are joined with '|': labels "A" and "B" give "A|B".
        for (const QLabel *label : panel->findChildren<QLabel *>())
            if (!label->text().isEmpty())
                texts << label->text();
        return texts.join(u'|');
    }
    QString log() const
    {
        // If the log cannot be opened, readAll yields nothing and the result is empty.
        QFile file(DiagnosticLog::filePath());
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }
    bool waitIdle(int timeoutMs = 10000)
    {
        // Returns false if the controller is still running or the capture session is still busy
        // after timeoutMs.
        return waitUntil([&] { return !controller().isRunning() && !model().capture().busy(); }, timeoutMs);
    }

    static Clip code(const QString &payload)
    {
        // A 21×21 black PNG serves as the clip's image; only the payload varies between clips.
        QImage image(21, 21, QImage::Format_RGB32);
        image.fill(Qt::black);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return Recognition::barcodeClip(payload, true, png);
    }
};

} // namespace ostrel::test
