#pragma once

#include "platform/desktop/RunningApplication.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>

namespace ostrel {

class Workspace;

// Whether another window has come to the front since the watch started:
// another application activated (the window manager's word), or the input
// focus moved to a window that is neither the one it was in at the start nor
// one of this application's. The focus is looked at every 100 ms while
// watching: it can move without an activation (the window manager leaves the
// active window as it was while this application grabs the keyboard, or no
// window manager takes part). Tells once, then stops.
class FrontChangeWatch : public QObject {
    Q_OBJECT
public:
    static constexpr int lookIntervalMs = 100;

    explicit FrontChangeWatch(std::shared_ptr<Workspace> workspace, QObject *parent = nullptr);
    ~FrontChangeWatch() override;

    // From now on; the window holding the focus now is where it may stay.
    void start();
    void stop();
    bool isWatching() const { return m_watching; }
    // Looks at the focus now, between two looks (before a key acts on the
    // window the watch began over); true when it told.
    bool lookNow();

Q_SIGNALS:
    void anotherWindowInFront();

private:
    void applicationActivated(const RunningApplication &application);
    void lookAtFocus();
    void tell();

    std::shared_ptr<Workspace> m_workspace;
    QTimer m_looks;
    bool m_watching = false;
    std::optional<RunningApplication> m_focusAtStart;
};

} // namespace ostrel
