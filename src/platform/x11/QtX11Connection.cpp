/*
 * Reads properties through the X connection Qt already opened. connection() looks the connection
 * up anew on every call and gives null off X11 or after a connection error. Every other function
 * then answers 0, XCB_ATOM_NONE, empty or false. property() is the raw read under cardinals(),
 * windowClass() and windowTitle(). activeWindow() chains root(), atom() and cardinals().
 */
#include "platform/x11/QtX11Connection.h"

#include "platform/x11/XcbReply.h"

#include <QGuiApplication>
#include <QHash>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace ostrel {

xcb_connection_t *QtX11Connection::connection()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return nullptr;
    auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return nullptr;
    xcb_connection_t *connection = x11->connection();
    if (!connection || xcb_connection_has_error(connection))
        return nullptr;
    return connection;
}

xcb_window_t QtX11Connection::root()
{
    xcb_connection_t *c = connection();
    if (!c)
        return 0;
    // Qt opens the default screen of $DISPLAY.
    const QByteArray display = qgetenv("DISPLAY");
    int screenNumber = 0;
    // The screen number follows the last dot only when that dot comes after the last colon: ":0.1"
    // gives screen 1, while a dotted host name before the colon gives screen 0.
    const int dot = display.lastIndexOf('.');
    if (dot > display.lastIndexOf(':'))
        screenNumber = display.mid(dot + 1).toInt();
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // With fewer screens than asked, the iterator runs out and root() answers 0.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    return it.rem ? it.data->root : 0;
}

xcb_atom_t QtX11Connection::atom(const char *name)
{
    // Only successful lookups are stored, so a name that failed once is asked of the server again
    // next time.
    static QHash<QByteArray, xcb_atom_t> cache;
    const QByteArray key(name);
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    xcb_connection_t *c = connection();
    if (!c)
        return XCB_ATOM_NONE;
    // only_if_exists is 0, so the server creates the atom when it does not exist yet.
    auto answer
        = xcbReply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(key.size()), key.constData()), nullptr));
    if (!answer)
        return XCB_ATOM_NONE;
    cache.insert(key, answer->atom);
    return answer->atom;
}

QByteArray QtX11Connection::property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    xcb_connection_t *c = connection();
    if (!c || window == 0 || property == XCB_ATOM_NONE)
        return {};
    // 4096 × 4 bytes is far more than any property read here.
    auto answer = xcbReply(xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 4096), nullptr));
    // A reply typed NONE means the window has no such property.
    if (!answer || answer->type == XCB_ATOM_NONE)
        return {};
    const int length = xcb_get_property_value_length(answer.get());
    return QByteArray(static_cast<const char *>(xcb_get_property_value(answer.get())), length);
}

QList<uint32_t> QtX11Connection::cardinals(xcb_window_t window, xcb_atom_t propertyAtom, xcb_atom_t type)
{
    const QByteArray bytes = property(window, propertyAtom, type);
    QList<uint32_t> values;
    // Trailing bytes short of a full value are dropped: 10 bytes give 2 values.
    for (qsizetype i = 0; i + 4 <= bytes.size(); i += 4) {
        uint32_t value = 0;
        std::memcpy(&value, bytes.constData() + i, 4);
        values.append(value);
    }
    return values;
}

std::optional<std::pair<QString, QString>> QtX11Connection::windowClass(xcb_window_t window)
{
    const QByteArray bytes = property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    if (bytes.isEmpty())
        return std::nullopt;
    // WM_CLASS holds two NUL-terminated strings, and value() yields an empty part when one is
    // missing.
    const QList<QByteArray> parts = bytes.split('\0');
    const QString instance = QString::fromLatin1(parts.value(0));
    const QString className = QString::fromLatin1(parts.value(1));
    return std::pair{instance, className};
}

QString QtX11Connection::windowTitle(xcb_window_t window)
{
    const QByteArray utf8 = property(window, atom("_NET_WM_NAME"), atom("UTF8_STRING"));
    if (!utf8.isEmpty())
        return QString::fromUtf8(utf8);
    return QString::fromLatin1(property(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING));
}

bool QtX11Connection::windowExists(xcb_window_t window)
{
    xcb_connection_t *c = connection();
    if (!c || window == 0)
        return false;
    xcb_generic_error_t *error = nullptr;
    auto answer = xcbReply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), &error));
    // The error only decides failure, so it is freed unread; the window counts as existing exactly
    // when a reply came.
    std::free(error);
    return bool(answer);
}

xcb_window_t QtX11Connection::activeWindow()
{
    const QList<uint32_t> values = cardinals(root(), atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    return values.isEmpty() ? 0 : values.first();
}

} // namespace ostrel
