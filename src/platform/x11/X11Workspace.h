#pragma once

#include "platform/desktop/Workspace.h"

#include <QAbstractNativeEventFilter>
#include <QHash>

#include <functional>
#include <vector>

#include <xcb/xcb.h>

namespace ostrel {

class LogindWatcher;

// The workspace on an X11 desktop with an EWMH window manager: the active
// window (_NET_ACTIVE_WINDOW) names the frontmost application through its
// _NET_WM_PID and WM_CLASS; activation (of the window last seen active, else
// the process's first listed window) asks the window manager with a
// _NET_ACTIVE_WINDOW client message; a change of the root window's
// _NET_ACTIVE_WINDOW announces another active application. Sleep and session
// switches come from logind on the system bus. X requests go over the
// application's own connection.
class X11Workspace : public Workspace, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit X11Workspace(QObject *parent = nullptr);
    ~X11Workspace() override;

    std::optional<RunningApplication> frontmostApplication() override;
    bool activate(const RunningApplication &application) override;
    bool isRunning(const RunningApplication &application) override;
    bool windowExists(quint64 window) override;
    bool activateWindow(quint64 window) override;
    quint32 modifierFlags() override;
    // The X input focus is the window or one inside it.
    bool holdsKeyboardFocus(quint64 window) override;
    // The X input focus must be the window or one inside it, and a keyboard
    // grab must be possible: a grab on a connection of its own (so no grab of
    // this application's own connection is touched) answers AlreadyGrabbed
    // while another client holds one. While it holds the keyboard, the chord:
    // see chordKeysGrabbed(). The grab is taken in synchronous mode, which
    // freezes the keyboard: keys typed meanwhile wait in the X server instead
    // of coming to the probe, and go on to the focus, in their order, when it
    // is released, before this returns and so before the paste is sent.
    KeyboardInput keyboardInput(quint64 window, PasteChord chord) override;
    // The window with a _NET_WM_PID or WM_CLASS nearest above the X input
    // focus (the focus window itself first), as an application, whatever its
    // type (docks and toolbars too). Where none has them, the window holding
    // the focus is told with its window alone, no process: the client window
    // the window manager manages (WM_STATE), whatever its type, else a
    // viewable override-redirect top-level window (not the window manager's
    // own). None, PointerRoot, the root and the window manager's own windows
    // are nobody's.
    std::optional<RunningApplication> focusedApplication() override;
    // For tests: runs while keyboardInput() holds the keyboard.
    void setWhileKeyboardHeld(std::function<void()> action) { m_whileKeyboardHeld = std::move(action); }
    // The classes of the regular windows the window manager lists (_NET_CLIENT_LIST).
    QStringList windowClasses() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    // The application of a window, whether or not it is active; nothing for a
    // window that is not a regular application window.
    static std::optional<RunningApplication> applicationOfWindow(quint64 window);
    // What the window's properties tell of its application, whatever its type.
    static RunningApplication describeWindow(quint64 window);
    // The first regular window the window manager lists (_NET_CLIENT_LIST) for
    // the process; 0 when it has none.
    static quint64 windowOfProcess(qint64 pid);

private:
    void activeWindowChanged();
    // A top-level window holding the focus that names no application but is
    // another client's: override-redirect, viewable, not the window manager's.
    static bool isForeignFocusWindow(xcb_connection_t *c, xcb_window_t window);
    // The connection the grab is tried on, opened with the first try; null
    // when it cannot be opened.
    xcb_connection_t *probeConnection();
    // Whether another client holds a passive grab, core (XGrabKey) or XInput 2
    // (XIGrabKeycode), of a key the chord presses, with the modifiers that key
    // is pressed with, on one of `windows` (those from the root down to where
    // the keys go), where the X server hands it that key and the rest of the
    // chord. XInput 2 grabs only with `xinput2` (the probe announced it).
    static bool chordKeysGrabbed(xcb_connection_t *probe, bool xinput2, const std::vector<xcb_window_t> &windows,
                                 PasteChord chord);

    LogindWatcher *m_logind = nullptr;
    quint32 m_activeWindowAtom = 0;
    quint64 m_lastActiveWindow = 0;
    bool m_changePending = false;
    xcb_connection_t *m_probe = nullptr;
    bool m_probeHasXInput2 = false;
    std::function<void()> m_whileKeyboardHeld;
    // The last window seen active for each application (by process, else identifier).
    QHash<QString, quint64> m_windows;
};

} // namespace ostrel
