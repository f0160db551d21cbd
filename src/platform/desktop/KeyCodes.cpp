/*
 * Translates stored hot keys between macOS key codes with Carbon modifier masks, X11 keysyms with
 * X11 modifier masks, and Qt key events, and renders them as glyph text. Every lookup is a linear
 * scan of one of the constant tables here, and the first matching row wins. keyTable pairs each
 * macOS code with one keysym and a label. aliasTable first folds shifted and NumLock-off keysyms
 * onto the key's base keysym. qtKeyTable covers Qt keys outside Latin-1, and modifierTable sets
 * both the four-bit modifier mapping and the ⌃⌥⇧⌘ display order. Each successful Qt lookup ends in
 * macKeyCodeForKeysym, so these tables are the only mapping.
 */
#include "platform/desktop/KeyCodes.h"

#include <array>

namespace ostrel {

namespace {

// One row of keyTable: a macOS code maps to exactly one keysym and one label, and the reverse
// lookup needs the keysym in its base form.
struct KeyEntry {
    quint32 macKeyCode;
    quint32 keysym;
    const char16_t *display;
};

// macOS virtual key code, X11 keysym (keysymdef.h), display text.
constexpr std::array keyTable{
    KeyEntry{0x00, 0x0061, u"A"},        KeyEntry{0x0B, 0x0062, u"B"},        KeyEntry{0x08, 0x0063, u"C"},
    KeyEntry{0x02, 0x0064, u"D"},        KeyEntry{0x0E, 0x0065, u"E"},        KeyEntry{0x03, 0x0066, u"F"},
    KeyEntry{0x05, 0x0067, u"G"},        KeyEntry{0x04, 0x0068, u"H"},        KeyEntry{0x22, 0x0069, u"I"},
    KeyEntry{0x26, 0x006a, u"J"},        KeyEntry{0x28, 0x006b, u"K"},        KeyEntry{0x25, 0x006c, u"L"},
    KeyEntry{0x2E, 0x006d, u"M"},        KeyEntry{0x2D, 0x006e, u"N"},        KeyEntry{0x1F, 0x006f, u"O"},
    KeyEntry{0x23, 0x0070, u"P"},        KeyEntry{0x0C, 0x0071, u"Q"},        KeyEntry{0x0F, 0x0072, u"R"},
    KeyEntry{0x01, 0x0073, u"S"},        KeyEntry{0x11, 0x0074, u"T"},        KeyEntry{0x20, 0x0075, u"U"},
    KeyEntry{0x09, 0x0076, u"V"},        KeyEntry{0x0D, 0x0077, u"W"},        KeyEntry{0x07, 0x0078, u"X"},
    KeyEntry{0x10, 0x0079, u"Y"},        KeyEntry{0x06, 0x007a, u"Z"},        KeyEntry{0x1D, 0x0030, u"0"},
    KeyEntry{0x12, 0x0031, u"1"},        KeyEntry{0x13, 0x0032, u"2"},        KeyEntry{0x14, 0x0033, u"3"},
    KeyEntry{0x15, 0x0034, u"4"},        KeyEntry{0x17, 0x0035, u"5"},        KeyEntry{0x16, 0x0036, u"6"},
    KeyEntry{0x1A, 0x0037, u"7"},        KeyEntry{0x1C, 0x0038, u"8"},        KeyEntry{0x19, 0x0039, u"9"},
    KeyEntry{0x1B, 0x002d, u"-"},        KeyEntry{0x18, 0x003d, u"="},        KeyEntry{0x21, 0x005b, u"["},
    KeyEntry{0x1E, 0x005d, u"]"},        KeyEntry{0x2A, 0x005c, u"\\"},       KeyEntry{0x29, 0x003b, u";"},
    KeyEntry{0x27, 0x0027, u"'"},        KeyEntry{0x32, 0x0060, u"`"},        KeyEntry{0x2B, 0x002c, u","},
    KeyEntry{0x2F, 0x002e, u"."},        KeyEntry{0x2C, 0x002f, u"/"},        KeyEntry{0x31, 0x0020, u"Space"},
    KeyEntry{0x24, 0xff0d, u"↩"},        KeyEntry{0x30, 0xff09, u"⇥"},        KeyEntry{0x33, 0xff08, u"⌫"},
    KeyEntry{0x35, 0xff1b, u"⎋"},        KeyEntry{0x75, 0xffff, u"⌦"},        KeyEntry{0x72, 0xff6a, u"Help"},
    KeyEntry{0x73, 0xff50, u"↖"},        KeyEntry{0x77, 0xff57, u"↘"},        KeyEntry{0x74, 0xff55, u"⇞"},
    KeyEntry{0x79, 0xff56, u"⇟"},        KeyEntry{0x7B, 0xff51, u"←"},        KeyEntry{0x7E, 0xff52, u"↑"},
    KeyEntry{0x7C, 0xff53, u"→"},        KeyEntry{0x7D, 0xff54, u"↓"},        KeyEntry{0x7A, 0xffbe, u"F1"},
    KeyEntry{0x78, 0xffbf, u"F2"},       KeyEntry{0x63, 0xffc0, u"F3"},       KeyEntry{0x76, 0xffc1, u"F4"},
    KeyEntry{0x60, 0xffc2, u"F5"},       KeyEntry{0x61, 0xffc3, u"F6"},       KeyEntry{0x62, 0xffc4, u"F7"},
    KeyEntry{0x64, 0xffc5, u"F8"},       KeyEntry{0x65, 0xffc6, u"F9"},       KeyEntry{0x6D, 0xffc7, u"F10"},
    KeyEntry{0x67, 0xffc8, u"F11"},      KeyEntry{0x6F, 0xffc9, u"F12"},      KeyEntry{0x69, 0xffca, u"F13"},
    KeyEntry{0x6B, 0xffcb, u"F14"},      KeyEntry{0x71, 0xffcc, u"F15"},      KeyEntry{0x6A, 0xffcd, u"F16"},
    KeyEntry{0x40, 0xffce, u"F17"},      KeyEntry{0x4F, 0xffcf, u"F18"},      KeyEntry{0x50, 0xffd0, u"F19"},
    KeyEntry{0x5A, 0xffd1, u"F20"},      KeyEntry{0x52, 0xffb0, u"Keypad 0"}, KeyEntry{0x53, 0xffb1, u"Keypad 1"},
    KeyEntry{0x54, 0xffb2, u"Keypad 2"}, KeyEntry{0x55, 0xffb3, u"Keypad 3"}, KeyEntry{0x56, 0xffb4, u"Keypad 4"},
    KeyEntry{0x57, 0xffb5, u"Keypad 5"}, KeyEntry{0x58, 0xffb6, u"Keypad 6"}, KeyEntry{0x59, 0xffb7, u"Keypad 7"},
    KeyEntry{0x5B, 0xffb8, u"Keypad 8"}, KeyEntry{0x5C, 0xffb9, u"Keypad 9"}, KeyEntry{0x41, 0xffae, u"Keypad ."},
    KeyEntry{0x43, 0xffaa, u"Keypad *"}, KeyEntry{0x45, 0xffab, u"Keypad +"}, KeyEntry{0x4B, 0xffaf, u"Keypad /"},
    KeyEntry{0x4E, 0xffad, u"Keypad -"}, KeyEntry{0x51, 0xffbd, u"Keypad ="}, KeyEntry{0x4C, 0xff8d, u"⌅"},
    KeyEntry{0x47, 0xff0b, u"⌧"},
};

// Symbols typed with Shift on a US keyboard (and other keysyms of a key that
// the table names by its plain symbol), with the keysym of their key.
struct AliasEntry {
    // The keysym a key event may report, e.g. a shifted symbol.
    quint32 keysym;
    // The keysym of the same key in keyTable, which the lookup continues with.
    quint32 baseKeysym;
};

// Applied at most once per lookup (the first match), so an alias must point straight at a keysym
// that keyTable lists.
constexpr std::array aliasTable{
    AliasEntry{0x0021, 0x0031}, // ! → 1
    AliasEntry{0x0040, 0x0032}, // @ → 2
    AliasEntry{0x0023, 0x0033}, // # → 3
    AliasEntry{0x0024, 0x0034}, // $ → 4
    AliasEntry{0x0025, 0x0035}, // % → 5
    AliasEntry{0x005e, 0x0036}, // ^ → 6
    AliasEntry{0x0026, 0x0037}, // & → 7
    AliasEntry{0x002a, 0x0038}, // * → 8
    AliasEntry{0x0028, 0x0039}, // ( → 9
    AliasEntry{0x0029, 0x0030}, // ) → 0
    AliasEntry{0x005f, 0x002d}, // _ → -
    AliasEntry{0x002b, 0x003d}, // + → =
    AliasEntry{0x007b, 0x005b}, // { → [
    AliasEntry{0x007d, 0x005d}, // } → ]
    AliasEntry{0x007c, 0x005c}, // | → backslash
    AliasEntry{0x003a, 0x003b}, // : → ;
    AliasEntry{0x0022, 0x0027}, // " → '
    AliasEntry{0x007e, 0x0060}, // ~ → `
    AliasEntry{0x003c, 0x002c}, // < → ,
    AliasEntry{0x003e, 0x002e}, // > → .
    AliasEntry{0x003f, 0x002f}, // ? → /
    AliasEntry{0xfe20, 0xff09}, // ISO_Left_Tab (Shift+Tab) → Tab
    AliasEntry{0xff9e, 0xffb0}, // KP_Insert → KP_0 (NumLock off)
    AliasEntry{0xff9c, 0xffb1}, // KP_End → KP_1
    AliasEntry{0xff99, 0xffb2}, // KP_Down → KP_2
    AliasEntry{0xff9b, 0xffb3}, // KP_Next → KP_3
    AliasEntry{0xff96, 0xffb4}, // KP_Left → KP_4
    AliasEntry{0xff9d, 0xffb5}, // KP_Begin → KP_5
    AliasEntry{0xff98, 0xffb6}, // KP_Right → KP_6
    AliasEntry{0xff95, 0xffb7}, // KP_Home → KP_7
    AliasEntry{0xff97, 0xffb8}, // KP_Up → KP_8
    AliasEntry{0xff9a, 0xffb9}, // KP_Prior → KP_9
    AliasEntry{0xff9f, 0xffae}, // KP_Delete → KP_Decimal
};

// Returns a pointer into the static table, valid for the whole run, or nullptr for a code the
// table lacks.
const KeyEntry *entryForMac(quint32 macKeyCode)
{
    for (const KeyEntry &entry : keyTable) {
        if (entry.macKeyCode == macKeyCode)
            return &entry;
    }
    return nullptr;
}

// Expects a keysym already folded to lower case and through aliasTable; callers outside
// macKeyCodeForKeysym get no folding.
const KeyEntry *entryForKeysym(quint32 keysym)
{
    for (const KeyEntry &entry : keyTable) {
        if (entry.keysym == keysym)
            return &entry;
    }
    return nullptr;
}

// Qt keys outside Latin-1 that name a key of the table, for events without a
// native virtual key.
struct QtKeyEntry {
    // The Qt::Key value as a Qt key event reports it.
    int qtKey;
    // The keysym looked up in keyTable for that Qt key.
    quint32 keysym;
};

// Tab and Backtab share the Tab keysym, and Key_Enter maps to the keypad Enter keysym, which
// keyTable gives to KeyKeypadEnter (0x4C).
constexpr std::array qtKeyTable{
    QtKeyEntry{Qt::Key_Return, 0xff0d},  QtKeyEntry{Qt::Key_Enter, 0xff8d},     QtKeyEntry{Qt::Key_Tab, 0xff09},
    QtKeyEntry{Qt::Key_Backtab, 0xff09}, QtKeyEntry{Qt::Key_Backspace, 0xff08}, QtKeyEntry{Qt::Key_Escape, 0xff1b},
    QtKeyEntry{Qt::Key_Delete, 0xffff},  QtKeyEntry{Qt::Key_Help, 0xff6a},      QtKeyEntry{Qt::Key_Home, 0xff50},
    QtKeyEntry{Qt::Key_End, 0xff57},     QtKeyEntry{Qt::Key_PageUp, 0xff55},    QtKeyEntry{Qt::Key_PageDown, 0xff56},
    QtKeyEntry{Qt::Key_Left, 0xff51},    QtKeyEntry{Qt::Key_Up, 0xff52},        QtKeyEntry{Qt::Key_Right, 0xff53},
    QtKeyEntry{Qt::Key_Down, 0xff54},    QtKeyEntry{Qt::Key_Clear, 0xff0b},
};

// The four modifiers in display order (⌃⌥⇧⌘): Carbon mask, X11 mask, Qt
// modifier and glyph.
struct ModifierEntry {
    // The Carbon mask bit, as stored in bindings.
    quint32 carbon;
    // The matching X11 modifier mask bit.
    quint16 x11;
    Qt::KeyboardModifier qt;
    char16_t glyph;
};

// Row order is the glyph order of modifierDisplayText; all three conversions loop over these four
// rows, so other bits are dropped.
constexpr std::array modifierTable{
    ModifierEntry{KeyCodes::ControlKey, KeyCodes::X11Control, Qt::ControlModifier, u'⌃'},
    ModifierEntry{KeyCodes::OptionKey, KeyCodes::X11Mod1, Qt::AltModifier, u'⌥'},
    ModifierEntry{KeyCodes::ShiftKey, KeyCodes::X11Shift, Qt::ShiftModifier, u'⇧'},
    ModifierEntry{KeyCodes::CommandKey, KeyCodes::X11Mod4, Qt::MetaModifier, u'⌘'},
};

} // namespace

// Nothing for a code missing from keyTable, e.g. 0x7F.
std::optional<quint32> KeyCodes::keysymForMacKeyCode(quint32 macKeyCode)
{
    if (const KeyEntry *entry = entryForMac(macKeyCode))
        return entry->keysym;
    return std::nullopt;
}

// Example: 'A' (0x41) is lowered to 0x61 and gives 0x00; '!' (0x21) becomes 0x31 through its alias
// and gives 0x12.
std::optional<quint32> KeyCodes::macKeyCodeForKeysym(quint32 keysym)
{
    // Upper-case letters are folded here instead of in aliasTable.
    if (keysym >= 0x41 && keysym <= 0x5a) // upper-case letters
        keysym += 0x20;
    for (const AliasEntry &alias : aliasTable) {
        if (alias.keysym == keysym) {
            keysym = alias.baseKeysym;
            break;
        }
    }
    if (const KeyEntry *entry = entryForKeysym(keysym))
        return entry->macKeyCode;
    return std::nullopt;
}

// Example: ⇧⌘ (0x300) gives Shift|Mod4 = 0x41; Carbon bits outside the four masks add nothing.
quint16 KeyCodes::x11ModifiersFromCarbon(quint32 carbonModifiers)
{
    quint16 result = 0;
    for (const ModifierEntry &entry : modifierTable) {
        if (carbonModifiers & entry.carbon)
            result |= entry.x11;
    }
    return result;
}

// Example: 0x15 (Shift, Control, Mod2 for NumLock) gives 0x1200 (⇧⌃); Lock and Mod2 have no row
// and vanish.
quint32 KeyCodes::carbonModifiersFromX11(quint16 x11Modifiers)
{
    quint32 result = 0;
    for (const ModifierEntry &entry : modifierTable) {
        if (x11Modifiers & entry.x11)
            result |= entry.carbon;
    }
    return result;
}

// Keypad and other Qt modifiers have no row and are ignored.
quint32 KeyCodes::carbonModifiersFromQt(Qt::KeyboardModifiers modifiers)
{
    quint32 result = 0;
    for (const ModifierEntry &entry : modifierTable) {
        if (modifiers & entry.qt)
            result |= entry.carbon;
    }
    return result;
}

std::optional<quint32> KeyCodes::macKeyCodeFromQtKey(int qtKey, Qt::KeyboardModifiers modifiers,
                                                     quint32 nativeVirtualKey)
{
    // Zero means the event has no native key; a native keysym that maps to nothing falls through
    // to the Qt key.
    if (nativeVirtualKey != 0) {
        if (auto code = macKeyCodeForKeysym(nativeVirtualKey))
            return code;
    }
    // Qt reports keypad keys with their ordinary Qt key values, so only the keypad modifier tells
    // them apart; keys not listed here continue below.
    if (modifiers & Qt::KeypadModifier) {
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
            return macKeyCodeForKeysym(0xffb0 + quint32(qtKey - Qt::Key_0));
        switch (qtKey) {
        case Qt::Key_Period: return macKeyCodeForKeysym(0xffae);
        case Qt::Key_Asterisk: return macKeyCodeForKeysym(0xffaa);
        case Qt::Key_Plus: return macKeyCodeForKeysym(0xffab);
        case Qt::Key_Slash: return macKeyCodeForKeysym(0xffaf);
        case Qt::Key_Minus: return macKeyCodeForKeysym(0xffad);
        case Qt::Key_Equal: return macKeyCodeForKeysym(0xffbd);
        default: break;
        }
    }
    // Qt's F1 to F20 are consecutive, as are the keysyms from 0xffbe: F5 gives 0xffc2, which is
    // code 0x60.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F20)
        return macKeyCodeForKeysym(0xffbe + quint32(qtKey - Qt::Key_F1));
    for (const QtKeyEntry &entry : qtKeyTable) {
        if (entry.qtKey == qtKey)
            return macKeyCodeForKeysym(entry.keysym);
    }
    // Qt keys of printable Latin-1 characters are their keysyms (upper case for letters).
    if (qtKey >= 0x20 && qtKey <= 0x7e)
        return macKeyCodeForKeysym(quint32(qtKey));
    // Keys in none of the ranges or tables, such as non-Latin characters, cannot be stored.
    return std::nullopt;
}

// Converts the UTF-16 label of the row, or returns an empty string for an unknown code.
QString KeyCodes::keyDisplayText(quint32 macKeyCode)
{
    if (const KeyEntry *entry = entryForMac(macKeyCode))
        return QString::fromUtf16(entry->display);
    return {};
}

// Example: 0x1300 (Control, Shift, Command) gives "⌃⇧⌘", always in table order, whatever order the
// bits have.
QString KeyCodes::modifierDisplayText(quint32 carbonModifiers)
{
    QString text;
    for (const ModifierEntry &entry : modifierTable) {
        if (carbonModifiers & entry.carbon)
            text += entry.glyph;
    }
    return text;
}

// Example: code 0x09 with 0x300 gives "⇧⌘V"; code 0x7F gives "Key 127".
QString KeyCodes::bindingDisplayText(quint32 macKeyCode, quint32 carbonModifiers)
{
    QString key = keyDisplayText(macKeyCode);
    if (key.isEmpty())
        key = QStringLiteral("Key ") + QString::number(macKeyCode);
    return modifierDisplayText(carbonModifiers) + key;
}

// Passes no native key, so only the Qt key and its modifiers decide: Ctrl+F is Key_F (0x46),
// folded to 0x66 and code 0x03, with ⌃ in front, giving "⌃F".
QString KeyCodes::combinationDisplayText(QKeyCombination combination)
{
    const std::optional<quint32> key = macKeyCodeFromQtKey(int(combination.key()), combination.keyboardModifiers(), 0);
    if (!key)
        return {};
    return bindingDisplayText(*key, carbonModifiersFromQt(combination.keyboardModifiers()));
}

// Only C and V are checked; any other key is never reserved.
bool KeyCodes::isReservedClipboardChord(quint32 macKeyCode, quint32 carbonModifiers)
{
    if (macKeyCode != KeyC && macKeyCode != KeyV)
        return false;
    // Bits outside the four modifiers are cleared first, so they cannot make a chord count as
    // unreserved.
    const quint32 held = carbonModifiers & CarbonModifierMask;
    // Only plain Control and Control+Shift are reserved; Control+Option+C, for instance, is not.
    return held == ControlKey || held == (ControlKey | ShiftKey);
}

} // namespace ostrel
