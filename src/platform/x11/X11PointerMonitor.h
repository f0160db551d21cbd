#pragma once

#include "platform/desktop/PointerMonitor.h"

#include <QByteArray>
#include <xcb/xcb.h>

class QSocketNotifier;

namespace ostrel {

// Button presses on X11 through the XInput2 raw button events of the root
// window, on a connection of its own: they arrive whichever client's window
// is under the pointer and whatever grabs are held. The pointer's position is
// read when a press arrives. Wheel "buttons" (4 to 7) are not presses.
class X11PointerMonitor : public PointerMonitor {
    Q_OBJECT
public:
    // Connects to `displayName` (empty: $DISPLAY).
    explicit X11PointerMonitor(const QByteArray &displayName = {}, QObject *parent = nullptr);
    ~X11PointerMonitor() override;

    // The server offers XInput 2.2 or later (start() can succeed).
    bool isAvailable() const { return m_opcode != 0; }

    bool start() override;
    void stop() override;

private:
    void select(bool on);
    void readEvents();

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    uint8_t m_opcode = 0;
    QSocketNotifier *m_notifier = nullptr;
    bool m_running = false;
};

} // namespace ostrel
