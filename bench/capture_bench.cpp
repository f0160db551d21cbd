// Screen capture benchmarks against the real overlay (the executable's child
// mode) on an X display: from the request to the overlay painted over the
// screen, and from the release of the mouse button to the selected image in
// the application, for a selection of the whole screen. Run on a 1920×1080
// display, for example:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/test/bench/ostrel_capture_bench
#include "app/model/capture/CaptureController.h"
#include "platform/x11/X11Accessibility.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

#include <chrono>
#include <cstdio>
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
