#pragma once

#include "platform/desktop/PasteChord.h"
#include "platform/desktop/RunningApplication.h"

#include <QObject>
#include <QStringList>
#include <optional>

namespace ostrel {

// The desktop's applications as the application model and the shell need them:
// which one is in front, bringing one back to the front, whether it still runs,
// which modifier keys are held, and the moments the user leaves the desktop
// (sleep, another session). Used on the main thread; signals arrive there too.
class Workspace : public QObject {
    Q_OBJECT
public:
    // Where the keyboard's input goes now, seen from one window.
    enum class KeyboardInput {
        reachesWindow, // the input focus is in the window (or a window inside it) and nobody grabs the keyboard
        focusElsewhere, // the input focus is in another window (or none)
        grabbed, // another client holds a keyboard grab: every key goes to it
        pasteKeyGrabbed, // another client grabs a key of the paste chord (a hot key of its own): the chord goes to it
    };

    using QObject::QObject;
    ~Workspace() override = default;

    // The regular application whose window is active (panels, docks and the
    // desktop are not applications), or nothing when no window is active.
    virtual std::optional<RunningApplication> frontmostApplication() = 0;
    // Asks the window manager to activate the application's window; false when
    // there is no window to activate.
    virtual bool activate(const RunningApplication &application) = 0;
    // False once the application's process has ended.
    virtual bool isRunning(const RunningApplication &application) = 0;
    // Whether the window (RunningApplication::window) still exists.
    virtual bool windowExists(quint64 window) = 0;
    // Asks the window manager to activate exactly this window, never another
    // one of its application; false when the window no longer exists.
    virtual bool activateWindow(quint64 window) = 0;
    // The modifier keys held now, as a Carbon modifier mask (KeyCodes.h:
    // command 0x100, shift 0x200, option 0x800, control 0x1000); 0 when none.
    virtual quint32 modifierFlags() = 0;
    // Whether the input focus is in `window` (the window itself or one inside
    // it): a quick look, asked as often as needed, that leaves the keyboard
    // alone.
    virtual bool holdsKeyboardFocus(quint64 window) = 0;
    // Whether the paste chord `chord` typed now would reach `window` (the
    // active window is not enough: the input focus can be in another window,
    // another client's keyboard grab takes every key, and another client's
    // grab of one of the chord's keys, on the window or a window the keys
    // pass on their way to it, takes the chord). It takes the keyboard for an
    // instant, which takes the focus from the window and gives it back: asked
    // once a paste, just before the keys are sent. Keys typed meanwhile are
    // not lost; they go on to where they were typed, before the paste.
    virtual KeyboardInput keyboardInput(quint64 window, PasteChord chord) = 0;
    // The application whose window holds the input focus (the window itself or
    // one inside it), with that window, whatever kind of window it is (a dock
    // or a toolbar too, which are never paste targets); a window of another
    // client that names no application is told with its window alone (no
    // process). Nothing when the focus is on no window (none, the root, the
    // window manager's own). A quick look that leaves the keyboard alone; the
    // focus can move without an activation (under a keyboard grab, without a
    // window manager).
    virtual std::optional<RunningApplication> focusedApplication() { return frontmostApplication(); }
    // The class names (WM_CLASS) of the application windows open now; none
    // where the desktop does not list its windows.
    virtual QStringList windowClasses() { return {}; }

Q_SIGNALS:
    // A regular application became active (this application's own windows
    // included: the receiver ignores its own process).
    void applicationActivated(const ostrel::RunningApplication &application);
    // The computer is about to sleep.
    void willSleep();
    // The user's session stopped being the active one (another user took the
    // seat, or the session was locked).
    void sessionResignedActive();
};

} // namespace ostrel

Q_DECLARE_METATYPE(ostrel::RunningApplication)
