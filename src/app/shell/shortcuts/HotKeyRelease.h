#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>

namespace ostrel {

class HotKeyCenter;

// Whether the key of a pressed hot key is still down. From the press until the
// key comes up the desktop keeps the keyboard with this application, and the
// other applications count as not focused meanwhile (a GTK window lets go of
// its text caret then): what reads their state waits for the release.
class HotKeyRelease : public QObject {
    Q_OBJECT
public:
    // Follows the presses and releases of `center` (none: no key is ever
    // held); a key held longer than `limitMs` counts as released.
    HotKeyRelease(HotKeyCenter *center, int limitMs, QObject *parent = nullptr);

    bool isHeld() const { return !m_held.isEmpty(); }

    // Calls `then` on the main thread, later (never from inside this call):
    // once no hot key is held, at the latest after the limit. Dropped when
    // `context` is destroyed.
    void whenReleased(QObject *context, std::function<void()> then);

Q_SIGNALS:
    // No hot key is held any longer.
    void allReleased();

private:
    int m_limitMs;
    QSet<quint32> m_held;
};

} // namespace ostrel
