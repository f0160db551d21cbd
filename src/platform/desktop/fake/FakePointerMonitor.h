#pragma once

#include "platform/desktop/PointerMonitor.h"

namespace ostrel {

// A pointer monitor whose presses the caller makes (tests, the self-check
// mode, a session that is not X11).
class FakePointerMonitor final : public PointerMonitor {
    Q_OBJECT
public:
    using PointerMonitor::PointerMonitor;

    bool start() override
    {
        running = true;
        return available;
    }
    void stop() override { running = false; }
    // A press somewhere on the desktop (delivered only while started).
    void press(QPoint position, Qt::MouseButton button = Qt::LeftButton)
    {
        if (running && available)
            Q_EMIT pressed(position, button);
    }

    bool available = true;
    bool running = false;
};

} // namespace ostrel
