#include "platform/x11/X11Accessibility.h"

#include "core/diagnostics/DiagnosticLog.h"
#include "core/layout/ScreenPixels.h"
#include "platform/x11/QtX11Connection.h"
#include "platform/x11/X11ScreenPixels.h"
#include "platform/x11/XcbReply.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <xcb/xtest.h>

#include <cstdlib>
#include <memory>

namespace ostrel {

namespace {

const QString screenDomain = QStringLiteral("Ostrel.ScreenCapture");

// A one-pixel grab of the root window: what any screen capture needs first.
bool canGrabRoot()
{
    xcb_connection_t *c = QtX11Connection::connection();
    if (!c)
        return false;
    xcb_generic_error_t *error = nullptr;
    XcbReply<xcb_get_image_reply_t> image(
        xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, QtX11Connection::root(), 0, 0, 1, 1, ~uint32_t(0)), &error),
        &std::free);
    std::free(error);
    return bool(image);
}

// The process of the active window (_NET_WM_PID), or 0.
qint64 frontProcess(xcb_window_t window)
{
    if (!window)
        return 0;
    const QList<uint32_t> process
        = QtX11Connection::cardinals(window, QtX11Connection::atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
    return process.isEmpty() ? 0 : qint64(process.first());
}

// Where `window` lies on the screen, or an empty rectangle.
QRect windowFrame(xcb_window_t window)
{
    xcb_connection_t *c = QtX11Connection::connection();
    if (!c || !window)
        return {};
    const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(c, window);
    const xcb_translate_coordinates_cookie_t originCookie
        = xcb_translate_coordinates(c, window, QtX11Connection::root(), 0, 0);
    XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, nullptr), &std::free);
    XcbReply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(c, originCookie, nullptr),
                                                       &std::free);
    if (!geometry || !origin)
        return {};
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

// `client`, the window's place, grown by the window manager's frame around it
// (_NET_FRAME_EXTENTS: left, right, top, bottom).
QRect withFrame(xcb_window_t window, const QRect &client)
{
    if (!window || client.isEmpty())
        return client;
    const QList<uint32_t> extents
        = QtX11Connection::cardinals(window, QtX11Connection::atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
    if (extents.size() < 4)
        return client;
    return client.adjusted(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));
}

// A line of the desktop's standard font in screen pixels: the height given to
// a caret whose box has none (some toolkits tell none), so that the menu just
// below it does not cover the caret's line.
int standardLineHeight()
{
    const qreal ratio = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1.0;
    return qRound(QFontMetrics(QGuiApplication::font()).height() * ratio);
}

} // namespace

CaretReading X11Accessibility::placed(CaretReading reading, const QRect &frontWindow, int lineHeight,
                                      const QRect &frontFrame)
{
    if (reading.outcome != CaretReading::Outcome::found || !reading.box)
        return reading;
    // A box in the application's own pixels, in the screen's.
    if (reading.window && !frontWindow.isEmpty()) {
        if (const std::optional<QRect> native = ApplicationScale::toNative(
                *reading.box, *reading.window, frontWindow, frontFrame.isEmpty() ? frontWindow : frontFrame))
            reading.box = native;
    }
    if (!frontWindow.isEmpty() && !frontWindow.contains(reading.box->topLeft())) {
        reading.outcome = CaretReading::Outcome::outsideWindow;
        return reading;
    }
    if (reading.box->height() <= 0)
        reading.box->setHeight(std::max(lineHeight, 1));
    return reading;
}

X11Accessibility::X11Accessibility(int caretDeadlineMs, QObject *parent)
    : QObject(parent), m_deadlineMs(caretDeadlineMs)
{
    // Connect to the accessibility bus ahead of the first caret request, which
    // would otherwise spend its short deadline on it.
    if (QtX11Connection::connection()) {
        startReader();
        QMetaObject::invokeMethod(m_reader, [reader = m_reader] { reader->connectToBus(); });
    }
}

void X11Accessibility::startReader()
{
    if (m_thread)
        return;
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("ostrel-atspi"));
    m_reader = new AtspiCaretReader(m_deadlineMs);
    m_reader->moveToThread(m_thread);
    m_thread->start();
}

X11Accessibility::~X11Accessibility()
{
    if (m_thread) {
        m_thread->quit();
        // AT-SPI calls give up after their own timeout, so this wait is bounded.
        m_thread->wait();
        delete m_reader;
    }
}

bool X11Accessibility::isTrusted()
{
    xcb_connection_t *c = QtX11Connection::connection();
    if (!c)
        return false;
    const xcb_query_extension_reply_t *xtest = xcb_get_extension_data(c, &xcb_test_id);
    return xtest && xtest->present;
}

bool X11Accessibility::canCaptureScreen() { return canGrabRoot(); }

void X11Accessibility::checkScreenCapture(QObject *context, std::function<void(Result<int>)> done)
{
    QMetaObject::invokeMethod(
        context,
        [done = std::move(done)] {
            if (!QtX11Connection::connection())
                return done(fail(Error{screenDomain, 1, {}}));
            if (!canGrabRoot())
                return done(fail(Error{screenDomain, 2, {}}));
            done(int(QGuiApplication::screens().size()));
        },
        Qt::QueuedConnection);
}

void X11Accessibility::caretRect(QObject *context, std::function<void(std::optional<QRect>)> done)
{
    // A request replaces one still waiting: the older caller gets nothing.
    if (m_caretDone) {
        auto older = std::move(m_caretDone);
        m_caretDone = {};
        if (QPointer<QObject> olderContext = m_caretContext)
            QMetaObject::invokeMethod(
                olderContext, [older = std::move(older)] { older(std::nullopt); }, Qt::QueuedConnection);
    }
    const quint64 generation = ++m_generation;
    m_newest->store(generation);
    m_caretContext = context;
    m_caretDone = std::move(done);
    m_caretTimer.start();

    if (!QtX11Connection::connection()) {
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                finishCaret(generation, {CaretReading::Outcome::noDisplay, std::nullopt, {}});
            },
            Qt::QueuedConnection);
        return;
    }
    startReader();
    const xcb_window_t window = QtX11Connection::activeWindow();
    const qint64 front = frontProcess(window);
    m_frontWindow = windowFrame(window);
    m_frontFrame = withFrame(window, m_frontWindow);
    // A read still stuck in AT-SPI delays this one, which then begins only if
    // it is still the newest one and its deadline has not passed.
    QPointer<X11Accessibility> self(this);
    QElapsedTimer asked;
    asked.start();
    QMetaObject::invokeMethod(m_reader,
                              [reader = m_reader, self, generation, front, asked, deadline = m_deadlineMs,
                               newest = m_newest, begun = m_begun] {
                                  if (newest->load() != generation || asked.elapsed() >= deadline)
                                      return;
                                  begun->store(generation);
                                  CaretReading reading = reader->readCaret(front);
                                  // Back to the main thread; nothing happens when the owner is gone.
                                  QMetaObject::invokeMethod(
                                      self.data(),
                                      [self, generation, reading = std::move(reading)] {
                                          if (self)
                                              self->finishCaret(generation, reading);
                                      },
                                      Qt::QueuedConnection);
                              });
    QTimer::singleShot(m_deadlineMs, this, [this, generation] {
        const auto outcome = m_begun->load() == generation ? CaretReading::Outcome::late : CaretReading::Outcome::busy;
        finishCaret(generation, {outcome, std::nullopt, {}});
    });
}

void X11Accessibility::finishCaret(quint64 generation, CaretReading reading)
{
    if (generation != m_generation)
        return;
    if (!m_caretDone) {
        // Answered already at the deadline: where this read's time went.
        if (!reading.steps.isEmpty())
            DiagnosticLog::record(QStringLiteral("caret.read.late"),
                                  {{QStringLiteral("outcome"), CaretReading::name(reading.outcome)},
                                   {QStringLiteral("ms"), QString::number(m_caretTimer.elapsed())},
                                   {QStringLiteral("steps"), reading.steps}});
        return;
    }
    auto done = std::move(m_caretDone);
    m_caretDone = {};
    reading = placed(std::move(reading), m_frontWindow, standardLineHeight(), m_frontFrame);
    const bool found = reading.outcome == CaretReading::Outcome::found;
    DiagnosticLog::Details details{{QStringLiteral("found"), found ? QStringLiteral("yes") : QStringLiteral("no")},
                                   {QStringLiteral("outcome"), CaretReading::name(reading.outcome)},
                                   {QStringLiteral("ms"), QString::number(m_caretTimer.elapsed())}};
    if (!reading.steps.isEmpty())
        details.insert(QStringLiteral("steps"), reading.steps);
    DiagnosticLog::record(QStringLiteral("caret.read"), details);
    if (m_caretContext)
        done(found ? std::optional<QRect>(X11ScreenPixels::toQt(*reading.box)) : std::nullopt);
}

} // namespace ostrel
