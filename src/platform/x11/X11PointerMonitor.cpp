/*
 * Reports left and right button presses anywhere on an X11 display through XInput 2 raw events on
 * the root window, using a connection of its own. The constructor connects and checks for XInput
 * 2.1 or later. Only then does it set m_opcode, which isAvailable tests, and create a disabled
 * notifier. start selects raw presses and enables the notifier, and stop undoes both. readEvents
 * drains the queue, keeps raw presses of buttons 1 and 3, reads the pointer position, converts it
 * with X11ScreenPixels::toQt and emits pressed.
 */
#include "platform/x11/X11PointerMonitor.h"

#include "platform/x11/X11ScreenPixels.h"

#include <QSocketNotifier>

#include <xcb/xinput.h>

#include <cstdlib>
#include <memory>

namespace ostrel {

namespace {

// XCB replies and events are malloc'd. Reply frees them on every continue or return.
struct FreeDeleter {
    void operator()(void *pointer) const { std::free(pointer); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

} // namespace

X11PointerMonitor::X11PointerMonitor(const QByteArray &displayName, QObject *parent) : PointerMonitor(parent)
{
    int screenNumber = 0;
    m_connection = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
    // A failed connection is closed and cleared, so m_opcode stays 0 and start() returns false.
    if (xcb_connection_has_error(m_connection)) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    // Without the screen the connection is kept, but m_opcode stays 0, so the monitor is
    // unavailable.
    if (!screens.rem)
        return;
    m_root = screens.data->root;
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(m_connection, &xcb_input_id);
    if (!extension || !extension->present)
        return;
    // Raw events of the root window regardless of grabs: XInput 2.1; ask for 2.2.
    Reply<xcb_input_xi_query_version_reply_t> version(
        xcb_input_xi_query_version_reply(m_connection, xcb_input_xi_query_version(m_connection, 2, 2), nullptr));
    // Accepts 2.1 and later. A server answering 2.0 is rejected.
    if (!version || version->major_version < 2 || (version->major_version == 2 && version->minor_version < 1))
        return;
    m_opcode = extension->major_opcode;
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    m_notifier->setEnabled(false);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11PointerMonitor::readEvents);
}

X11PointerMonitor::~X11PointerMonitor()
{
    delete m_notifier; // before its socket closes
    m_notifier = nullptr;
    if (m_connection)
        xcb_disconnect(m_connection);
}

void X11PointerMonitor::select(bool on)
{
    // The request wants a mask header followed by mask_len 32-bit words, here exactly one.
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } mask{};
    mask.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
    mask.head.mask_len = 1;
    // A mask of 0 stops delivery of raw presses.
    mask.mask = on ? XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS : 0;
    Reply<xcb_generic_error_t> error(
        xcb_request_check(m_connection, xcb_input_xi_select_events_checked(m_connection, m_root, 1, &mask.head)));
    // A refused selection when turning on clears m_running, which start() then checks.
    if (error && on)
        m_running = false;
}

bool X11PointerMonitor::start()
{
    if (!isAvailable())
        return false;
    if (m_running)
        return true;
    // Set before select, so a failure inside select shows up here as false.
    m_running = true;
    select(true);
    if (!m_running)
        return false;
    m_notifier->setEnabled(true);
    readEvents(); // anything already queued
    return true;
}

void X11PointerMonitor::stop()
{
    if (!m_running)
        return;
    m_running = false;
    m_notifier->setEnabled(false);
    select(false);
}

void X11PointerMonitor::readEvents()
{
    if (!m_connection)
        return;
    while (xcb_generic_event_t *raw = xcb_poll_for_event(m_connection)) {
        Reply<xcb_generic_event_t> event(raw);
        if ((event->response_type & 0x7f) != XCB_GE_GENERIC)
            continue;
        const auto *generic = reinterpret_cast<const xcb_ge_generic_event_t *>(event.get());
        // Events still queued after stop() are dropped here.
        if (generic->extension != m_opcode || generic->event_type != XCB_INPUT_RAW_BUTTON_PRESS || !m_running)
            continue;
        const auto *press = reinterpret_cast<const xcb_input_raw_button_press_event_t *>(event.get());
        Qt::MouseButton button = Qt::NoButton;
        // In the core protocol, button 1 is left and button 3 is right.
        if (press->detail == 1)
            button = Qt::LeftButton;
        else if (press->detail == 3)
            button = Qt::RightButton;
        if (button == Qt::NoButton)
            continue; // the middle button and the wheel
        // The position is read when the event is handled, not at the moment of the press.
        Reply<xcb_query_pointer_reply_t> pointer(
            xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr));
        if (!pointer)
            continue;
        Q_EMIT pressed(X11ScreenPixels::toQt(QPoint(pointer->root_x, pointer->root_y)), button);
    }
    // A broken connection would keep the socket readable, so the notifier is disabled.
    if (xcb_connection_has_error(m_connection) && m_notifier)
        m_notifier->setEnabled(false);
}

} // namespace ostrel
