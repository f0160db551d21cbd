/*
 * Scripted activations: each attempt is recorded, even a failing one, and a successful one can
 * move `frontmost` so that later looks see the new front window.
 */
#include "platform/desktop/fake/FakeWorkspace.h"

namespace ostrel {

bool FakeWorkspace::activate(const RunningApplication &application)
{
    activations.append(application);
    if (!activationSucceeds)
        return false;
    if (activationBringsToFront)
        frontmost = application;
    return true;
}

bool FakeWorkspace::activateWindow(quint64 window)
{
    windowActivations.append(window);
    // A window of 0 or one listed in `closedWindows` fails, after it has been recorded.
    if (!activationSucceeds || !windowExists(window))
        return false;
    if (!activationBringsToFront)
        return true;
    for (const RunningApplication &application : std::as_const(windows)) {
        if (application.window == window) {
            frontmost = application;
            return true;
        }
    }
    // An unlisted window keeps the details `frontmost` already has when it is that same window.
    // Otherwise it becomes a bare record with no process.
    if (!frontmost || frontmost->window != window)
        frontmost = RunningApplication{0, {}, {}, window};
    return true;
}

} // namespace ostrel
