#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <xcb/xcb.h>

#include <optional>
#include <utility>

namespace ostrel {

// The application's own X connection (the one Qt uses for its windows) with
// the few property reads the workspace and the key synthesizer need. Every
// function answers nothing when the application does not run on X11.
class QtX11Connection {
public:
    static xcb_connection_t *connection();
    static xcb_window_t root();

    static xcb_atom_t atom(const char *name);
    // A 32-bit property (WINDOW, CARDINAL, ATOM) of `window`: its values.
    static QList<uint32_t> cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type);
    // WM_CLASS of `window`: instance and class name.
    static std::optional<std::pair<QString, QString>> windowClass(xcb_window_t window);
    // The window's title (_NET_WM_NAME, else WM_NAME).
    static QString windowTitle(xcb_window_t window);
    static bool windowExists(xcb_window_t window);

    // The client window the window manager reports active (_NET_ACTIVE_WINDOW), or 0.
    static xcb_window_t activeWindow();

    QtX11Connection() = delete;

private:
    static QByteArray property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type);
};

} // namespace ostrel
