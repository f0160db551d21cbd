#pragma once

#include "platform/desktop/RunningApplication.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>

namespace ostrel {

class Workspace;

// Whether another window is in front than the one the watch is over (the
// window a menu was opened over): another application activated since the
// start (the window manager's word), or the input focus, at the start or
// later, in a window that is neither that one nor one of this application's,
// whatever its kind (a toolbar or a dock taking the focus takes the keys too).
// The focus is looked at when the watch starts and every 100 ms while
// watching: it can move without an activation (the window manager leaves the
// active window as it was while this application grabs the keyboard, or no
// window manager takes part). Tells once, then stops. The focus counts as a
// window, not as an application it names: a window that names none (no
// WM_CLASS, no _NET_WM_PID), managed or not, is another window too. No
// window holding the focus (none, PointerRoot, the root, the window
// manager's own, as between a window closing and the next taking the focus)
// is no other window.
class FrontChangeWatch : public QObject {
    Q_OBJECT
public:
    static constexpr int lookIntervalMs = 100;

    explicit FrontChangeWatch(std::shared_ptr<Workspace> workspace, QObject *parent = nullptr);
    ~FrontChangeWatch() override;

    // From now on, over `home` (none or this application's: over the window
    // holding the focus now), where the focus may stay; tells at once when the
    // focus is elsewhere already.
    void start(const std::optional<RunningApplication> &home = std::nullopt);
    void stop();
    bool isWatching() const { return m_watching; }
    // Looks at the focus now, between two looks (before a key acts on the
    // window the watch began over); true when it told.
    bool lookNow();
    // Whether the focus is now in another window than those it watches over
    // (without telling).
    bool focusElsewhere() const { return elsewhere().has_value(); }
    // The window in front that it told of (the one holding the focus, or the
    // application activated), until the next start.
    const std::optional<RunningApplication> &inFront() const { return m_inFront; }

Q_SIGNALS:
    void anotherWindowInFront();

private:
    void applicationActivated(const RunningApplication &application);
    void lookAtFocus();
    void tell(const RunningApplication &inFront);
    bool isHome(const RunningApplication &application) const;
    // The window holding the focus when it is another one than those the
    // watch is over (never this application's).
    std::optional<RunningApplication> elsewhere() const;

    std::shared_ptr<Workspace> m_workspace;
    QTimer m_looks;
    bool m_watching = false;
    // The windows the focus may stay in: the one watched over, and the one
    // holding the focus at the start when it is of the same application (its
    // focus may rest in a window of its own other than the active one).
    std::optional<RunningApplication> m_home;
    quint64 m_homeFocus = 0;
    std::optional<RunningApplication> m_inFront;
};

} // namespace ostrel
