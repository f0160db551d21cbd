#include "platform/x11/X11Workspace.h"

#include "platform/desktop/KeyCodes.h"
#include "platform/x11/LogindWatcher.h"
#include "platform/x11/QtX11Connection.h"
#include "platform/x11/X11KeySynthesizer.h"
#include "platform/x11/XcbKeymap.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QMetaObject>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <signal.h>
#include <vector>

namespace ostrel {

namespace {

QString applicationKey(const RunningApplication &application)
{
    return application.pid > 0 ? QStringLiteral("pid:%1").arg(application.pid)
                               : QStringLiteral("class:") + application.identifier;
}

// Docks, panels and the desktop are not applications the user works in.
bool isRegularWindow(xcb_window_t window)
{
    const QList<uint32_t> types
        = QtX11Connection::cardinals(window, QtX11Connection::atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM);
    for (const char *name : {"_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_DESKTOP",
                             "_NET_WM_WINDOW_TYPE_NOTIFICATION", "_NET_WM_WINDOW_TYPE_TOOLBAR"}) {
        if (types.contains(QtX11Connection::atom(name)))
            return false;
    }
    return true;
}

} // namespace

X11Workspace::X11Workspace(QObject *parent) : Workspace(parent)
{
    qRegisterMetaType<RunningApplication>();
    if (xcb_connection_t *c = QtX11Connection::connection()) {
        m_activeWindowAtom = QtX11Connection::atom("_NET_ACTIVE_WINDOW");
        // Ask for property changes of the root window on top of what Qt asked for.
        const xcb_window_t root = QtX11Connection::root();
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr), &std::free);
        const uint32_t mask = (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c);
        m_lastActiveWindow = QtX11Connection::activeWindow();
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    m_logind = new LogindWatcher(QDBusConnection::systemBus(), QStringLiteral("org.freedesktop.login1"), this);
    connect(m_logind, &LogindWatcher::sleeping, this, &Workspace::willSleep);
    connect(m_logind, &LogindWatcher::sessionResignedActive, this, &Workspace::sessionResignedActive);
}

X11Workspace::~X11Workspace()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
    if (m_probe)
        xcb_disconnect(m_probe);
}

std::optional<RunningApplication> X11Workspace::applicationOfWindow(quint64 window)
{
    if (window == 0 || !QtX11Connection::connection() || !isRegularWindow(xcb_window_t(window)))
        return std::nullopt;
    RunningApplication application;
    application.window = window;
    const QList<uint32_t> pid
        = QtX11Connection::cardinals(xcb_window_t(window), QtX11Connection::atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
    if (!pid.isEmpty())
        application.pid = pid.first();
    if (const auto windowClass = QtX11Connection::windowClass(xcb_window_t(window))) {
        application.identifier = windowClass->second.isEmpty() ? windowClass->first : windowClass->second;
        application.displayName = application.identifier;
    }
    if (application.displayName.isEmpty())
        application.displayName = QtX11Connection::windowTitle(xcb_window_t(window));
    return application;
}

QStringList X11Workspace::windowClasses()
{
    QStringList classes;
    if (!QtX11Connection::connection())
        return classes;
    const QList<uint32_t> windows = QtX11Connection::cardinals(
        QtX11Connection::root(), QtX11Connection::atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    for (uint32_t window : windows) {
        const auto application = applicationOfWindow(window);
        if (application && !application->identifier.isEmpty() && !classes.contains(application->identifier))
            classes.append(application->identifier);
    }
    return classes;
}

quint64 X11Workspace::windowOfProcess(qint64 pid)
{
    if (pid <= 0 || !QtX11Connection::connection())
        return 0;
    const QList<uint32_t> windows = QtX11Connection::cardinals(
        QtX11Connection::root(), QtX11Connection::atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    for (uint32_t window : windows) {
        const auto application = applicationOfWindow(window);
        if (application && application->pid == pid)
            return window;
    }
    return 0;
}

std::optional<RunningApplication> X11Workspace::frontmostApplication()
{
    auto application = applicationOfWindow(QtX11Connection::activeWindow());
    if (application)
        m_windows.insert(applicationKey(*application), application->window);
    return application;
}

bool X11Workspace::activate(const RunningApplication &application)
{
    if (!QtX11Connection::connection())
        return false;
    xcb_window_t window = xcb_window_t(application.window);
    if (!QtX11Connection::windowExists(window)) {
        window = xcb_window_t(m_windows.value(applicationKey(application)));
        if (!QtX11Connection::windowExists(window))
            window = windowOfProcess(application.pid);
    }
    return activateWindow(window);
}

bool X11Workspace::windowExists(quint64 window) { return QtX11Connection::windowExists(xcb_window_t(window)); }

bool X11Workspace::activateWindow(quint64 id)
{
    xcb_connection_t *c = QtX11Connection::connection();
    const xcb_window_t window = xcb_window_t(id);
    if (!c || !QtX11Connection::windowExists(window))
        return false;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = m_activeWindowAtom ? m_activeWindowAtom : QtX11Connection::atom("_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 2; // source indication: a pager, acting for the user
    event.data.data32[1] = XCB_CURRENT_TIME;
    event.data.data32[2] = 0;
    xcb_send_event(c, 0, QtX11Connection::root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(c);
    return true;
}

bool X11Workspace::isRunning(const RunningApplication &application)
{
    if (application.pid > 0)
        return ::kill(pid_t(application.pid), 0) == 0 || errno == EPERM;
    return QtX11Connection::windowExists(xcb_window_t(application.window));
}

quint32 X11Workspace::modifierFlags()
{
    xcb_connection_t *c = QtX11Connection::connection();
    if (!c)
        return 0;
    std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> pointer(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, QtX11Connection::root()), nullptr), &std::free);
    return pointer ? KeyCodes::carbonModifiersFromX11(pointer->mask) : 0;
}

xcb_connection_t *X11Workspace::probeConnection()
{
    if (m_probe && xcb_connection_has_error(m_probe)) {
        xcb_disconnect(m_probe);
        m_probe = nullptr;
    }
    if (!m_probe) {
        // The display Qt opened ($DISPLAY).
        xcb_connection_t *c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return nullptr;
        }
        m_probe = c;
    }
    return m_probe;
}

// Tried as the same grab on the probe connection: the X server refuses a
// GrabKey with BadAccess while another client holds a grab that the same key
// and modifiers would activate on that window, its grabs with AnyModifier or
// AnyKey included. The tries cover every lock state the key may be pressed in
// (CapsLock, NumLock) and are released at once; UngrabKey releases only the
// probe's own grabs, so trying all of them and releasing all is safe.
//
// This application's own passive grabs are its global hot keys
// (X11HotKeyCenter), on yet another connection, so the X server would refuse
// their chords to the probe as well. None of them can be a paste chord: hot
// keys never take Ctrl+V or Ctrl+Shift+V (KeyCodes::isReservedClipboardChord),
// Insert is no key a hot key can name (KeyCodes has no key code for it), and
// hot keys are grabbed with their exact modifiers, never AnyModifier or AnyKey.
//
// The window itself and the windows inside it are not tried: a grab there is
// the application's own shortcut, and the key going to it is the paste.
bool X11Workspace::chordGrabbedAbove(xcb_connection_t *probe, xcb_window_t window, PasteChord chord)
{
    XcbKeymap keymap(probe);
    if (!keymap.refresh())
        return false;
    const X11KeySynthesizer::ChordKeys keys = X11KeySynthesizer::keysOf(chord);
    const std::optional<xcb_keycode_t> keycode = keymap.keycodeFor(keys.key);
    if (!keycode)
        return false; // no key types it: nothing is sent either

    std::vector<xcb_window_t> above;
    xcb_window_t current = window;
    // Bounded: a window tree is never this deep.
    for (int depth = 0; depth < 64; ++depth) {
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(probe, xcb_query_tree(probe, current), nullptr), &std::free);
        if (!tree || tree->parent == XCB_WINDOW_NONE)
            break;
        current = tree->parent;
        above.push_back(current);
    }

    const std::array<uint16_t, 4> locks = keymap.lockVariants();
    std::vector<xcb_void_cookie_t> tries;
    for (const xcb_window_t ancestor : above) {
        for (const uint16_t lock : locks)
            tries.push_back(xcb_grab_key_checked(probe, 0, ancestor, uint16_t(keys.state | lock), *keycode,
                                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    bool grabbed = false;
    for (const xcb_void_cookie_t &cookie : tries) {
        // BadWindow: the window went away meanwhile, and its grabs with it.
        if (xcb_generic_error_t *error = xcb_request_check(probe, cookie)) {
            grabbed = grabbed || error->error_code == XCB_ACCESS;
            std::free(error);
        }
    }
    for (const xcb_window_t ancestor : above) {
        for (const uint16_t lock : locks)
            xcb_ungrab_key(probe, *keycode, ancestor, uint16_t(keys.state | lock));
    }
    // Released before the keystroke is sent on the other connection.
    std::free(xcb_get_input_focus_reply(probe, xcb_get_input_focus(probe), nullptr));
    // A key the user pressed in that instant came to the probe: dropped.
    while (xcb_generic_event_t *event = xcb_poll_for_event(probe))
        std::free(event);
    return grabbed;
}

Workspace::KeyboardInput X11Workspace::keyboardInput(quint64 window, PasteChord chord)
{
    xcb_connection_t *c = QtX11Connection::connection();
    if (!c || window == 0)
        return KeyboardInput::focusElsewhere;

    // The focus: the window itself or one of its descendants (PointerRoot and
    // None are not the window).
    std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> focus(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &std::free);
    if (!focus)
        return KeyboardInput::focusElsewhere;
    const xcb_window_t root = QtX11Connection::root();
    xcb_window_t current = focus->focus;
    bool inside = false;
    // Bounded: a window tree is never this deep.
    for (int depth = 0;
         depth < 64 && current != XCB_WINDOW_NONE && current != XCB_INPUT_FOCUS_POINTER_ROOT && current != root;
         ++depth) {
        if (current == xcb_window_t(window)) {
            inside = true;
            break;
        }
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, current), nullptr), &std::free);
        if (!tree)
            break;
        current = tree->parent;
    }
    if (!inside)
        return KeyboardInput::focusElsewhere;

    // Another client's grab: our own short grab is refused while it lasts.
    xcb_connection_t *probe = probeConnection();
    if (!probe)
        return KeyboardInput::reachesWindow; // cannot tell; the focus is right
    std::unique_ptr<xcb_grab_keyboard_reply_t, decltype(&std::free)> grab(
        xcb_grab_keyboard_reply(
            probe, xcb_grab_keyboard(probe, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr),
        &std::free);
    if (!grab)
        return KeyboardInput::reachesWindow;
    if (grab->status == XCB_GRAB_STATUS_SUCCESS) {
        // Released, and the release done before the keystroke is sent on the
        // other connection: a round trip waits for it.
        xcb_ungrab_keyboard(probe, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(probe, xcb_get_input_focus(probe), nullptr));
        return chordGrabbedAbove(probe, xcb_window_t(window), chord) ? KeyboardInput::pasteKeyGrabbed
                                                                     : KeyboardInput::reachesWindow;
    }
    // AlreadyGrabbed, or Frozen by another client's grab.
    return grab->status == XCB_GRAB_STATUS_ALREADY_GRABBED || grab->status == XCB_GRAB_STATUS_FROZEN
        ? KeyboardInput::grabbed
        : KeyboardInput::reachesWindow;
}

bool X11Workspace::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto *event = static_cast<xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto *property = static_cast<xcb_property_notify_event_t *>(message);
    if (property->atom != m_activeWindowAtom || m_activeWindowAtom == 0 || m_changePending)
        return false;
    // Read the new window outside Qt's event dispatch.
    m_changePending = true;
    QMetaObject::invokeMethod(
        this, [this] { activeWindowChanged(); }, Qt::QueuedConnection);
    return false;
}

void X11Workspace::activeWindowChanged()
{
    m_changePending = false;
    const xcb_window_t window = QtX11Connection::activeWindow();
    if (window == m_lastActiveWindow)
        return;
    m_lastActiveWindow = window;
    if (auto application = applicationOfWindow(window)) {
        m_windows.insert(applicationKey(*application), application->window);
        Q_EMIT applicationActivated(*application);
    }
}

} // namespace ostrel
