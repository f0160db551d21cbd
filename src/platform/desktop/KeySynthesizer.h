#pragma once

#include "platform/desktop/RunningApplication.h"

namespace ostrel {

// Types the platform's paste chord into the focused window. The caller first
// activates the target and waits until it is in front with no modifier held.
class KeySynthesizer {
public:
    virtual ~KeySynthesizer() = default;
    // Sends the paste chord suited to `target` (Ctrl+V, or Ctrl+Shift+V in a
    // terminal emulator, see PasteChord.h); false when it could not be sent.
    virtual bool sendPaste(const RunningApplication &target) = 0;
};

} // namespace ostrel
