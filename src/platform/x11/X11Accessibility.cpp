#include "platform/x11/X11Accessibility.h"

#include "platform/x11/AtspiCaretReader.h"
#include "platform/x11/QtX11Connection.h"
#include "platform/x11/XcbReply.h"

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
qint64 frontProcess()
{
    const xcb_window_t window = QtX11Connection::activeWindow();
    if (!window)
        return 0;
    const QList<uint32_t> process
        = QtX11Connection::cardinals(window, QtX11Connection::atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
    return process.isEmpty() ? 0 : qint64(process.first());
}

} // namespace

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
    m_caretContext = context;
    m_caretDone = std::move(done);

    // Without a display, or while an earlier read is still stuck in AT-SPI,
    // there is no caret to wait for.
    if (!QtX11Connection::connection() || m_readerBusy) {
        QMetaObject::invokeMethod(
            this, [this, generation] { finishCaret(generation, std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    startReader();
    m_readerBusy = true;
    QPointer<X11Accessibility> self(this);
    const qint64 front = frontProcess();
    QMetaObject::invokeMethod(m_reader, [reader = m_reader, self, generation, front] {
        const std::optional<QRect> rect = reader->readCaret(front);
        // Back to the main thread; nothing happens when the owner is gone.
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation, rect] {
                if (self) {
                    self->m_readerBusy = false;
                    self->finishCaret(generation, rect);
                }
            },
            Qt::QueuedConnection);
    });
    QTimer::singleShot(m_deadlineMs, this, [this, generation] { finishCaret(generation, std::nullopt); });
}

void X11Accessibility::finishCaret(quint64 generation, std::optional<QRect> rect)
{
    if (generation != m_generation || !m_caretDone)
        return;
    auto done = std::move(m_caretDone);
    m_caretDone = {};
    if (m_caretContext)
        done(rect);
}

} // namespace ostrel
