// Screen capture benchmarks against the real overlay (the executable's child
// mode) on an X display: from the request to the overlay painted over the
// screen, and from the release of the mouse button to the selected image in
// the application, for a selection of the whole screen; and the text capture
// as the user sees it, from the hot key (super+shift+2, pressed with xdotool)
// to the toast, for a 900×168 selection over two lines of Japanese and English
// text, with the real overlay and the real recognition (the OCR child, which
// runs the engine with OMP_THREAD_LIMIT=1), split into hot key → overlay
// painted, release → image and image → clip (medians of 5). Run on a
// 1920×1080 display, for example:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/test/bench/ostrel_capture_bench
// and, with the session's services (D-Bus, keyring) for the application's shell:
//   xvfb-run -a -s "-screen 0 1920x1080x24" scripts/with-test-session build/test/bench/ostrel_capture_bench
#include "app/kit/feedback/FeedbackController.h"
#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/AppModelTexts.h"
#include "app/model/appmodel/CaptureSession.h"
#include "app/model/capture/CaptureController.h"
#include "app/model/preferences/SettingsStore.h"
#include "app/shell/application/AppDelegate.h"
#include "app/shell/shortcuts/ShortcutManager.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "platform/desktop/fake/FakeKeySynthesizer.h"
#include "platform/desktop/fake/FakeWorkspace.h"
#include "platform/keystore/fake/MemoryKeyStore.h"
#include "platform/pasteboard/fake/MemoryPasteboard.h"
#include "platform/recognition/SystemRecognition.h"
#include "platform/scheduler/QtScheduler.h"
#include "platform/x11/X11Accessibility.h"
#include "platform/x11/X11HotKeyCenter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace {

using namespace ostrel;
using Clock = std::chrono::steady_clock;

void pump(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(5000) && process.exitCode() == 0;
}

// The screen's pixel at (40, 40) is no longer the white background: the overlay painted its dimming.
bool dimmed()
{
    const QImage pixel = QGuiApplication::primaryScreen()->grabWindow(0, 40, 40, 1, 1).toImage();
    return !pixel.isNull() && qRed(pixel.pixel(0, 0)) < 200;
}

struct Background {
    QWidget window;
    Background()
    {
        window.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        window.setStyleSheet(QStringLiteral("background: white"));
        window.setGeometry(QGuiApplication::primaryScreen()->geometry());
        window.show();
        pump(300);
    }
};

CaptureTool tool() { return CaptureTool::ownOverlay(QStringLiteral(OSTREL_EXECUTABLE)); }

// The hot key's work (the permission probe, the folder, the child) until the overlay is on screen.
void BM_RequestToOverlayPainted(benchmark::State &state)
{
    Background background;
    X11Accessibility accessibility;
    QTemporaryDir dir;
    for (auto _ : state) {
        CaptureController controller(
            tool(), [] { return true; }, dir.path());
        std::optional<CaptureController::Outcome> outcome;
        const auto start = Clock::now();
        benchmark::DoNotOptimize(accessibility.canCaptureScreen());
        controller.start([&](CaptureController::Outcome value) { outcome = std::move(value); });
        while (!dimmed())
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        while (!outcome)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        pump(100);
    }
}
BENCHMARK(BM_RequestToOverlayPainted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The release of a drag over the whole screen until the completion holds the image.
void BM_ReleaseToImage(benchmark::State &state)
{
    Background background;
    QTemporaryDir dir;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    for (auto _ : state) {
        CaptureController controller(
            tool(), [] { return true; }, dir.path());
        std::optional<CaptureController::Outcome> outcome;
        controller.start([&](CaptureController::Outcome value) { outcome = std::move(value); });
        while (!dimmed())
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        pump(200);
        xdotool({QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("mousedown"),
                 QStringLiteral("1"), QStringLiteral("mousemove"), QString::number(screen.width()),
                 QString::number(screen.height())});
        pump(100);
        const auto start = Clock::now();
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        while (!outcome)
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!outcome->has_value() || !outcome->value()) {
            state.SkipWithError("no image");
            break;
        }
        state.counters["width"] = outcome->value()->width();
        state.counters["height"] = outcome->value()->height();
        pump(100);
    }
}
BENCHMARK(BM_ReleaseToImage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// A white full-screen window with two lines of Japanese and English text
// (Noto Sans CJK, 36 px) inside `area`.
class TextScreen : public QWidget {
public:
    explicit TextScreen(QRect area) : m_area(area)
    {
        setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        setGeometry(QGuiApplication::primaryScreen()->geometry());
        show();
        raise();
        pump(300);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        QFont font(QStringLiteral("Noto Sans CJK JP"));
        font.setPixelSize(36);
        painter.setFont(font);
        painter.setPen(Qt::black);
        const QStringList lines{QStringLiteral("クリップボードの履歴を検索 Search history"),
                                QStringLiteral("設定を保存しました Settings saved 2026")};
        for (int i = 0; i < lines.size(); ++i)
            painter.drawText(QRect(m_area.left() + 24, m_area.top() + 4 + i * 80, m_area.width() - 48, 80),
                             Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
    }

private:
    QRect m_area;
};

// The application's shell with its real hot keys, overlay and recognition (the
// OCR child is this build's executable); settings, history, key store and
// pasteboard are private to the run.
struct TextCaptureShell {
    QTemporaryDir dir;
    std::unique_ptr<AppDelegate> delegate;

    TextCaptureShell()
    {
        DiagnosticLog::setDirectory(dir.path() + QStringLiteral("/diagnostics"));
        const QString captures = dir.path() + QStringLiteral("/captures");
        QDir().mkpath(captures);
        AppDelegate::Backends backends;
        backends.hotKeys = std::make_shared<X11HotKeyCenter>();
        backends.services.workspace = std::make_shared<FakeWorkspace>();
        backends.services.keys = std::make_shared<FakeKeySynthesizer>();
        backends.services.accessibility = std::make_shared<X11Accessibility>();
        backends.services.pasteboard = std::make_shared<MemoryPasteboard>();
        backends.services.keyStore = std::make_shared<MemoryKeyStore>();
        backends.services.settings = SettingsStore::openFile(dir.path() + QStringLiteral("/settings.conf"));
        backends.services.scheduler = std::make_shared<QtScheduler>();
        backends.services.applicationDirectory = dir.path() + QStringLiteral("/app");
        backends.services.recognition
            = std::make_shared<SystemRecognition>(OCRWorker::Options{.executable = QStringLiteral(OSTREL_OCR_WORKER)});
        backends.captureTool = tool();
        backends.captureDirectory = captures;
        delegate = std::make_unique<AppDelegate>(std::move(backends));
        delegate->launch(LaunchArguments::parse({QStringLiteral("ostrel")}));
    }
    ~TextCaptureShell()
    {
        delegate.reset();
        DiagnosticLog::setDirectory(QString());
    }

    AppModel &model() { return *delegate->model(); }

    // No capture, recognition or toast left from the last round.
    bool idle()
    {
        return !delegate->captureController()->isRunning() && !model().capture().busy()
            && !delegate->feedback().panel();
    }

    // The size of the last image given to the recognition (from the pipeline log).
    QSize lastRecognizedSize() const
    {
        QFile file(DiagnosticLog::filePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QSize size;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            if (object.value(QStringLiteral("stage")).toString() != QLatin1String("recognition.begin"))
                continue;
            const QJsonObject details = object.value(QStringLiteral("details")).toObject();
            size = QSize(details.value(QStringLiteral("width")).toString().toInt(),
                         details.value(QStringLiteral("height")).toString().toInt());
        }
        return size;
    }
};

double milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// The text capture as the user sees it: the hot key pressed (an X key event the
// application's passive grab receives), the overlay painted, a 900×168 drag over
// the text, the image back in the application, the OCR child's recognition, the
// clip copied and saved and its toast shown. One round a repetition, nothing
// subtracted; the counters split it.
void BM_HotKeyToTextToast(benchmark::State &state)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect area(screen.center().x() - 450, screen.center().y() - 84, 900, 168);
    TextScreen text(area);
    TextCaptureShell shell;
    if (!shell.delegate->shortcuts().isRegistered(QStringLiteral("ocr"))) {
        state.SkipWithError("the text capture hot key could not be registered");
        return;
    }
    AppModel &model = shell.model();
    std::optional<Clock::time_point> image;
    std::optional<Clock::time_point> toast;
    QString toastText;
    QObject receiver; // disconnects the observers below before their variables go
    QObject::connect(&model.capture(), &CaptureSession::busyChanged, &receiver, [&] {
        if (model.capture().busy() && !image)
            image = Clock::now();
    });
    // Connected after the shell's own connection: the toast is on screen when
    // this runs, and the clip was copied and saved just before it.
    QObject::connect(&model, &AppModel::feedbackRequested, &receiver, [&](const QString &message, bool) {
        if (!toast) {
            toast = Clock::now();
            toastText = message;
        }
    });

    for (auto _ : state) {
        if (!waitFor([&] { return shell.idle(); }, 10'000)) {
            state.SkipWithError("the last capture did not end");
            return;
        }
        pump(300);
        // The pointer rests on the text's top-left corner before the hot key.
        xdotool({QStringLiteral("mousemove"), QString::number(area.left()), QString::number(area.top())});
        pump(100);
        image.reset();
        toast.reset();

        QProcess key;
        const auto start = Clock::now();
        key.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("super+shift+2")});
        if (!waitFor(dimmed, 10'000)) {
            state.SkipWithError("no overlay after the hot key");
            return;
        }
        const auto painted = Clock::now();
        xdotool({QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                 QString::number(area.right() + 1), QString::number(area.bottom() + 1)});
        const auto release = Clock::now();
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        if (!waitFor([&] { return toast.has_value(); }, 60'000)) {
            state.SkipWithError("no toast");
            return;
        }
        const auto end = *toast;
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        key.waitForFinished(5000);

        if (toastText != AppModelTexts::textCopiedSaved || !image) {
            state.SkipWithError(("the toast said: " + toastText.toStdString()).c_str());
            return;
        }
        if (const QSize size = shell.lastRecognizedSize(); size != area.size()) {
            state.SkipWithError(
                QStringLiteral("the image was %1×%2").arg(size.width()).arg(size.height()).toStdString().c_str());
            return;
        }
        const QString recognized = model.clips().isEmpty() ? QString() : model.clips().first().text.toString();
        state.counters["hotkey_to_overlay_ms"] = milliseconds(painted - start);
        state.counters["drag_ms"] = milliseconds(release - painted);
        state.counters["release_to_image_ms"] = milliseconds(*image - release);
        state.counters["image_to_clip_ms"] = milliseconds(end - *image);
        state.counters["chars"] = double(recognized.size());
        std::fprintf(stderr, "recognized: %s\n", qPrintable(QString(recognized).replace(u'\n', u'|')));
    }
}
BENCHMARK(BM_HotKeyToTextToast)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "ostrel_capture_bench: needs an X display (see the top of capture_bench.cpp)\n");
        return 0;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
