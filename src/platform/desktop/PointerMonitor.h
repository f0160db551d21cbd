#pragma once

#include <QObject>
#include <QPoint>

namespace ostrel {

// Mouse-button presses anywhere on the desktop, in every application's
// windows (ours too): the floating panels close on a click elsewhere. Used on
// the main thread; `pressed` arrives there too.
class PointerMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~PointerMonitor() override = default;

    // Starts watching; false when the desktop offers no such events (then
    // nothing arrives). Starting twice is harmless.
    virtual bool start() = 0;
    virtual void stop() = 0;

Q_SIGNALS:
    // A left or right button went down with the pointer at `position`
    // (Qt's screen coordinates); `button` is Qt::LeftButton or Qt::RightButton.
    void pressed(QPoint position, Qt::MouseButton button);
};

} // namespace ostrel
