#include "x11/X11TestSupport.h"

#include "TestSupport.h"
#include "platform/x11/QtX11Connection.h"
#include "platform/x11/X11Workspace.h"
#include "platform/x11/XcbKeymap.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>

#include <cstdlib>
#include <memory>
#include <sys/stat.h>

namespace ostrel::test {

namespace {
// A window manager sets _NET_SUPPORTING_WM_CHECK on the root window to a
// window of its own; the property can outlive a window manager that ended, so
// the window must still exist.
bool windowManagerPresent()
{
    const QList<uint32_t> check = QtX11Connection::cardinals(
        QtX11Connection::root(), QtX11Connection::atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    return !check.isEmpty() && QtX11Connection::windowExists(check.first());
}

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The window that holds the X input focus now: the server's own answer, which
// no property left behind by an earlier window manager can fake.
xcb_window_t inputFocus()
{
    xcb_connection_t *c = QtX11Connection::connection();
    if (!c)
        return XCB_NONE;
    const Reply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr),
                                                   &std::free);
    return focus ? focus->focus : xcb_window_t(XCB_NONE);
}

// `window` or one of its descendants holds the input focus.
bool holdsInputFocus(xcb_window_t window)
{
    xcb_connection_t *c = QtX11Connection::connection();
    xcb_window_t current = inputFocus();
    // PointerRoot (1) and None (0) are not windows.
    for (int depth = 0; c && current > XCB_INPUT_FOCUS_POINTER_ROOT && depth < 32; ++depth) {
        if (current == window)
            return true;
        const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, current), nullptr),
                                                 &std::free);
        if (!tree || tree->parent == XCB_NONE || tree->parent == tree->root)
            return false;
        current = tree->parent;
    }
    return false;
}

// What a window manager leaves on the root window when it ends: while another
// client (the accessibility bus, for one) stays connected the X server does not
// reset, so the next test would read an active window of a process long gone,
// whose id a new window of the next test may well reuse.
void clearWindowManagerLeftovers()
{
    xcb_connection_t *c = QtX11Connection::connection();
    if (!c)
        return;
    for (const char *name : {"_NET_ACTIVE_WINDOW", "_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED"})
        xcb_delete_property(c, QtX11Connection::root(), QtX11Connection::atom(name));
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME);
    xcb_flush(c);
}
} // namespace

bool xdotool(const QStringList &arguments, QString *output)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(10000))
        return false;
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

WindowManager::WindowManager()
{
    if (windowManagerPresent()) {
        m_running = true;
        return;
    }
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (openbox.isEmpty()) {
        m_problem = QStringLiteral("openbox is not installed");
        return;
    }
    m_process.setProgram(openbox);
    m_process.setArguments({QStringLiteral("--sm-disable")});
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(5000)) {
        m_problem = QStringLiteral("openbox did not start");
        return;
    }
    m_running = waitUntil(windowManagerPresent, 10000);
    if (!m_running)
        m_problem = QStringLiteral("openbox did not take the display");
}

WindowManager::~WindowManager()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
    // Only a window manager of ours is cleaned up after.
    clearWindowManagerLeftovers();
}

bool makeActive(quint64 window, int timeoutMs)
{
    // A window mapped without user input is not focused by the window manager
    // (it has no user time), so ask as a pager would, again until the window
    // manager has taken the window. Done means both: the window manager names
    // the window active and the X server gives it the input focus (the
    // property alone may be a leftover that merely carries the same id).
    X11Workspace workspace;
    const RunningApplication application{0, {}, {}, window};
    QElapsedTimer sinceRequest;
    return waitUntil(
        [&] {
            if (sinceRequest.isValid() && QtX11Connection::activeWindow() == window
                && holdsInputFocus(xcb_window_t(window)))
                return true;
            if (!sinceRequest.isValid() || sinceRequest.elapsed() > 200) {
                workspace.activate(application);
                sinceRequest.start();
            }
            return false;
        },
        timeoutMs);
}

HeldKey::HeldKey(const QString &key) : m_key(key) { m_held = xdotool({QStringLiteral("keydown"), m_key}); }

HeldKey::~HeldKey()
{
    if (m_held)
        xdotool({QStringLiteral("keyup"), m_key});
}

AppHome::AppHome()
{
    const QString runtime = dir.path() + QStringLiteral("/run");
    QDir().mkpath(runtime);
    ::chmod(QFile::encodeName(runtime).constData(), 0700);
    environment.insert(QStringLiteral("HOME"), dir.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.path() + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
}

QString AppHome::log() const
{
    QFile file(dir.path() + QStringLiteral("/data/Ostrel/Diagnostics/pipeline.jsonl"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

int AppHome::count(const QString &stage) const
{
    return int(log().count(QStringLiteral("\"stage\":\"%1\"").arg(stage)));
}

KeyboardGrab::KeyboardGrab()
{
    m_connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(m_connection))
        return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    // Taken as soon as no other grab is in the way (a key of xdotool may be in flight).
    m_held = waitUntil([&] {
        const Reply<xcb_grab_keyboard_reply_t> grab(
            xcb_grab_keyboard_reply(
                m_connection,
                xcb_grab_keyboard(m_connection, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                nullptr),
            &std::free);
        return grab && grab->status == XCB_GRAB_STATUS_SUCCESS;
    });
}

KeyboardGrab::~KeyboardGrab()
{
    if (m_held) {
        xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }
    xcb_disconnect(m_connection);
}

KeyGrab::KeyGrab(uint32_t keysym, uint16_t modifiers, xcb_window_t window)
{
    m_connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(m_connection))
        return;
    if (window == XCB_WINDOW_NONE)
        window = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    XcbKeymap keymap(m_connection);
    const std::optional<xcb_keycode_t> keycode = keymap.refresh() ? keymap.keycodeFor(keysym) : std::nullopt;
    if (!keycode)
        return;
    xcb_generic_error_t *error = xcb_request_check(
        m_connection,
        xcb_grab_key_checked(m_connection, 1, window, modifiers, *keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    m_held = error == nullptr;
    std::free(error);
}

KeyGrab::~KeyGrab()
{
    // Closing the connection releases its grabs.
    xcb_disconnect(m_connection);
}

int KeyGrab::keyPresses()
{
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS)
            ++m_keyPresses;
        std::free(event);
    }
    return m_keyPresses;
}

} // namespace ostrel::test
