#pragma once

#include "platform/desktop/PasteChord.h"
#include "platform/desktop/RunningApplication.h"

namespace ostrel {

// Types the platform's paste chord into the focused window. The caller first
// activates the target and waits until it is in front with no modifier held.
class KeySynthesizer {
public:
    virtual ~KeySynthesizer() = default;
    // Sends the paste chord suited to `target` (Ctrl+V; Ctrl+Shift+V in most
    // terminal emulators; Shift+Insert, from the PRIMARY selection made to
    // hold the clipboard's contents, in xterm and its kind; see PasteChord.h);
    // false when it could not be sent.
    virtual bool sendPaste(const RunningApplication &target) = 0;
    // The chord sendPaste() would send to `target` now.
    virtual PasteChord pasteChord(const RunningApplication &target) = 0;
    // Makes `chord`, typed by the user or sent, paste what the application
    // put on the clipboard: Shift+Insert reads the PRIMARY selection, which
    // then holds a copy of it; the other chords read the clipboard itself.
    // False when the chord would not paste it.
    virtual bool preparePasteKey(PasteChord chord) = 0;
};

} // namespace ostrel
