#pragma once

#include <QString>
#include <QtGlobal>

namespace ostrel {

// An application with a window on the desktop, as the workspace sees it: the
// paste target of the automatic paste and the subject of activation.
struct RunningApplication {
    // The process identifier from the window (0 when the window does not say).
    qint64 pid = 0;
    // A stable name of the application: the class part of its window's WM_CLASS
    // (for example "Gnome-terminal" or "firefox").
    QString identifier;
    // The name to show to the user.
    QString displayName;
    // The X11 window it was last seen with (0 when unknown): the paste target.
    quint64 window = 0;

    bool isValid() const { return pid > 0 || window != 0; }

    friend bool operator==(const RunningApplication &, const RunningApplication &) = default;
};

} // namespace ostrel
