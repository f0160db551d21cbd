#include "x11/X11TestSupport.h"

#include "TestSupport.h"
#include "platform/x11/QtX11Connection.h"
#include "platform/x11/X11Workspace.h"
#include "platform/x11/XcbKeymap.h"
#include "platform/x11/XcbReply.h"

#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sqlite3.h>
#include <sys/stat.h>
#include <vector>
#include <xcb/xinput.h>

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

// Hands `handle` every event the X server sent `connection` before now (a
// round trip makes sure of that), in order.
void readEvents(xcb_connection_t *connection, const std::function<void(const xcb_generic_event_t &)> &handle)
{
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
        handle(*event);
        std::free(event);
    }
}

// The master keyboard, once `connection` has announced XInput 2 (and the
// extension's opcode in `opcode`, of its events); 0 without XInput 2.
xcb_input_device_id_t xinput2Keyboard(xcb_connection_t *connection, uint8_t *opcode = nullptr)
{
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_input_id);
    if (!extension || !extension->present)
        return 0;
    if (opcode)
        *opcode = extension->major_opcode;
    const XcbReply<xcb_input_xi_query_version_reply_t> version(
        xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2), nullptr),
        &std::free);
    if (!version || version->major_version < 2)
        return 0;
    const XcbReply<xcb_input_xi_query_device_reply_t> devices(
        xcb_input_xi_query_device_reply(connection, xcb_input_xi_query_device(connection, XCB_INPUT_DEVICE_ALL_MASTER),
                                        nullptr),
        &std::free);
    if (!devices)
        return 0;
    for (auto it = xcb_input_xi_query_device_infos_iterator(devices.get()); it.rem;
         xcb_input_xi_device_info_next(&it)) {
        if (it.data->type == XCB_INPUT_DEVICE_TYPE_MASTER_KEYBOARD)
            return it.data->deviceid;
    }
    return 0;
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
        const XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, current), nullptr),
                                                    &std::free);
        if (!tree || tree->parent == XCB_NONE || tree->parent == tree->root)
            return false;
        current = tree->parent;
    }
    return false;
}

// The viewable pop-up menus of process `pid`, bottom to top: the innermost
// menu is the last. A menu bypasses the window manager (override-redirect);
// Qt types it a popup menu or (Qt 6 on xcb) a normal window, where the other
// windows that bypass it (panels, tool tips) are utility or tool tip windows.
QList<QRect> menuFrames(qint64 pid)
{
    xcb_connection_t *c = QtX11Connection::connection();
    if (!c)
        return {};
    const XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, QtX11Connection::root()), nullptr), &std::free);
    if (!tree)
        return {};
    const xcb_atom_t pidAtom = QtX11Connection::atom("_NET_WM_PID");
    const xcb_atom_t typeAtom = QtX11Connection::atom("_NET_WM_WINDOW_TYPE");
    const xcb_atom_t menuTypes[] = {QtX11Connection::atom("_NET_WM_WINDOW_TYPE_POPUP_MENU"),
                                    QtX11Connection::atom("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU"),
                                    QtX11Connection::atom("_NET_WM_WINDOW_TYPE_NORMAL")};
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    struct Asked {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_property_cookie_t pid;
        xcb_get_property_cookie_t type;
        xcb_get_geometry_cookie_t geometry;
    };
    // Every question asked before the first answer is read: one round trip.
    std::vector<Asked> asked;
    asked.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        asked.push_back({xcb_get_window_attributes(c, children[i]),
                         xcb_get_property(c, 0, children[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1),
                         xcb_get_property(c, 0, children[i], typeAtom, XCB_ATOM_ATOM, 0, 16),
                         xcb_get_geometry(c, children[i])});
    QList<QRect> frames;
    for (const Asked &window : asked) {
        const XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, window.attributes, nullptr), &std::free);
        const XcbReply<xcb_get_property_reply_t> owner(xcb_get_property_reply(c, window.pid, nullptr), &std::free);
        const XcbReply<xcb_get_property_reply_t> type(xcb_get_property_reply(c, window.type, nullptr), &std::free);
        const XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, window.geometry, nullptr),
                                                          &std::free);
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || !attributes->override_redirect || !owner
            || !type || !geometry)
            continue;
        if (xcb_get_property_value_length(owner.get()) != 4
            || *static_cast<const uint32_t *>(xcb_get_property_value(owner.get())) != uint32_t(pid))
            continue;
        const auto *types = static_cast<const xcb_atom_t *>(xcb_get_property_value(type.get()));
        const int typeCount = xcb_get_property_value_length(type.get()) / int(sizeof(xcb_atom_t));
        if (typeCount == 0 || std::find(std::begin(menuTypes), std::end(menuTypes), types[0]) == std::end(menuTypes))
            continue;
        frames.append(QRect(geometry->x, geometry->y, geometry->width, geometry->height));
    }
    return frames;
}

// The top of the highlighted row in the picture of a menu, or -1: the first
// band of at least `minimumRows` rows each mostly of one colour that is not
// the menu's background (the colour of the padding inside its frame, above
// the first row; a menu of one highlighted row is mostly highlight). Text,
// separators (a line or two) and the frame are no such band.
int highlightedRow(const QImage &picture)
{
    constexpr int margin = 4;
    constexpr int minimumRows = 8;
    if (picture.width() <= 2 * margin || picture.height() <= 2 * margin)
        return -1;
    constexpr int padding = 2; // a row below the frame's line
    QList<QRgb> rowColour(picture.height());
    QList<int> rowCount(picture.height());
    for (int y = 0; y < picture.height(); ++y) {
        QHash<QRgb, int> row;
        const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = margin; x < picture.width() - margin; ++x)
            ++row[line[x]];
        const auto top = std::max_element(row.cbegin(), row.cend());
        rowColour[y] = top.key();
        rowCount[y] = top.value();
    }
    const QRgb background = rowColour[padding];
    const int mostly = (picture.width() - 2 * margin) / 2;
    int bandTop = -1;
    for (int y = 0; y < picture.height(); ++y) {
        const bool marked = rowColour[y] != background && rowCount[y] >= mostly;
        if (marked && bandTop < 0)
            bandTop = y;
        else if (!marked)
            bandTop = -1;
        if (bandTop >= 0 && y - bandTop + 1 >= minimumRows)
            return bandTop;
    }
    return -1;
}

} // namespace

// One grab that succeeds is given back at once.
bool keyboardHeldByAnotherClient()
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    bool held = false;
    if (!xcb_connection_has_error(c)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const XcbReply<xcb_grab_keyboard_reply_t> grab(
            xcb_grab_keyboard_reply(
                c, xcb_grab_keyboard(c, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr),
            &std::free);
        held = grab && (grab->status == XCB_GRAB_STATUS_ALREADY_GRABBED || grab->status == XCB_GRAB_STATUS_FROZEN);
        if (grab && grab->status == XCB_GRAB_STATUS_SUCCESS)
            xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    }
    xcb_disconnect(c); // flushes the release
    return held;
}

namespace {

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
    if (!waitUntil(windowManagerPresent, 10000)) {
        m_problem = QStringLiteral("openbox did not take the display");
        return;
    }
    m_running = takesWindows();
    if (!m_running)
        m_problem = QStringLiteral("openbox took the display but no window");
}

bool WindowManager::takesWindows()
{
    // Named on the root window is not ready: while it starts, openbox drops
    // the map requests of windows that come meanwhile, and such a window stays
    // unmapped for good. A window of our own is mapped, and asked again, until
    // the window manager has put it on the screen.
    xcb_connection_t *c = QtX11Connection::connection();
    if (!c)
        return false;
    const xcb_window_t probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, QtX11Connection::root(), 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    // It takes no input, so the window manager never gives it the focus.
    const std::array<uint32_t, 9> hints{1 /* InputHint */, 0 /* no input */};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, probe, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, hints.size(),
                        hints.data());
    QElapsedTimer sinceRequest;
    const bool taken = waitUntil(
        [&] {
            if (isViewable(probe))
                return true;
            if (!sinceRequest.isValid() || sinceRequest.elapsed() > 500) {
                xcb_map_window(c, probe);
                xcb_flush(c);
                sinceRequest.start();
            }
            return false;
        },
        15000);
    xcb_destroy_window(c, probe);
    xcb_flush(c);
    // Gone from the window manager's list before a test's own windows come.
    waitUntil(
        [&] {
            return !QtX11Connection::cardinals(QtX11Connection::root(), QtX11Connection::atom("_NET_CLIENT_LIST"),
                                               XCB_ATOM_WINDOW)
                        .contains(probe);
        },
        5000);
    return taken;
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

bool copyAndWaitUntilStored(const AppHome &home, const QString &text, int timeoutMs)
{
    const int before = home.storedRecords();
    QGuiApplication::clipboard()->setText(text);
    return waitUntil([&] { return home.storedRecords() > before; }, timeoutMs);
}

void setWindowType(xcb_window_t window, const char *type)
{
    xcb_connection_t *c = QtX11Connection::connection();
    if (!c)
        return;
    const xcb_atom_t kind = QtX11Connection::atom(type);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, QtX11Connection::atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                        32, 1, &kind);
    xcb_flush(c);
}

xcb_window_t inputFocus()
{
    xcb_connection_t *c = QtX11Connection::connection();
    if (!c)
        return XCB_NONE;
    const XcbReply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr),
                                                      &std::free);
    return focus ? focus->focus : xcb_window_t(XCB_NONE);
}

bool isViewable(xcb_window_t window)
{
    xcb_connection_t *c = QtX11Connection::connection();
    if (!c)
        return false;
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr), &std::free);
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool giveFocus(xcb_window_t window, int timeoutMs)
{
    xcb_connection_t *c = QtX11Connection::connection();
    return c
        && waitUntil(
               [&] {
                   if (window > XCB_INPUT_FOCUS_POINTER_ROOT && !isViewable(window))
                       return false; // not yet: the focus cannot go to an unmapped window
                   if (inputFocus() == window)
                       return true;
                   xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
                   xcb_flush(c);
                   return false;
               },
               timeoutMs);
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

CaretWindow::CaretWindow(const QString &program, const QStringList &arguments, const QStringList &environment)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!environment.isEmpty()) {
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        for (const QString &variable : environment)
            variables.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
        m_process.setProcessEnvironment(variables);
    }
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(5000)) {
        m_problem = QStringLiteral("cannot start ") + program;
        return;
    }
    if (!waitUntil([&] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; }, 20000)
        || !m_process.canReadLine()) {
        m_problem = program + QStringLiteral(" did not show its window");
        return;
    }
    const QList<QByteArray> fields = m_process.readLine().trimmed().split(' ');
    if (fields.size() != 5) {
        m_problem = program + QStringLiteral(" told no caret");
        return;
    }
    m_caret = QRect(fields[1].toInt(), fields[2].toInt(), fields[3].toInt(), fields[4].toInt());
    m_window = fields[0].toULongLong();
}

CaretWindow::~CaretWindow()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

MenuView menuView(qint64 pid)
{
    MenuView view;
    view.frames = menuFrames(pid);
    if (!view.frames.isEmpty()) {
        const QRect &innermost = view.frames.last();
        const QImage picture = QGuiApplication::primaryScreen()
                                   ->grabWindow(0, innermost.x(), innermost.y(), innermost.width(), innermost.height())
                                   .toImage()
                                   .convertToFormat(QImage::Format_RGB32);
        view.highlight = highlightedRow(picture);
    }
    return view;
}

std::optional<QRect> panelFrame(qint64 pid, const QString &title)
{
    xcb_connection_t *c = QtX11Connection::connection();
    if (!c)
        return std::nullopt;
    const XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, QtX11Connection::root()), nullptr), &std::free);
    if (!tree)
        return std::nullopt;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    for (int i = 0; i < count; ++i) {
        const XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr), &std::free);
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || !attributes->override_redirect)
            continue;
        const QList<uint32_t> owner
            = QtX11Connection::cardinals(children[i], QtX11Connection::atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
        if (owner.value(0) != uint32_t(pid) || QtX11Connection::windowTitle(children[i]) != title)
            continue;
        const XcbReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr), &std::free);
        if (geometry)
            return QRect(geometry->x, geometry->y, geometry->width, geometry->height);
    }
    return std::nullopt;
}

bool waitForMenuKeys(qint64 pid, int timeoutMs)
{
    // The probe's own grab, brief as it is, would refuse the menu's: it is
    // tried at most every 50 ms (the menu tries again every 20 ms).
    QElapsedTimer sinceProbe;
    return waitUntil(
        [&] {
            if (sinceProbe.isValid() && sinceProbe.elapsed() < 50)
                return false;
            if (menuFrames(pid).isEmpty())
                return false;
            sinceProbe.start();
            return keyboardHeldByAnotherClient();
        },
        timeoutMs);
}

bool pressMenuKey(qint64 pid, const QString &key, int timeoutMs)
{
    if (!waitForMenuKeys(pid, timeoutMs))
        return false;
    const MenuView before = menuView(pid);
    if (!xdotool({QStringLiteral("key"), key}))
        return false;
    return waitUntil(
        [&] {
            const MenuView now = menuView(pid);
            // A submenu opened by a key is drawn with its first row highlighted.
            const bool opened = now.frames.size() > before.frames.size();
            return now != before && (!opened || now.highlight >= 0);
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

int AppHome::storedRecords() const
{
    QDirIterator found(dir.path(), {QStringLiteral("Vault.sqlite")}, QDir::Files, QDirIterator::Subdirectories);
    if (!found.hasNext())
        return 0;
    sqlite3 *database = nullptr;
    int records = 0;
    // Read-only beside the application's writer (the vault keeps a write-ahead log).
    if (sqlite3_open_v2(QFile::encodeName(found.next()).constData(), &database, SQLITE_OPEN_READONLY, nullptr)
        == SQLITE_OK) {
        sqlite3_busy_timeout(database, 1000);
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(database, "SELECT count(*) FROM Record", -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            records = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(database);
    return records;
}

KeyboardGrab::KeyboardGrab(GrabKind kind)
{
    m_connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(m_connection))
        return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    if (kind == GrabKind::xinput2) {
        m_device = xinput2Keyboard(m_connection);
        if (m_device == 0)
            return;
    }
    const uint32_t mask = XCB_INPUT_XI_EVENT_MASK_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_KEY_RELEASE;
    // Taken as soon as no other grab is in the way (a key of xdotool may be in flight).
    m_held = waitUntil([&] {
        if (m_device != 0) {
            const XcbReply<xcb_input_xi_grab_device_reply_t> grab(
                xcb_input_xi_grab_device_reply(
                    m_connection,
                    xcb_input_xi_grab_device(m_connection, root, XCB_CURRENT_TIME, XCB_CURSOR_NONE, m_device,
                                             XCB_INPUT_GRAB_MODE_22_ASYNC, XCB_INPUT_GRAB_MODE_22_ASYNC,
                                             XCB_INPUT_GRAB_OWNER_NO_OWNER, 1, &mask),
                    nullptr),
                &std::free);
            return grab && grab->status == XCB_GRAB_STATUS_SUCCESS;
        }
        const XcbReply<xcb_grab_keyboard_reply_t> grab(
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
        if (m_device != 0)
            xcb_input_xi_ungrab_device(m_connection, XCB_CURRENT_TIME, m_device);
        else
            xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }
    xcb_disconnect(m_connection);
}

KeyGrab::KeyGrab(uint32_t keysym, uint16_t modifiers, xcb_window_t window, GrabKind kind)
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
    m_held = kind == GrabKind::core ? grabCore(window, *keycode, modifiers) : grabDevice(window, *keycode, modifiers);
}

bool KeyGrab::grabCore(xcb_window_t window, xcb_keycode_t keycode, uint16_t modifiers)
{
    xcb_generic_error_t *error = xcb_request_check(
        m_connection,
        xcb_grab_key_checked(m_connection, 1, window, modifiers, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    const bool held = error == nullptr;
    std::free(error);
    return held;
}

bool KeyGrab::grabDevice(xcb_window_t window, xcb_keycode_t keycode, uint16_t modifiers)
{
    const xcb_input_device_id_t keyboard = xinput2Keyboard(m_connection, &m_xinputOpcode);
    if (keyboard == 0)
        return false;
    const uint32_t mask = XCB_INPUT_XI_EVENT_MASK_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_KEY_RELEASE;
    const uint32_t grabbed = modifiers == XCB_MOD_MASK_ANY ? uint32_t(XCB_INPUT_MODIFIER_MASK_ANY) : modifiers;
    xcb_generic_error_t *error = nullptr;
    const XcbReply<xcb_input_xi_passive_grab_device_reply_t> grab(
        xcb_input_xi_passive_grab_device_reply(
            m_connection,
            xcb_input_xi_passive_grab_device(m_connection, XCB_CURRENT_TIME, window, XCB_CURSOR_NONE, keycode, keyboard,
                                             1, 1, XCB_INPUT_GRAB_TYPE_KEYCODE, XCB_INPUT_GRAB_MODE_22_ASYNC,
                                             XCB_INPUT_GRAB_MODE_22_ASYNC, 0, &mask, &grabbed),
            &error),
        &std::free);
    const bool failed = error != nullptr;
    std::free(error);
    // The modifiers that could not be grabbed are listed: none.
    return grab && !failed && grab->num_modifiers == 0;
}

KeyGrab::~KeyGrab()
{
    // Closing the connection releases its grabs.
    xcb_disconnect(m_connection);
}

int KeyGrab::keyPresses()
{
    readEvents(m_connection, [this](const xcb_generic_event_t &event) {
        const auto &generic = reinterpret_cast<const xcb_ge_generic_event_t &>(event);
        const uint8_t type = event.response_type & 0x7f;
        if (type == XCB_KEY_PRESS
            || (type == XCB_GE_GENERIC && m_xinputOpcode != 0 && generic.extension == m_xinputOpcode
                && generic.event_type == XCB_INPUT_KEY_PRESS))
            ++m_keyPresses;
    });
    return m_keyPresses;
}

GrabFocusChanges::GrabFocusChanges(xcb_window_t window) : m_window(window)
{
    m_connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(m_connection))
        return;
    // Events of a window go to every client that selected them on it.
    const uint32_t mask = XCB_EVENT_MASK_FOCUS_CHANGE;
    xcb_generic_error_t *error = xcb_request_check(
        m_connection, xcb_change_window_attributes_checked(m_connection, window, XCB_CW_EVENT_MASK, &mask));
    m_watching = error == nullptr;
    std::free(error);
}

GrabFocusChanges::~GrabFocusChanges() { xcb_disconnect(m_connection); }

void GrabFocusChanges::read()
{
    readEvents(m_connection, [this](const xcb_generic_event_t &event) {
        const uint8_t type = event.response_type & 0x7f;
        const auto &focus = reinterpret_cast<const xcb_focus_in_event_t &>(event);
        if ((type == XCB_FOCUS_OUT || type == XCB_FOCUS_IN) && focus.event == m_window) {
            if (type == XCB_FOCUS_OUT && focus.mode == XCB_NOTIFY_MODE_GRAB)
                ++m_taken;
            else if (type == XCB_FOCUS_IN && focus.mode == XCB_NOTIFY_MODE_UNGRAB)
                ++m_givenBack;
        }
    });
}

int GrabFocusChanges::taken()
{
    read();
    return m_taken;
}

int GrabFocusChanges::givenBack()
{
    read();
    return m_givenBack;
}

} // namespace ostrel::test
