#include "fixtures/CaptureShell.h"
#include "x11/X11TestSupport.h"

#include "app/model/appmodel/AppModelTexts.h"
#include "app/model/capture/CaptureController.h"
#include "app/model/capture/ColorSampler.h"
#include "app/views/captureoverlay/CaptureOverlay.h"
#include "app/views/captureoverlay/OverlayWindow.h"
#include "platform/x11/QtX11Connection.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <xcb/xcb.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// True while another client holds the keyboard and the pointer grabs: asking
// for them is refused (a grab that succeeds is given back at once; the overlay
// tries again 50 ms later).
bool grabsHeldElsewhere()
{
    xcb_connection_t *connection = QtX11Connection::connection();
    const auto refused = [](auto *reply) {
        const bool held = reply && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
        std::free(reply);
        return held;
    };
    const bool keyboard
        = refused(xcb_grab_keyboard_reply(connection,
                                          xcb_grab_keyboard(connection, 0, QtX11Connection::root(), XCB_CURRENT_TIME,
                                                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                          nullptr));
    if (!keyboard) {
        xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
        xcb_flush(connection);
        return false;
    }
    const bool pointer = refused(
        xcb_grab_pointer_reply(connection,
                               xcb_grab_pointer(connection, 0, QtX11Connection::root(), 0, XCB_GRAB_MODE_ASYNC,
                                                XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                               nullptr));
    if (!pointer) {
        xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
        xcb_flush(connection);
    }
    return pointer;
}

bool ended(qint64 pid);

// The overlay process has shown its windows and holds the grabs. The deadlines
// are long: on a busy machine the tool's own start (an application of its own)
// can take seconds; a tool that ends meanwhile is reported at once.
::testing::AssertionResult overlayShown(qint64 pid)
{
    constexpr int deadlineMs = 30000;
    constexpr qint64 probeSpacingMs = 250;
    if (pid <= 0)
        return ::testing::AssertionFailure() << "the overlay tool did not start";
    const bool shown = waitUntil(
        [&] {
            if (ended(pid))
                return true;
            QString out;
            test::xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                           QString::number(pid)},
                          &out);
            return !out.trimmed().isEmpty();
        },
        deadlineMs);
    if (ended(pid))
        return ::testing::AssertionFailure() << "the overlay tool ended before it was shown";
    if (!shown)
        return ::testing::AssertionFailure() << "the overlay was not shown within " << deadlineMs << " ms";
    // Each probe holds the grabs for a moment, and the overlay gives up after a
    // second of refused tries: the probes keep well apart, so that a busy
    // machine that stalls this process mid-probe cannot refuse every try.
    QElapsedTimer probes;
    probes.start();
    qint64 lastProbe = -probeSpacingMs;
    const bool grabbed = waitUntil(
        [&] {
            if (ended(pid) || probes.elapsed() - lastProbe < probeSpacingMs)
                return ended(pid);
            lastProbe = probes.elapsed();
            return grabsHeldElsewhere();
        },
        deadlineMs);
    if (ended(pid))
        return ::testing::AssertionFailure() << "the overlay tool ended before it took the keyboard and the pointer";
    if (!grabbed)
        return ::testing::AssertionFailure() << "the overlay did not take the keyboard and the pointer";
    return ::testing::AssertionSuccess();
}

// The process has ended: it no longer exists, or it is a zombie its new parent has not reaped yet.
bool ended(qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0)
        return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.mid(close + 2, 1) == "Z";
}

bool gone(qint64 pid, int timeoutMs)
{
    return waitUntil([&] { return ended(pid); }, timeoutMs);
}

// A full-screen window (no window manager needed) with a known picture.
class Pattern : public QWidget {
public:
    explicit Pattern(QImage picture) : m_picture(std::move(picture))
    {
        setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        setGeometry(QGuiApplication::primaryScreen()->geometry());
        show();
        raise();
    }
    // Waits for the first paint, then until the screen shows its corner.
    bool waitPainted()
    {
        return waitUntil(
            [&] {
                if (!painted)
                    return false;
                const QRect corner(0, 0, 32, 32);
                const QImage shown = QGuiApplication::primaryScreen()
                                         ->grabWindow(0, 0, 0, 32, 32)
                                         .toImage()
                                         .convertToFormat(QImage::Format_RGB32);
                return shown == m_picture.copy(corner).convertToFormat(QImage::Format_RGB32);
            },
            30000);
    }
    bool painted = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).drawImage(0, 0, m_picture);
        painted = true;
    }

private:
    QImage m_picture;
};

QImage pattern(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, ((x / 256) * 40 + (y / 256) * 90 + x * y) % 256));
    return image;
}

CaptureTool overlayTool() { return CaptureTool::ownOverlay(QStringLiteral(OSTREL_EXECUTABLE)); }

// A selection with the overlay tool, writing into a scratch folder of its own.
struct Selection {
    QTemporaryDir dir;
    CaptureController controller{overlayTool(), [] { return true; }, dir.path()};
    std::optional<CaptureController::Outcome> outcome;

    // Starts the overlay and waits until it is on the screen.
    ::testing::AssertionResult start()
    {
        controller.start([this](CaptureController::Outcome value) { outcome = std::move(value); });
        ::testing::AssertionResult shown = overlayShown(controller.toolProcessId());
        if (!shown && outcome && !outcome->has_value())
            shown << ": " << outcome->error().message.toStdString();
        return shown;
    }
};

#define REQUIRE_XDOTOOL()                                                                                              \
    do {                                                                                                               \
        OSTREL_REQUIRE_X11();                                                                                          \
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())                                       \
            OSTREL_SKIP_WITHOUT_SERVICE() << "xdotool is not installed";                                               \
    } while (false)

} // namespace

TEST(CaptureOverlayX11, ADragGivesThePixelsOfTheSelectedAreaExactly)
{
    REQUIRE_XDOTOOL();
    const QImage picture = pattern(QGuiApplication::primaryScreen()->geometry().size());
    Pattern window(picture);
    ASSERT_TRUE(window.waitPainted());

    Selection run;
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(
        test::xdotool({QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("120"),
                       QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                       QStringLiteral("200"), QStringLiteral("180"), QStringLiteral("mousemove"), QStringLiteral("310"),
                       QStringLiteral("230"), QStringLiteral("mouseup"), QStringLiteral("1")}));
    ASSERT_TRUE(waitUntil([&] { return run.outcome.has_value(); }, 10000));
    ASSERT_TRUE(run.outcome->has_value()) << run.outcome->error().message.toStdString();
    ASSERT_TRUE(run.outcome->value().has_value());
    const QImage selection = run.outcome->value()->convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(selection.size(), QSize(210, 110));
    EXPECT_TRUE(selection == picture.copy(100, 120, 210, 110));
    EXPECT_TRUE(QDir(run.dir.path()).isEmpty());
}

TEST(CaptureOverlayX11, EscapeOrTheRightButtonCancelsWithoutAFile)
{
    REQUIRE_XDOTOOL();
    for (const QStringList &input : {QStringList{QStringLiteral("key"), QStringLiteral("Escape")},
                                     QStringList{QStringLiteral("mousemove"), QStringLiteral("50"),
                                                 QStringLiteral("50"), QStringLiteral("click"), QStringLiteral("3")}}) {
        SCOPED_TRACE(input.join(u' ').toStdString());
        Selection run;
        ASSERT_TRUE(run.start());
        ASSERT_TRUE(test::xdotool(input));
        ASSERT_TRUE(waitUntil([&] { return run.outcome.has_value(); }, 10000));
        // Success without an image: a cancel (status 0, nothing on standard error).
        ASSERT_TRUE(run.outcome->has_value()) << run.outcome->error().message.toStdString();
        EXPECT_FALSE(run.outcome->value().has_value());
        EXPECT_TRUE(QDir(run.dir.path()).isEmpty());
    }
}

TEST(CaptureOverlayX11, AColourPickGivesTheColourClipAndItsToast)
{
    REQUIRE_XDOTOOL();
    QImage picture(QGuiApplication::primaryScreen()->geometry().size(), QImage::Format_RGB32);
    picture.fill(QColor(0x12, 0x34, 0x56));
    Pattern window(picture);
    ASSERT_TRUE(window.waitPainted());

    CaptureShell shell({}, overlayTool());
    shell.delegate->captures()->captureColor();
    ASSERT_TRUE(overlayShown(shell.delegate->captures()->colorSampler()->toolProcessId()));
    ASSERT_TRUE(test::xdotool({QStringLiteral("mousemove"), QStringLiteral("200"), QStringLiteral("150"),
                               QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(waitUntil([&] { return !shell.model().clips().isEmpty(); }, 10000));
    EXPECT_EQ(shell.model().clips().first().text, QStringLiteral("#123456"));
    EXPECT_EQ(shell.toast(), AppModelTexts::colorCopiedSaved);
}

// An overlay left holding the keyboard grab would freeze the desktop: after a
// quit or a sleep it is gone within 1.5 s and keys reach other windows again.
TEST(CaptureOverlayX11, AfterQuitOrSleepTheOverlayIsGoneAndKeysReachOtherWindows)
{
    REQUIRE_XDOTOOL();
    test::WindowManager manager;
    if (!manager.isRunning())
        OSTREL_SKIP_WITHOUT_SERVICE() << manager.problem().toStdString();
    QWidget window;
    window.setWindowTitle(QStringLiteral("typing target"));
    auto *field = new QLineEdit(&window);
    (new QVBoxLayout(&window))->addWidget(field);
    window.resize(320, 80);
    window.show();
    field->setFocus();

    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "quit" : "sleep");
        field->clear();
        auto shell = std::make_unique<CaptureShell>(std::function<void(Preferences &)>{}, overlayTool());
        shell->delegate->captures()->capture(false);
        const qint64 pid = shell->controller().toolProcessId();
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(overlayShown(pid));
        QElapsedTimer timer;
        timer.start();
        if (quit)
            shell.reset(); // the application's end
        else
            Q_EMIT shell->workspace->willSleep();
        EXPECT_TRUE(gone(pid, 1500)) << "still running after " << timer.elapsed() << " ms";
        ASSERT_TRUE(test::makeActive(window.winId()));
        ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }, 10000));
        // Typed keys reach the window again: no grab outlived the overlay. (Typed
        // again while they have not arrived: on a loaded machine the window
        // manager may hand the focus over a moment after it says so.)
        bool arrived = false;
        for (int attempt = 0; attempt < 5 && !arrived; ++attempt) {
            ASSERT_TRUE(test::xdotool(
                {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("abc")}));
            arrived = waitUntil([&] { return field->text().contains(QStringLiteral("abc")); }, 1500);
        }
        EXPECT_TRUE(arrived) << field->text().toStdString();
    }
}

TEST(CaptureOverlayX11, TheOverlayGivesUpAfterItsIdleTimeAndReleasesItsGrabs)
{
    REQUIRE_XDOTOOL();
    QTemporaryDir dir;
    CaptureOverlay overlay(CaptureOverlay::Mode::selection, dir.path());
    QString problem;
    ASSERT_TRUE(overlay.freeze(&problem)) << problem.toStdString();
    std::optional<int> status;
    QObject::connect(&overlay, &CaptureOverlay::finished, [&](int value) { status = value; });
    overlay.setIdleTimeout(400);
    overlay.show();
    ASSERT_TRUE(waitUntil([&] { return status.has_value(); }, 5000));
    EXPECT_EQ(*status, 0);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    for (OverlayWindow *window : overlay.windows())
        EXPECT_FALSE(window->isVisible());
    // Nobody holds the keyboard: another client can grab it.
    QWidget probe;
    probe.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    probe.setGeometry(10, 10, 20, 20);
    probe.show();
    ASSERT_TRUE(waitUntil([&] { return probe.windowHandle() && probe.windowHandle()->isExposed(); }));
    EXPECT_TRUE(probe.windowHandle()->setKeyboardGrabEnabled(true));
    probe.windowHandle()->setKeyboardGrabEnabled(false);
}

// The overlay dies with the process that started it, whoever that is.
TEST(CaptureOverlayX11, TheOverlayEndsWithItsParent)
{
    REQUIRE_XDOTOOL();
    // The parent ends when told, once the overlay is shown: a parent that
    // ended before the overlay had even started would leave it no parent to
    // follow.
    QProcess parent;
    parent.start(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("'%1' --capture-color & echo $!; read _").arg(OSTREL_EXECUTABLE)});
    ASSERT_TRUE(waitUntil([&] { return parent.canReadLine() || parent.waitForReadyRead(100); }, 20000));
    const qint64 pid = parent.readLine().trimmed().toLongLong();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(overlayShown(pid));
    parent.write("\n");
    parent.closeWriteChannel();
    ASSERT_TRUE(waitUntil([&] { return parent.state() == QProcess::NotRunning; }, 20000));
    EXPECT_TRUE(gone(pid, 10000));
}

// The pointer stops on a screen's last pixel: a drag into the corner takes the last row and column in.
TEST(CaptureOverlayX11, ADragIntoTheScreensCornerIncludesItsLastPixels)
{
    REQUIRE_XDOTOOL();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QImage picture = pattern(screen.size());
    Pattern window(picture);
    ASSERT_TRUE(window.waitPainted());

    Selection run;
    ASSERT_TRUE(run.start());
    const int left = screen.width() - 50;
    const int top = screen.height() - 40;
    ASSERT_TRUE(test::xdotool({QStringLiteral("mousemove"), QString::number(left), QString::number(top),
                               QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                               QString::number(screen.width() + 20), QString::number(screen.height() + 20),
                               QStringLiteral("mouseup"), QStringLiteral("1")}));
    ASSERT_TRUE(waitUntil([&] { return run.outcome.has_value(); }, 10000));
    ASSERT_TRUE(run.outcome->has_value() && run.outcome->value().has_value());
    const QImage selection = run.outcome->value()->convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(selection.size(), QSize(50, 40));
    EXPECT_TRUE(selection == picture.copy(left, top, 50, 40));
}
