#pragma once

#include "platform/desktop/KeySynthesizer.h"

#include <cstdint>
#include <vector>

namespace ostrel {

// Types the paste chord with the XTEST extension over the application's own X
// connection: the chord's modifiers down, its key down and up, the modifiers
// up in reverse order (Ctrl+V, Ctrl+Shift+V or Shift+Insert). The chord comes
// from the WM_CLASS of the target's window (or of the active window when the
// target names none), see PasteChord.h; nothing is typed when the target's
// window is gone.
//
// For a terminal that pastes the PRIMARY selection with Shift+Insert, the
// application first takes PRIMARY too, with a copy of what it put on the
// CLIPBOARD (preparePasteKey): the caller has written the clip to the
// CLIPBOARD and still owns it (otherwise nothing is sent). PRIMARY is never
// recorded as a clip.
class X11KeySynthesizer : public KeySynthesizer {
public:
    // The keys of a chord: the modifier keysyms in the order they go down, the
    // key's keysym, and the modifier state (X11 mask) the key is pressed with.
    struct ChordKeys {
        std::vector<uint32_t> modifiers;
        uint32_t key = 0;
        uint16_t state = 0;
    };

    // One key press of a chord: the key's keysym and the modifier state (X11
    // mask) it is pressed in, which the keys pressed before it set.
    struct KeyPress {
        uint32_t keysym = 0;
        uint16_t state = 0;
    };

    bool sendPaste(const RunningApplication &target) override;
    // With XTEST, as the chord, each key in turn: the missing modifier keys
    // down (the first key code the modifier mapping gives each), the key down
    // and up, the modifiers up in reverse order. Everything it asks the X
    // server is asked before the keyboard is let go of; the release and the
    // keys go out together.
    bool retypeKeys(const QList<TypedKey> &keys) override;
    PasteChord pasteChord(const RunningApplication &target) override;

    static ChordKeys keysOf(PasteChord chord);
    // The presses sendPaste() makes for the chord, in order: each modifier key
    // (Control_L with no modifier, then Shift_L with Control for Ctrl+Shift+V),
    // then the key with the chord's state.
    static std::vector<KeyPress> pressesOf(PasteChord chord);

    // For Shift+Insert: makes this application the owner of the PRIMARY
    // selection with the formats and data it offers on the CLIPBOARD; false
    // when it does not own the CLIPBOARD or could not take PRIMARY.
    bool preparePasteKey(PasteChord chord) override;
};

} // namespace ostrel
