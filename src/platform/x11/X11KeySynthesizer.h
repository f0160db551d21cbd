#pragma once

#include "platform/desktop/KeySynthesizer.h"

namespace ostrel {

// Types the paste chord with the XTEST extension over the application's own X
// connection: Control down, (Shift down,) V down, V up, (Shift up,) Control up.
// The chord comes from the WM_CLASS of the target's window (or of the active
// window when the target has none).
class X11KeySynthesizer : public KeySynthesizer {
public:
    bool sendPaste(const RunningApplication &target) override;
};

} // namespace ostrel
