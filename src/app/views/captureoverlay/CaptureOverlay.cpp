/*
 * Runs the capture tool as a child process. freeze() copies every screen into an image, show()
 * puts one OverlayWindow per image on top and grabs the keyboard and pointer, and the windows
 * forward input to press(), move(), release() and key(). The drag state and pointer position live
 * here; the windows read them while painting after update(). Every exit goes through end(), which
 * runs once, stops the timers, releases the grabs, hides the windows and emits finished().
 * runCaptureOverlay turns that status into the process exit code.
 */
#include "app/views/captureoverlay/CaptureOverlay.h"

#include "app/views/captureoverlay/OverlayWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPixmap>
#include <QSaveFile>
#include <QScreen>
#include <QWindow>

#include <csignal>
#include <cstdio>
#include <cstring>

#include <sys/prctl.h>
#include <unistd.h>

namespace ostrel {

namespace {

// Loops because write() may accept fewer bytes than asked; stops at the first error or zero-byte
// write.
void writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            return;
        done += n;
    }
}

// Writes one UTF-8 line straight to the descriptor, bypassing Qt's logging, which
// runCaptureOverlay silences.
void complain(const QString &message) { writeAll(STDERR_FILENO, message.toUtf8() + '\n'); }

} // namespace

CaptureOverlay::CaptureOverlay(Mode mode, QString folder, QObject *parent)
    : QObject(parent), m_mode(mode), m_folder(std::move(folder))
{
    // Single-shot: touched() restarts it on each input, so only a full idleTimeoutMs without input
    // ends the overlay, with status 0.
    m_idle.setSingleShot(true);
    m_idle.setInterval(idleTimeoutMs);
    connect(&m_idle, &QTimer::timeout, this, [this] { end(0); });
    // Every 50 ms; with grabAttempts of 20 that gives about one second before failing with status
    // 1.
    m_grabRetry.setInterval(50);
    connect(&m_grabRetry, &QTimer::timeout, this, [this] {
        if (tryGrab()) {
            m_grabRetry.stop();
        } else if (++m_grabTries >= grabAttempts) {
            m_grabRetry.stop();
            complain(QStringLiteral("could not grab the keyboard and the pointer"));
            end(1);
        }
    });
}

CaptureOverlay::~CaptureOverlay()
{
    // The windows have no parent, so the overlay deletes them; QPointer yields null for any
    // already gone, and deleting null does nothing.
    for (const QPointer<OverlayWindow> &window : m_windows)
        delete window.data();
}

bool CaptureOverlay::freeze(QString *problem)
{
    m_screens.clear();
    // Every picture is taken before any overlay window exists, so the overlay never appears in
    // them.
    for (QScreen *screen : QGuiApplication::screens()) {
        const QPixmap picture = screen->grabWindow(0);
        if (picture.isNull()) {
            if (problem)
                *problem = QStringLiteral("could not create image of screen ") + screen->name();
            return false;
        }
        // The ratio comes from the pixmap, so it matches the picture's real pixel size; RGB32
        // gives pixel() one fixed format.
        m_screens.append(Screen{screen->geometry(), picture.devicePixelRatio(),
                                picture.toImage().convertToFormat(QImage::Format_RGB32)});
    }
    // With no screens the loop never fails, so the empty case is caught here.
    if (m_screens.isEmpty()) {
        if (problem)
            *problem = QStringLiteral("could not create image: no screen");
        return false;
    }
    return true;
}

void CaptureOverlay::show(bool grab)
{
    // Windows are indexed like m_screens, so the index screenAt() returns also picks the window.
    for (int i = 0; i < m_screens.size(); ++i) {
        auto *window = new OverlayWindow(*this, i);
        m_windows.append(window);
        window->show();
        window->raise();
    }
    if (!grab)
        return;
    // Without a grab the idle timer starts only once input calls touched().
    m_idle.start();
    // The pointer's screen gets the grabs; its window then receives all input.
    if (!tryGrab())
        m_grabRetry.start();
}

QList<OverlayWindow *> CaptureOverlay::windows() const
{
    QList<OverlayWindow *> list;
    for (const QPointer<OverlayWindow> &window : m_windows) {
        if (window)
            list.append(window);
    }
    return list;
}

bool CaptureOverlay::tryGrab()
{
    // The first window is the fallback when the pointer is on no known screen.
    if (m_windows.isEmpty() || !m_windows.first())
        return false;
    OverlayWindow *target = m_windows.first();
    const int index = screenAt(QCursor::pos());
    if (index >= 0 && index < m_windows.size() && m_windows.at(index))
        target = m_windows.at(index);
    QWindow *handle = target->windowHandle();
    // A window that isn't exposed yet can't take a grab; false lets the retry timer try again.
    if (!handle || !handle->isExposed())
        return false;
    target->activateWindow();
    if (!handle->setKeyboardGrabEnabled(true))
        return false;
    // The grabs come as a pair: if the pointer grab fails, the keyboard grab is dropped again.
    if (!handle->setMouseGrabEnabled(true)) {
        handle->setKeyboardGrabEnabled(false);
        return false;
    }
    target->setFocus();
    return true;
}

int CaptureOverlay::screenAt(QPoint global) const
{
    // Checked in order, so overlapping geometries go to the first match; -1 means on no screen.
    for (int i = 0; i < m_screens.size(); ++i) {
        if (m_screens.at(i).geometry.contains(global))
            return i;
    }
    return -1;
}

std::optional<QRect> CaptureOverlay::selection() const
{
    if (!m_dragScreen)
        return std::nullopt;
    // Normalised for any drag direction, with the end point exclusive: start (30,20) and end
    // (10,10) give a 20 by 10 rectangle at (10,10).
    const QRect rect(QPoint(std::min(m_dragStart.x(), m_dragEnd.x()), std::min(m_dragStart.y(), m_dragEnd.y())),
                     QSize(std::abs(m_dragEnd.x() - m_dragStart.x()), std::abs(m_dragEnd.y() - m_dragStart.y())));
    return rect;
}

std::optional<QRgb> CaptureOverlay::pixelAt(QPoint global) const
{
    const int index = screenAt(global);
    if (index < 0)
        return std::nullopt;
    const Screen &screen = m_screens.at(index);
    // Offset from the screen's corner, scaled to device pixels: global (1930, 50) on a screen at
    // (1920, 0) with ratio 2 reads picture pixel (20, 100).
    const QPoint device((global - screen.geometry.topLeft()) * screen.ratio);
    if (!screen.picture.rect().contains(device))
        return std::nullopt;
    return screen.picture.pixel(device);
}

QString CaptureOverlay::hexText(QRgb color)
{
    // Each channel is padded to two hex digits and the result upper-cased: red 10, green 255, blue
    // 0 gives "#0AFF00".
    return QStringLiteral("#%1%2%3")
        .arg(qRed(color), 2, 16, QLatin1Char('0'))
        .arg(qGreen(color), 2, 16, QLatin1Char('0'))
        .arg(qBlue(color), 2, 16, QLatin1Char('0'))
        .toUpper();
}

void CaptureOverlay::press(QPoint global, Qt::MouseButton button)
{
    if (m_done)
        return;
    m_pointer = global;
    if (button == Qt::RightButton) {
        end(0);
        return;
    }
    if (button != Qt::LeftButton)
        return;
    // In colour mode a left click that lands on no screen does nothing and leaves the overlay
    // open.
    if (m_mode == Mode::color) {
        if (const std::optional<QRgb> color = pixelAt(global)) {
            writeAll(STDOUT_FILENO, hexText(*color).toLatin1() + '\n');
            end(0);
        }
        return;
    }
    const int index = screenAt(global);
    if (index < 0)
        return;
    // The anchor index pins the drag to this screen for move().
    m_dragScreen = index;
    m_dragStart = global;
    m_dragEnd = global;
    update();
}

void CaptureOverlay::move(QPoint global)
{
    if (m_done)
        return;
    m_pointer = global;
    if (m_dragScreen) {
        // The drag stays on the screen where it began. The pointer never gets
        // past the last pixel of a screen, so there it takes that pixel in.
        const QRect bounds = m_screens.at(*m_dragScreen).geometry;
        // Reaching the last pixel counts as one past it: on a screen spanning x 0..1919, any x of
        // 1919 or more gives 1920, so the last column can be selected.
        const auto edge = [](int value, int low, int high) { return value >= high ? high + 1 : std::max(value, low); };
        m_dragEnd
            = QPoint(edge(global.x(), bounds.left(), bounds.right()), edge(global.y(), bounds.top(), bounds.bottom()));
    }
    update();
}

void CaptureOverlay::release(QPoint global, Qt::MouseButton button)
{
    if (m_done || button != Qt::LeftButton || !m_dragScreen)
        return;
    // The release point goes through move() so it is clamped the same way as during the drag.
    move(global);
    writeSelection();
}

void CaptureOverlay::key(int key)
{
    if (key == Qt::Key_Escape)
        end(0);
}

void CaptureOverlay::writeSelection()
{
    const std::optional<QRect> rect = selection();
    if (!rect || rect->width() < 1 || rect->height() < 1) {
        end(0); // a click without a drag selects nothing
        return;
    }
    const Screen &screen = m_screens.at(*m_dragScreen);
    const QRect local = rect->translated(-screen.geometry.topLeft());
    // Logical to device: a 100 by 50 area at (10, 20) on a ratio 1.5 screen becomes 150 by 75 at
    // (15, 30), then it is cut to the picture.
    const QRect device = QRect(qRound(local.x() * screen.ratio), qRound(local.y() * screen.ratio),
                               qRound(local.width() * screen.ratio), qRound(local.height() * screen.ratio))
                             .intersected(screen.picture.rect());
    const QImage area = screen.picture.copy(device);
    // QSaveFile replaces selection.png only on commit(), so the file never holds a partial image.
    QSaveFile file(m_folder + QStringLiteral("/selection.png"));
    QImageWriter writer(&file, "png");
    writer.setCompression(1); // fast: the file lives only until the application read it
    // Checked in order: a null area or a failed open, write or commit ends with status 1 and the
    // file's error text.
    if (area.isNull() || !file.open(QIODevice::WriteOnly) || !writer.write(area) || !file.commit()) {
        complain(QStringLiteral("could not create image: ") + file.errorString());
        end(1);
        return;
    }
    end(0);
}

void CaptureOverlay::update()
{
    for (const QPointer<OverlayWindow> &window : m_windows) {
        if (window)
            window->update();
    }
}

void CaptureOverlay::end(int status)
{
    // Guards against later timer or input calls emitting finished() a second time.
    if (m_done)
        return;
    m_done = true;
    m_idle.stop();
    m_grabRetry.stop();
    for (const QPointer<OverlayWindow> &window : m_windows) {
        if (!window)
            continue;
        // Grabs are released before the windows hide and before finished(), so input is returned
        // even if the receiver quits at once.
        if (QWindow *handle = window->windowHandle()) {
            handle->setMouseGrabEnabled(false);
            handle->setKeyboardGrabEnabled(false);
        }
        window->hide();
    }
    Q_EMIT finished(status);
}

int runCaptureOverlay(int argc, char **argv)
{
    // The application may end at any moment: this child goes with it, and ends
    // at once on SIGTERM (the X server then drops its grabs).
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    // With SIGPIPE ignored, a closed output pipe makes write() fail, which writeAll treats as the
    // end.
    std::signal(SIGPIPE, SIG_IGN);
    // Standard error carries only the overlay's own failure line: the
    // application reads any other text there as a failed capture.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});

    CaptureOverlay::Mode mode = CaptureOverlay::Mode::color;
    QString folder;
    // Any first argument other than --capture-selection runs colour mode.
    if (std::strcmp(argv[1], "--capture-selection") == 0) {
        mode = CaptureOverlay::Mode::selection;
        if (argc < 3 || argv[2][0] == '\0') {
            complain(QStringLiteral("usage: ostrel --capture-selection <folder>"));
            return 2;
        }
        folder = QString::fromLocal8Bit(argv[2]);
    }
    // Qt sees only the program name, so the capture arguments aren't parsed as Qt options.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    // Hiding the windows in end() must not quit the loop; only finished() does, carrying the
    // status.
    QApplication::setQuitOnLastWindowClosed(false);
    CaptureOverlay overlay(mode, folder);
    QString problem;
    if (!overlay.freeze(&problem)) {
        complain(problem);
        return 1;
    }
    int status = 0;
    QObject::connect(&overlay, &CaptureOverlay::finished, &app, [&status](int value) {
        status = value;
        QCoreApplication::exit(value);
    });
    overlay.show();
    QApplication::exec();
    return status;
}

} // namespace ostrel
