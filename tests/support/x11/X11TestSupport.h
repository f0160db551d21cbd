#pragma once

#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

#include <xcb/xcb.h>

namespace ostrel::test {

// Runs xdotool with `arguments` and waits for it; false when it failed. Its
// standard output goes to `output` when given.
bool xdotool(const QStringList &arguments, QString *output = nullptr);

// A private home for an application under test: its own settings, data and
// runtime folders; the display, the session bus and the keyring are shared.
struct AppHome {
    QTemporaryDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    AppHome();
    // The application's diagnostic log, and how many records of one stage it holds.
    QString log() const;
    int count(const QString &stage) const;
    // How many records (clips and templates) the application's vault holds; 0
    // before it has one.
    int storedRecords() const;
};

// An EWMH window manager for the tests that need an active window: starts
// openbox unless a window manager already runs, and stops it again, removing
// what it leaves on the root window (the active window, its check window) and
// handing the focus back to the pointer root.
class WindowManager {
public:
    WindowManager();
    ~WindowManager();
    WindowManager(const WindowManager &) = delete;
    WindowManager &operator=(const WindowManager &) = delete;

    // A window manager runs (ours or one that was there before).
    bool isRunning() const { return m_running; }
    QString problem() const { return m_problem; }

private:
    // A window mapped now is put on the screen.
    static bool takesWindows();

    QProcess m_process;
    bool m_running = false;
    QString m_problem;
};

// Puts `text` on the clipboard (this process owns it, and serves the reads)
// and waits until the application of `home` has stored it: its vault holds one
// record more. The next copy may follow then (one made while the application
// still reads this one would replace it).
bool copyAndWaitUntilStored(const AppHome &home, const QString &text, int timeoutMs = 30000);

// Makes `window` (of any process) the active window holding the input focus;
// false when the window manager did not within the time given.
bool makeActive(quint64 window, int timeoutMs = 10000);

// Names the kind of a window not mapped yet (_NET_WM_WINDOW_TYPE, such as
// "_NET_WM_WINDOW_TYPE_TOOLBAR"), as its program would.
void setWindowType(xcb_window_t window, const char *type);

// The window that holds the X input focus now: the server's own answer, which
// no property left behind by an earlier window manager can fake.
xcb_window_t inputFocus();
// The window is mapped and so are all its ancestors.
bool isViewable(xcb_window_t window);
// Gives the input focus to `window` (of any process) as a window that takes it
// by itself does, without the window manager; PointerRoot and the root window
// too. False when it did not hold it within the time given (a window manager
// may take it back at first).
bool giveFocus(xcb_window_t window, int timeoutMs = 10000);

// A window of another process with a focused text field whose caret is known:
// one of the caret fixtures (`program`), started (with the variables
// `environment`, "NAME=value", on top of this process's), shown and read until
// it goes out of scope.
class CaretWindow {
public:
    explicit CaretWindow(const QString &program, const QStringList &arguments = {},
                         const QStringList &environment = {});
    ~CaretWindow();
    CaretWindow(const CaretWindow &) = delete;
    CaretWindow &operator=(const CaretWindow &) = delete;
    // The window is shown and has told its caret; else why not.
    bool isShown() const { return m_window != 0; }
    QString problem() const { return m_problem; }
    quint64 window() const { return m_window; }
    // The caret rectangle in the X server's pixels.
    QRect caret() const { return m_caret; }

private:
    QProcess m_process;
    quint64 m_window = 0;
    QRect m_caret;
    QString m_problem;
};

// The pop-up menus of process `pid` as a person sees them: where each open
// menu is (the first opened first) and which row of the innermost one (the
// last opened) is highlighted.
struct MenuView {
    QList<QRect> frames;
    int highlight = -1; // the top of the highlighted row in the innermost menu; -1: none
    bool operator==(const MenuView &) const = default;
};
MenuView menuView(qint64 pid);

// Another client holds an active grab of the keyboard (an open menu, a panel
// taking the keys): a grab of our own is refused.
bool keyboardHeldByAnotherClient();

// The frame of the viewable window of process `pid` titled `title` that
// bypasses the window manager (a panel of its own placing); none when there is
// no such window.
std::optional<QRect> panelFrame(qint64 pid, const QString &title);

// Waits until a menu of process `pid` is on screen and takes the keys (it
// holds the keyboard: a key sent before would go to another window).
bool waitForMenuKeys(qint64 pid, int timeoutMs = 10000);

// Presses `key` in the menus of process `pid` as a person would: once they
// take keys, and then waits until they show what the key did (another row
// highlighted, a submenu open with its first row highlighted, a menu closed),
// so the next key meets that state. False when xdotool failed or the menus
// did not change within the time given.
bool pressMenuKey(qint64 pid, const QString &key, int timeoutMs = 10000);

// Holds a key down with xdotool until it goes out of scope.
class HeldKey {
public:
    explicit HeldKey(const QString &key);
    ~HeldKey();
    bool isHeld() const { return m_held; }

private:
    QString m_key;
    bool m_held = false;
};

// The kind of a grab another client takes: core (XGrabKeyboard, XGrabKey), or
// XInput 2 of the master keyboard (XIGrabDevice, XIGrabKeycode) as a desktop
// shell takes its key bindings; the X server matches passive grabs only
// against grabs of their own kind.
enum class GrabKind { core, xinput2 };

// Another X client (a connection of its own) holding an active keyboard grab
// on the root window, as an open menu or a screen locker does, until it goes
// out of scope.
class KeyboardGrab {
public:
    explicit KeyboardGrab(GrabKind kind = GrabKind::core);
    ~KeyboardGrab();
    KeyboardGrab(const KeyboardGrab &) = delete;
    KeyboardGrab &operator=(const KeyboardGrab &) = delete;
    bool isHeld() const { return m_held; }

private:
    xcb_connection_t *m_connection = nullptr;
    uint16_t m_device = 0; // the master keyboard an XInput 2 grab holds
    bool m_held = false;
};

// Another X client (a connection of its own) holding a passive grab of one key,
// as a global hot key of another program does, until it goes out of scope: the
// key typed by `keysym`, with the X11 modifier mask `modifiers`
// (XCB_MOD_MASK_ANY for any), on `window` (the root window when none).
class KeyGrab {
public:
    KeyGrab(uint32_t keysym, uint16_t modifiers, xcb_window_t window = XCB_WINDOW_NONE, GrabKind kind = GrabKind::core);
    ~KeyGrab();
    KeyGrab(const KeyGrab &) = delete;
    KeyGrab &operator=(const KeyGrab &) = delete;
    bool isHeld() const { return m_held; }
    // The key presses this client has received so far (after a round trip,
    // so that every event sent before the call is counted).
    int keyPresses();

private:
    bool grabCore(xcb_window_t window, xcb_keycode_t keycode, uint16_t modifiers);
    bool grabDevice(xcb_window_t window, xcb_keycode_t keycode, uint16_t modifiers);

    xcb_connection_t *m_connection = nullptr;
    uint8_t m_xinputOpcode = 0; // of an XInput 2 grab's events
    bool m_held = false;
    int m_keyPresses = 0;
};

// The focus changes keyboard grabs make on a window, seen from a connection
// of its own: while the input focus is in the window, each grab of the
// keyboard takes the focus from it (FocusOut of mode NotifyGrab) and its
// release gives the focus back (FocusIn of mode NotifyUngrab); a completion
// pop-up or an input method's composition may end on either.
class GrabFocusChanges {
public:
    explicit GrabFocusChanges(xcb_window_t window);
    ~GrabFocusChanges();
    GrabFocusChanges(const GrabFocusChanges &) = delete;
    GrabFocusChanges &operator=(const GrabFocusChanges &) = delete;
    bool isWatching() const { return m_watching; }
    // How often a grab took the focus from the window, and gave it back, so
    // far (after a round trip, so that every change made before is counted).
    int taken();
    int givenBack();

private:
    void read();

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    bool m_watching = false;
    int m_taken = 0;
    int m_givenBack = 0;
};

} // namespace ostrel::test
