#include "platform/x11/X11Workspace.h"

#include "platform/desktop/KeyCodes.h"
#include "platform/x11/LogindWatcher.h"
#include "platform/x11/QtX11Connection.h"
#include "platform/x11/X11KeySynthesizer.h"
#include "platform/x11/XcbKeymap.h"
#include "platform/x11/XcbReply.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QMetaObject>

#include <xcb/xinput.h>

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

// The windows from the X input focus up to the root when the focus is `window`
// or a window inside it; none when it is elsewhere (another window,
// PointerRoot or None).
std::vector<xcb_window_t> focusAncestry(xcb_connection_t *c, xcb_window_t window)
{
    const XcbReply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr),
                                                      &std::free);
    if (!focus)
        return {};
    std::vector<xcb_window_t> ancestry;
    bool inside = false;
    xcb_window_t current = focus->focus;
    // Bounded: a window tree is never this deep.
    for (int depth = 0; depth < 64 && current != XCB_WINDOW_NONE && current != XCB_INPUT_FOCUS_POINTER_ROOT; ++depth) {
        ancestry.push_back(current);
        inside = inside || current == window;
        const XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, current), nullptr),
                                                    &std::free);
        if (!tree)
            return {};
        if (tree->parent == XCB_WINDOW_NONE)
            break; // the root
        current = tree->parent;
    }
    return inside ? ancestry : std::vector<xcb_window_t>{};
}

// The windows under the pointer inside `focus`, its child first: a key goes to
// the innermost of them rather than to the focus window.
std::vector<xcb_window_t> windowsUnderPointer(xcb_connection_t *c, xcb_window_t focus)
{
    std::vector<xcb_window_t> below;
    xcb_window_t current = focus;
    for (int depth = 0; depth < 64; ++depth) {
        const XcbReply<xcb_query_pointer_reply_t> pointer(
            xcb_query_pointer_reply(c, xcb_query_pointer(c, current), nullptr), &std::free);
        if (!pointer || !pointer->same_screen || pointer->child == XCB_WINDOW_NONE)
            break;
        current = pointer->child;
        below.push_back(current);
    }
    return below;
}

} // namespace

X11Workspace::X11Workspace(QObject *parent) : Workspace(parent)
{
    qRegisterMetaType<RunningApplication>();
    if (xcb_connection_t *c = QtX11Connection::connection()) {
        m_activeWindowAtom = QtX11Connection::atom("_NET_ACTIVE_WINDOW");
        // Ask for property changes of the root window on top of what Qt asked for.
        const xcb_window_t root = QtX11Connection::root();
        XcbReply<xcb_get_window_attributes_reply_t> attributes(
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
    return describeWindow(window);
}

RunningApplication X11Workspace::describeWindow(quint64 window)
{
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
    XcbReply<xcb_query_pointer_reply_t> pointer(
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
        // XInput 2 requests are accepted once the client names its version.
        const xcb_query_extension_reply_t *xinput = xcb_get_extension_data(c, &xcb_input_id);
        const XcbReply<xcb_input_xi_query_version_reply_t> version(
            xinput && xinput->present
                ? xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 0), nullptr)
                : nullptr,
            &std::free);
        m_probeHasXInput2 = version && version->major_version >= 2;
    }
    return m_probe;
}

// Each press of the chord is tried as the same grab on the probe connection,
// on every window the press passes, as a core grab (GrabKey) and as an
// XInput 2 grab (XIPassiveGrabDevice, of all devices): the X server refuses a
// grab while another client holds one of the same kind (core and XInput 2
// grabs never conflict) that the same key and modifiers would activate on that
// window, grabs with any modifier or any key included: GrabKey with
// BadAccess, XIPassiveGrabDevice by listing the modifiers it could not grab.
// The tries cover every lock state the key may be pressed in (CapsLock,
// NumLock) and are released at once; the ungrab requests release only the
// probe's own grabs, so trying all of them and releasing all is safe.
//
// This application's own passive grabs are its global hot keys
// (X11HotKeyCenter, core grabs on the root), on yet another connection, so
// the X server would refuse their keys to the probe as well. None of them can
// be a key of a paste chord: hot keys never take Ctrl+V or Ctrl+Shift+V
// (KeyCodes::isReservedClipboardChord), Insert and the modifier keys are no
// keys a hot key can name (KeyCodes has no key code for them), and hot keys
// are grabbed with their exact modifiers, never AnyModifier or AnyKey.
//
// Grabs on the target window and the windows inside it count too: who holds a
// grab cannot be told, and a grab there takes the key from the window as well.
bool X11Workspace::chordKeysGrabbed(xcb_connection_t *probe, bool xinput2, const std::vector<xcb_window_t> &windows,
                                    PasteChord chord)
{
    XcbKeymap keymap(probe);
    if (!keymap.refresh())
        return false;
    struct Press {
        xcb_keycode_t keycode;
        std::array<uint32_t, 4> states; // the press's state in each lock variant
    };
    std::vector<Press> presses;
    const std::array<uint16_t, 4> locks = keymap.lockVariants();
    for (const X11KeySynthesizer::KeyPress &press : X11KeySynthesizer::pressesOf(chord)) {
        // A key no key code types is not sent either.
        if (const std::optional<xcb_keycode_t> keycode = keymap.keycodeFor(press.keysym)) {
            Press tried{*keycode, {}};
            for (size_t i = 0; i < locks.size(); ++i)
                tried.states[i] = uint32_t(press.state | locks[i]);
            presses.push_back(tried);
        }
    }

    const uint32_t eventMask = XCB_INPUT_XI_EVENT_MASK_KEY_PRESS;
    std::vector<xcb_void_cookie_t> coreTries;
    std::vector<xcb_input_xi_passive_grab_device_cookie_t> deviceTries;
    for (const xcb_window_t window : windows) {
        for (const Press &press : presses) {
            for (const uint32_t state : press.states)
                coreTries.push_back(xcb_grab_key_checked(probe, 0, window, uint16_t(state), press.keycode,
                                                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            if (xinput2)
                deviceTries.push_back(xcb_input_xi_passive_grab_device(
                    probe, XCB_CURRENT_TIME, window, XCB_CURSOR_NONE, press.keycode, XCB_INPUT_DEVICE_ALL,
                    uint16_t(press.states.size()), 1, XCB_INPUT_GRAB_TYPE_KEYCODE, XCB_INPUT_GRAB_MODE_22_ASYNC,
                    XCB_INPUT_GRAB_MODE_22_ASYNC, 0, &eventMask, press.states.data()));
        }
    }
    bool grabbed = false;
    for (const xcb_void_cookie_t &cookie : coreTries) {
        // BadWindow: the window went away meanwhile, and its grabs with it.
        if (xcb_generic_error_t *error = xcb_request_check(probe, cookie)) {
            grabbed = grabbed || error->error_code == XCB_ACCESS;
            std::free(error);
        }
    }
    for (const xcb_input_xi_passive_grab_device_cookie_t &cookie : deviceTries) {
        xcb_generic_error_t *error = nullptr;
        const XcbReply<xcb_input_xi_passive_grab_device_reply_t> reply(
            xcb_input_xi_passive_grab_device_reply(probe, cookie, &error), &std::free);
        std::free(error);
        // Only the modifiers that could not be grabbed are listed.
        grabbed = grabbed || (reply && reply->num_modifiers > 0);
    }
    // Released in order before anything the probe asks next.
    for (const xcb_window_t window : windows) {
        for (const Press &press : presses) {
            for (const uint32_t state : press.states)
                xcb_ungrab_key(probe, press.keycode, window, uint16_t(state));
            if (xinput2)
                xcb_input_xi_passive_ungrab_device(probe, window, press.keycode, XCB_INPUT_DEVICE_ALL,
                                                   uint16_t(press.states.size()), XCB_INPUT_GRAB_TYPE_KEYCODE,
                                                   press.states.data());
        }
    }
    return grabbed;
}

bool X11Workspace::holdsKeyboardFocus(quint64 window)
{
    xcb_connection_t *c = QtX11Connection::connection();
    return c && window != 0 && !focusAncestry(c, xcb_window_t(window)).empty();
}

Workspace::KeyboardInput X11Workspace::keyboardInput(quint64 window, PasteChord chord)
{
    xcb_connection_t *c = QtX11Connection::connection();
    if (!c || window == 0)
        return KeyboardInput::focusElsewhere;

    // The focus: the window itself or one of its descendants (PointerRoot and
    // None are not the window). A key goes to the focus window, or to the
    // window under the pointer inside it; the X server looks for grabs on each
    // window from the root down to that one.
    std::vector<xcb_window_t> windows = focusAncestry(c, xcb_window_t(window));
    if (windows.empty())
        return KeyboardInput::focusElsewhere;
    const std::vector<xcb_window_t> below = windowsUnderPointer(c, windows.front());
    windows.insert(windows.end(), below.begin(), below.end());

    // Another client's grab: our own grab is refused while it lasts.
    xcb_connection_t *probe = probeConnection();
    if (!probe)
        return KeyboardInput::reachesWindow; // cannot tell; the focus is right
    const xcb_window_t root = QtX11Connection::root();
    // Synchronous: the X server freezes the keyboard while the grab is held
    // and keeps the keys typed meanwhile, which the probe never sees.
    const XcbReply<xcb_grab_keyboard_reply_t> grab(
        xcb_grab_keyboard_reply(
            probe, xcb_grab_keyboard(probe, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC),
            nullptr),
        &std::free);
    if (!grab)
        return KeyboardInput::reachesWindow;
    if (grab->status != XCB_GRAB_STATUS_SUCCESS) {
        // AlreadyGrabbed, or Frozen by another client's grab.
        return grab->status == XCB_GRAB_STATUS_ALREADY_GRABBED || grab->status == XCB_GRAB_STATUS_FROZEN
            ? KeyboardInput::grabbed
            : KeyboardInput::reachesWindow;
    }
    if (m_whileKeyboardHeld)
        m_whileKeyboardHeld();
    // The chord's keys are tried while the keyboard is held and frozen: no key
    // can set off a grab of the probe's own meanwhile.
    const bool taken = chordKeysGrabbed(probe, m_probeHasXInput2, windows, chord);
    // Released, and the release done before the keystroke is sent on the
    // other connection: a round trip waits for it. The X server hands on the
    // keys it kept as it releases the grab, so they come before the paste.
    xcb_ungrab_keyboard(probe, XCB_CURRENT_TIME);
    std::free(xcb_get_input_focus_reply(probe, xcb_get_input_focus(probe), nullptr));
    // Nothing is asked for on the probe; whatever came all the same is dropped.
    while (xcb_generic_event_t *event = xcb_poll_for_event(probe))
        std::free(event);
    return taken ? KeyboardInput::pasteKeyGrabbed : KeyboardInput::reachesWindow;
}

std::optional<RunningApplication> X11Workspace::focusedApplication()
{
    xcb_connection_t *c = QtX11Connection::connection();
    if (!c)
        return std::nullopt;
    const XcbReply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr),
                                                      &std::free);
    if (!focus)
        return std::nullopt;
    const xcb_window_t root = QtX11Connection::root();
    const xcb_atom_t pidAtom = QtX11Connection::atom("_NET_WM_PID");
    const xcb_atom_t stateAtom = QtX11Connection::atom("WM_STATE");
    xcb_window_t current = focus->focus;
    xcb_window_t managed = XCB_WINDOW_NONE;
    xcb_window_t topLevel = XCB_WINDOW_NONE;
    // Bounded: a window tree is never this deep.
    for (int depth = 0;
         depth < 64 && current != XCB_WINDOW_NONE && current != XCB_INPUT_FOCUS_POINTER_ROOT && current != root;
         ++depth) {
        // Whatever the window's type: a toolbar or a dock that takes the focus
        // takes the keys as well.
        if (!QtX11Connection::cardinals(current, pidAtom, XCB_ATOM_CARDINAL).isEmpty()
            || QtX11Connection::windowClass(current))
            return describeWindow(current);
        // The client window the window manager took (ICCCM: it sets WM_STATE
        // on each window it manages).
        if (managed == XCB_WINDOW_NONE && !QtX11Connection::cardinals(current, stateAtom, stateAtom).isEmpty())
            managed = current;
        const XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, current), nullptr),
                                                    &std::free);
        if (!tree)
            return std::nullopt;
        if (tree->parent == root)
            topLevel = current;
        current = tree->parent;
    }
    // A window that names nothing is another client's all the same: told
    // with its window alone, no process.
    xcb_window_t unnamedWindow = managed;
    if (unnamedWindow == XCB_WINDOW_NONE && topLevel != XCB_WINDOW_NONE && isForeignFocusWindow(c, topLevel))
        unnamedWindow = topLevel;
    if (unnamedWindow == XCB_WINDOW_NONE)
        return std::nullopt;
    RunningApplication unnamed;
    unnamed.window = unnamedWindow;
    return unnamed;
}

bool X11Workspace::isForeignFocusWindow(xcb_connection_t *c, xcb_window_t window)
{
    // The window manager's own window, which it focuses when nothing else
    // has the focus, is nobody's.
    const QList<uint32_t> managerWindow = QtX11Connection::cardinals(
        QtX11Connection::root(), QtX11Connection::atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    if (managerWindow.contains(window))
        return false;
    // A window the window manager has not taken (it would have framed it)
    // and that is on the screen: one that took the focus by itself.
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr), &std::free);
    return attributes && attributes->override_redirect && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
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
