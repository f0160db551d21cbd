#pragma once

#include "core/common/Error.h"

#include <QRect>
#include <functional>
#include <optional>

class QObject;

namespace ostrel {

// The permissions the application needs from the desktop, and the text caret
// of the application the user is typing in.
//
// On X11 nothing is granted by the user: posting keys is possible on a display
// with the XTEST extension, and the screen can be recorded when the root window
// can be grabbed. There is no prompt and no settings pane to open.
class Accessibility {
public:
    virtual ~Accessibility() = default;

    // The application may post synthesized keys.
    virtual bool isTrusted() = 0;
    // Asks the user for that permission where the desktop prompts; returns the
    // answer (on X11: isTrusted(), without a prompt).
    virtual bool requestTrust() = 0;

    // The application may read the screen's pixels.
    virtual bool canCaptureScreen() = 0;
    // Asks the desktop for screen access where it prompts (nothing on X11).
    virtual void requestScreenAccess() = 0;

    // Checks that screen capture really works: `done` receives the number of
    // displays that can be captured, or an error. Called on the main thread,
    // later (never from inside this call); dropped when `context` is destroyed.
    virtual void checkScreenCapture(QObject *context, std::function<void(Result<int>)> done) = 0;

    // The caret rectangle of the focused text field of the focused application,
    // in Qt's screen coordinates (device-independent pixels, the origin at the
    // top left), or nothing when it
    // cannot be known (the caller then uses the pointer). `done` is called
    // exactly once on the main thread, later and within a short deadline;
    // dropped when `context` is destroyed.
    virtual void caretRect(QObject *context, std::function<void(std::optional<QRect>)> done) = 0;
};

} // namespace ostrel
