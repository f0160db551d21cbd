#include "app/shell/application/KeyHandOver.h"

#include "platform/x11/QtX11Connection.h"
#include "platform/x11/XcbReply.h"

#include <QCoreApplication>

#include <xcb/xcb.h>

#include <utility>

namespace ostrel {

namespace {

void allow(xcb_connection_t *connection, uint8_t mode)
{
    xcb_allow_events(connection, mode, XCB_CURRENT_TIME);
    xcb_flush(connection);
}

} // namespace

KeyHandOver::KeyHandOver(std::function<bool()> isOurs, QObject *parent) : QObject(parent), m_isOurs(std::move(isOurs))
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

KeyHandOver::~KeyHandOver()
{
    release();
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeNativeEventFilter(this);
}

bool KeyHandOver::hold(quint64 window)
{
    xcb_connection_t *connection = QtX11Connection::connection();
    if (!connection || window == 0)
        return false;
    // The window's grab again, now synchronous: the keyboard stops after each
    // key until this part lets the next one come.
    const auto grab
        = xcbReply(xcb_grab_keyboard_reply(connection,
                                           xcb_grab_keyboard(connection, 0, xcb_window_t(window), XCB_CURRENT_TIME,
                                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC),
                                           nullptr));
    if (!grab || grab->status != XCB_GRAB_STATUS_SUCCESS)
        return false;
    m_window = window;
    m_holding = true;
    m_givenBack = false;
    allow(connection, XCB_ALLOW_SYNC_KEYBOARD);
    return true;
}

void KeyHandOver::release()
{
    if (!m_holding)
        return;
    m_holding = false;
    // A key handed over and not yet answered goes to the window holding the
    // focus (nothing happens when none waits).
    if (xcb_connection_t *connection = QtX11Connection::connection())
        allow(connection, XCB_ALLOW_REPLAY_KEYBOARD);
    m_givenBack = true;
}

bool KeyHandOver::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || m_window == 0)
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    const uint8_t type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    const auto *key = static_cast<const xcb_key_press_event_t *>(message);
    if (key->event != xcb_window_t(m_window))
        return false;
    if (!m_holding) {
        // The key that waited as the grab was let go of: it went on to the
        // window holding the focus.
        return std::exchange(m_givenBack, false);
    }
    xcb_connection_t *connection = QtX11Connection::connection();
    if (!m_isOurs || m_isOurs()) {
        allow(connection, XCB_ALLOW_SYNC_KEYBOARD);
        return false;
    }
    m_holding = false;
    m_givenBack = false;
    allow(connection, XCB_ALLOW_REPLAY_KEYBOARD);
    Q_EMIT keysLeft();
    return true;
}

} // namespace ostrel
