#pragma once

#include <QString>
#include <Qt>
#include <optional>

namespace ostrel {

// The one translation between stored hot keys and the X11 keyboard.
//
// Stored bindings keep macOS virtual key codes (kVK_ANSI_A = 0 and so on: the
// position of a key on a US keyboard) and Carbon modifier masks. X11 names keys
// by keysym and modifiers by its own mask bits. One key maps to one keysym:
// letters to the lower-case letter, digits and punctuation to the unshifted
// symbol of the US layout. Modifiers map one to one: ⌘ is Super (Mod4), ⌃ is
// Control, ⌥ is Alt (Mod1), ⇧ is Shift.
class KeyCodes {
public:
    // Carbon modifier masks.
    static constexpr quint32 CommandKey = 0x100;
    static constexpr quint32 ShiftKey = 0x200;
    static constexpr quint32 OptionKey = 0x800;
    static constexpr quint32 ControlKey = 0x1000;
    static constexpr quint32 CarbonModifierMask = CommandKey | ShiftKey | OptionKey | ControlKey;

    // X11 modifier masks (X.h).
    static constexpr quint16 X11Shift = 1 << 0;
    static constexpr quint16 X11Lock = 1 << 1;
    static constexpr quint16 X11Control = 1 << 2;
    static constexpr quint16 X11Mod1 = 1 << 3;
    static constexpr quint16 X11Mod2 = 1 << 4;
    static constexpr quint16 X11Mod4 = 1 << 6;
    static constexpr quint16 X11ModifierMask = X11Shift | X11Control | X11Mod1 | X11Mod4;

    // macOS virtual key codes used by name elsewhere.
    static constexpr quint32 KeyC = 0x08;
    static constexpr quint32 KeyV = 0x09;
    static constexpr quint32 KeyReturn = 0x24;
    static constexpr quint32 KeyTab = 0x30;
    static constexpr quint32 KeySpace = 0x31;
    static constexpr quint32 KeyDelete = 0x33;
    static constexpr quint32 KeyEscape = 0x35;
    static constexpr quint32 KeyKeypadEnter = 0x4C;

    // The keysym of a macOS key code, or nothing for a key without one here.
    static std::optional<quint32> keysymForMacKeyCode(quint32 macKeyCode);
    // The macOS key code of a keysym. Upper-case letters and the shifted
    // symbols of the US layout ("!" or "@") give the key they are typed on.
    static std::optional<quint32> macKeyCodeForKeysym(quint32 keysym);

    static quint16 x11ModifiersFromCarbon(quint32 carbonModifiers);
    // Lock, NumLock and the other X11 bits are ignored.
    static quint32 carbonModifiersFromX11(quint16 x11Modifiers);
    // For the key recorder: Meta (Super on X11) is ⌘, Control ⌃, Alt ⌥, Shift ⇧.
    static quint32 carbonModifiersFromQt(Qt::KeyboardModifiers modifiers);

    // The macOS key code of a Qt key event for the key recorder: its native
    // virtual key (the keysym on X11) first, then its Qt key.
    static std::optional<quint32> macKeyCodeFromQtKey(int qtKey, Qt::KeyboardModifiers modifiers,
                                                      quint32 nativeVirtualKey);

    // The text shown for a key: "V", "2", "F5", "↩", "Space"...; empty when the
    // key is not in the table.
    static QString keyDisplayText(quint32 macKeyCode);
    // ⌃⌥⇧⌘ for the held modifiers, in this order.
    static QString modifierDisplayText(quint32 carbonModifiers);
    // Modifiers then key ("⇧⌘V"); "Key " and the decimal code for an unknown key.
    static QString bindingDisplayText(quint32 macKeyCode, quint32 carbonModifiers);
    // A key of Ostrel's own windows and menus in the same glyph form (Ctrl+F is
    // "⌃F"); empty for a key the table does not know.
    static QString combinationDisplayText(QKeyCombination combination);

    // Control+C and Control+V (with or without Shift, as terminals copy and
    // paste) are the desktop's copy and paste chords; the automatic paste types
    // them itself. They are never grabbed as global hot keys.
    static bool isReservedClipboardChord(quint32 macKeyCode, quint32 carbonModifiers);

    KeyCodes() = delete;
};

} // namespace ostrel
