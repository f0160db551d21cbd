#pragma once

#include "platform/desktop/PasteChord.h"
#include "platform/desktop/RunningApplication.h"

#include <QList>
#include <QtGlobal>

namespace ostrel {

// A key the user pressed, as the window system told it: the key code and
// the modifier state (X11 mask) it was pressed with.
struct TypedKey {
    quint32 keycode = 0;
    quint32 state = 0;

    friend bool operator==(const TypedKey &, const TypedKey &) = default;
};

// Types the platform's paste chord into the focused window. The caller first
// activates the target and waits until it is in front with no modifier held.
class KeySynthesizer {
public:
    virtual ~KeySynthesizer() = default;
    // Presses and releases each of `keys` again, in order, with the
    // modifiers it was pressed with (those not held now go down around it),
    // into the window holding the input focus: the caller has just seen the
    // focus in the window the user typed them into. A keyboard grab of this
    // application's is let go of first, together with the first key (the
    // keys would come back to it, and keys typed in between would pass
    // them). False when not all could be sent (a key code of 0 is not).
    virtual bool retypeKeys(const QList<TypedKey> &keys) = 0;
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
