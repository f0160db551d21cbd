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

} // namespace ostrel
