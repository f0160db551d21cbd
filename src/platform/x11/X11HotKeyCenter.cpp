/*
 * Turns global hot keys into passive key grabs on the root window of a separate X connection, and
 * reports presses and releases of the grabbed keys as signals. registerHotKey maps a key code and
 * Carbon modifiers to an X keycode and mask through grabFor, takes the grab in every lock variant
 * through grab, and records it in m_registrations. ungrab, remap and the destructor all walk that
 * map. readEvents drains the connection when the socket notifier fires or when scheduleRead queues
 * a call, pairs presses with releases through m_held, and calls remap after a keyboard mapping
 * change. registerHotKey and readEvents do nothing without a live connection.
 */
#include "platform/x11/X11HotKeyCenter.h"

#include "platform/desktop/KeyCodes.h"

#include <QMetaObject>
#include <QSocketNotifier>

#include <array>
#include <cstdlib>
#include <vector>

namespace ostrel {

X11HotKeyCenter::X11HotKeyCenter(const QByteArray &displayName, QObject *parent) : HotKeyCenter(parent)
{
    // Receives the screen index that xcb_connect takes from the display name, and it is used below
    // to pick the root window.
    int screenNumber = 0;
    xcb_connection_t *connection
        = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
    // On failure m_connection stays null, so isConnected() reports false and registerHotKey
    // returns StatusUnavailable.
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps to the screen whose index is screenNumber. For example, ":0.1" needs one step. If the
    // setup lists fewer screens, it.rem reaches 0.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    m_root = it.data->root;
    // Refreshed before any registration, because grabFor looks up keycodes in this keymap.
    m_keymap = XcbKeymap(m_connection);
    m_keymap.refresh();
    // Created only for a working connection, so readEvents is driven only when the connection
    // exists.
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { readEvents(); });
}

X11HotKeyCenter::~X11HotKeyCenter()
{
    if (!m_connection)
        return;
    // Releases every grab still held before the connection closes.
    for (const auto &[id, registration] : m_registrations)
        ungrab(registration.grab);
    xcb_flush(m_connection);
    xcb_disconnect(m_connection);
}

// Maps the key code to a keysym and then to a keycode in the current keymap. Either lookup can
// fail, and then the result is StatusUnknownKey. On success, status is left untouched.
std::optional<X11HotKeyCenter::Grab> X11HotKeyCenter::grabFor(quint32 keyCode, quint32 modifiers, int *status) const
{
    const auto keysym = KeyCodes::keysymForMacKeyCode(keyCode);
    const auto keycode = keysym ? m_keymap.keycodeFor(*keysym) : std::nullopt;
    if (!keycode) {
        *status = StatusUnknownKey;
        return std::nullopt;
    }
    return Grab{*keycode, KeyCodes::x11ModifiersFromCarbon(modifiers)};
}

int X11HotKeyCenter::registerHotKey(quint32 id, quint32 keyCode, quint32 modifiers)
{
    if (!m_connection || xcb_connection_has_error(m_connection))
        return StatusUnavailable;
    if (KeyCodes::isReservedClipboardChord(keyCode, modifiers))
        return StatusReservedChord;
    int status = StatusOk;
    const std::optional<Grab> wanted = grabFor(keyCode, modifiers, &status);
    if (!wanted)
        return status;

    const auto current = m_registrations.find(id);
    // Re-registering an id with the same grab only updates the stored codes. No request is sent,
    // and the grab already held is kept.
    if (current != m_registrations.end() && current->second.grab == *wanted) {
        current->second.keyCode = keyCode;
        current->second.modifiers = modifiers;
        return StatusOk;
    }
    for (const auto &[otherId, registration] : m_registrations) {
        if (otherId != id && registration.grab == *wanted)
            return StatusBadAccess; // held by this application for another action
    }
    // The new grab is taken before the old one is released, so a refusal leaves the previous
    // registration and its grab in place.
    status = grab(*wanted);
    if (status != StatusOk)
        return status;
    if (current != m_registrations.end())
        ungrab(current->second.grab);
    m_registrations[id] = Registration{keyCode, modifiers, *wanted};
    xcb_flush(m_connection);
    return StatusOk;
}

void X11HotKeyCenter::unregisterHotKey(quint32 id)
{
    const auto it = m_registrations.find(id);
    if (it == m_registrations.end())
        return;
    ungrab(it->second.grab);
    m_registrations.erase(it);
    if (!m_connection)
        return;
    // Wait for the server to release the key, so that another client can take
    // it as soon as this returns.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    scheduleRead();
}

int X11HotKeyCenter::grab(const Grab &grab)
{
    // The key is grabbed once for each of the four lock variants, so it fires whatever lock state
    // the keyboard is in.
    const std::array<uint16_t, 4> variants = m_keymap.lockVariants();
    std::array<xcb_void_cookie_t, 4> cookies{};
    for (size_t i = 0; i < variants.size(); ++i) {
        // All four requests are sent before any is checked, so their results are awaited together.
        cookies[i] = xcb_grab_key_checked(m_connection, 1, m_root, uint16_t(grab.modifiers | variants[i]), grab.keycode,
                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    }
    int status = StatusOk;
    std::array<bool, 4> granted{};
    for (size_t i = 0; i < cookies.size(); ++i) {
        if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookies[i])) {
            // Only the first failing variant's X error code is returned.
            if (status == StatusOk)
                status = error->error_code;
            std::free(error);
        } else {
            granted[i] = true;
        }
    }
    // Makes the grab all-or-nothing. If variants 0 and 1 are granted and variant 2 is refused,
    // variants 0 and 1 are ungrabbed again.
    if (status != StatusOk) {
        for (size_t i = 0; i < variants.size(); ++i) {
            if (granted[i])
                xcb_ungrab_key(m_connection, grab.keycode, m_root, uint16_t(grab.modifiers | variants[i]));
        }
        xcb_flush(m_connection);
    }
    // Checking the requests may have read events into the queue without the
    // socket becoming readable again.
    scheduleRead();
    return status;
}

void X11HotKeyCenter::ungrab(const Grab &grab)
{
    if (!m_connection)
        return;
    for (const uint16_t variant : m_keymap.lockVariants())
        xcb_ungrab_key(m_connection, grab.keycode, m_root, uint16_t(grab.modifiers | variant));
}

void X11HotKeyCenter::scheduleRead()
{
    // Several requests before the queued call runs collapse into a single readEvents.
    if (m_readScheduled)
        return;
    m_readScheduled = true;
    QMetaObject::invokeMethod(
        this, [this] { readEvents(); }, Qt::QueuedConnection);
}

void X11HotKeyCenter::remap()
{
    // The old grabs are released before the refresh, because their keycodes belong to the old
    // mapping.
    for (auto &[id, registration] : m_registrations)
        ungrab(registration.grab);
    m_keymap.refresh();
    // A registration whose key no longer maps, or whose grab is refused, is dropped without any
    // signal.
    for (auto it = m_registrations.begin(); it != m_registrations.end();) {
        int status = StatusOk;
        const std::optional<Grab> wanted = grabFor(it->second.keyCode, it->second.modifiers, &status);
        if (wanted && grab(*wanted) == StatusOk) {
            it->second.grab = *wanted;
            ++it;
        } else {
            it = m_registrations.erase(it);
        }
    }
    xcb_flush(m_connection);
}

void X11HotKeyCenter::readEvents()
{
    // Cleared first, so a scheduleRead made during this pass queues another pass.
    m_readScheduled = false;
    if (!m_connection)
        return;
    if (xcb_connection_has_error(m_connection)) {
        // A dead socket would stay readable and keep firing, so the notifier is switched off.
        if (m_notifier)
            m_notifier->setEnabled(false);
        return;
    }
    bool mappingChanged = false;
    // A release waits for the end of the events read together: the keyboard's
    // auto-repeat follows it at once with a press of the same time stamp, and
    // the key is still down then.
    std::vector<std::pair<xcb_keycode_t, xcb_timestamp_t>> releases;
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        // Bit 0x80 marks events sent with SendEvent, and it is masked off to get the type.
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS) {
            const auto *press = reinterpret_cast<xcb_key_press_event_t *>(event);
            const Grab pressed{press->detail, uint16_t(press->state & KeyCodes::X11ModifierMask)};
            // The keyboard's auto-repeat sends a release and a press with one time stamp.
            const bool repeat = m_lastRelease.value(press->detail, 0) == press->time && press->time != 0;
            // Example: if a key is released at time 5000 and pressed again at 5000, the pending
            // release is dropped and no second pressed signal is sent. A time of 0 never counts as
            // a repeat.
            if (repeat) {
                std::erase(releases, std::pair{press->detail, press->time});
            } else {
                for (const auto &[id, registration] : m_registrations) {
                    if (registration.grab == pressed) {
                        // Records which id the keycode pressed, so its release reports that id.
                        m_held.insert(press->detail, id);
                        Q_EMIT this->pressed(id);
                        // Only the first matching registration fires.
                        break;
                    }
                }
            }
        } else if (type == XCB_KEY_RELEASE) {
            const auto *release = reinterpret_cast<xcb_key_release_event_t *>(event);
            // Kept across passes, so the comparison above also sees releases from earlier batches.
            m_lastRelease.insert(release->detail, release->time);
            releases.emplace_back(release->detail, release->time);
        } else if (type == XCB_MAPPING_NOTIFY) {
            const auto *mapping = reinterpret_cast<xcb_mapping_notify_event_t *>(event);
            // Pointer mapping changes are ignored. A keyboard or modifier change triggers a single
            // remap after the loop.
            if (mapping->request != XCB_MAPPING_POINTER)
                mappingChanged = true;
        }
        std::free(event);
    }
    // Only releases that survived the loop and belong to a held hot key emit released. Other keys
    // are ignored.
    for (const auto &[keycode, time] : releases) {
        if (const auto held = m_held.find(keycode); held != m_held.end()) {
            const quint32 id = held.value();
            m_held.erase(held);
            Q_EMIT released(id);
        }
    }
    // Runs after the signals, so presses and releases read in this pass still match the old grabs.
    if (mappingChanged)
        remap();
}

} // namespace ostrel
