/*
 * Checks the fixed table that ties Mac virtual key codes to X11 keysyms and display texts, and the
 * conversions built on it. A key's keysym must lead back to the same key, and a keysym typed with
 * Shift must lead to the key it is typed on. Modifier masks are checked between Carbon, X11 and
 * Qt. The tests also cover the glyph text of a whole binding, how a Qt key event resolves to a key
 * code, and which Control chords count as reserved for the clipboard.
 */
#include "platform/desktop/KeyCodes.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(KeyCodes, EveryKeyOfTheTableRoundTripsThroughItsKeysym)
{
    int keys = 0;
    // Walks every code from 0 to 0x7F, 128 in all; a code with no keysym must also have no display
    // text, so the two lookups agree on which codes are keys.
    for (quint32 mac = 0; mac < 0x80; ++mac) {
        const auto keysym = KeyCodes::keysymForMacKeyCode(mac);
        if (!keysym) {
            EXPECT_TRUE(KeyCodes::keyDisplayText(mac).isEmpty()) << mac;
            continue;
        }
        ++keys;
        // Going back from the keysym must give this very key, so no two keys in the table may
        // share a keysym.
        EXPECT_EQ(KeyCodes::macKeyCodeForKeysym(*keysym), mac) << "key " << mac << " keysym " << *keysym;
        EXPECT_FALSE(KeyCodes::keyDisplayText(mac).isEmpty()) << mac;
    }
    // Letters, digits, punctuation, function keys, arrows and the editing keys.
    EXPECT_GE(keys, 26 + 10 + 11 + 20 + 4 + 6);
}

TEST(KeyCodes, KnownKeysMapToTheirKeysymsAndTexts)
{
    struct Case {
        quint32 mac;
        quint32 keysym;
        const char16_t *display;
    };
    // Letters map to their lowercase keysym (key 0x00 gives 0x61) but display in uppercase; keys
    // without a printable glyph display a word such as "Space" or "Keypad 1".
    const Case cases[] = {
        {0x00, 0x61, u"A"},    {0x09, 0x76, u"V"},     {0x08, 0x63, u"C"},          {0x28, 0x6b, u"K"},
        {0x1D, 0x30, u"0"},    {0x13, 0x32, u"2"},     {0x12, 0x31, u"1"},          {0x1B, 0x2d, u"-"},
        {0x32, 0x60, u"`"},    {0x2A, 0x5c, u"\\"},    {0x31, 0x20, u"Space"},      {0x24, 0xff0d, u"↩"},
        {0x30, 0xff09, u"⇥"},  {0x33, 0xff08, u"⌫"},   {0x35, 0xff1b, u"⎋"},        {0x75, 0xffff, u"⌦"},
        {0x7A, 0xffbe, u"F1"}, {0x6F, 0xffc9, u"F12"}, {0x5A, 0xffd1, u"F20"},      {0x7B, 0xff51, u"←"},
        {0x7E, 0xff52, u"↑"},  {0x4C, 0xff8d, u"⌅"},   {0x53, 0xffb1, u"Keypad 1"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(KeyCodes::keysymForMacKeyCode(c.mac), c.keysym) << c.mac;
        EXPECT_EQ(KeyCodes::keyDisplayText(c.mac), QString::fromUtf16(c.display)) << c.mac;
    }
}

TEST(KeyCodes, ShiftedKeysymsGiveTheKeyTheyAreTypedOn)
{
    // Pairs of keysym and expected key code: an uppercase letter or a shifted symbol resolves to
    // the unshifted key, for example 0x40 to key 0x13, the key that displays "2".
    const std::pair<quint32, quint32> cases[] = {
        {0x41, 0x00}, // A
        {0x56, 0x09}, // V
        {0x40, 0x13}, // @ on 2
        {0x21, 0x12}, // ! on 1
        {0x29, 0x1D}, // ) on 0
        {0x3f, 0x2C}, // ? on /
        {0x7c, 0x2A}, // | on backslash
        {0xfe20, 0x30}, // Shift+Tab
        {0xff9c, 0x53}, // keypad 1 with NumLock off
    };
    for (const auto &[keysym, mac] : cases)
        EXPECT_EQ(KeyCodes::macKeyCodeForKeysym(keysym), mac) << keysym;
    EXPECT_EQ(KeyCodes::macKeyCodeForKeysym(0xffe1), std::nullopt); // Shift_L is no key of its own
    // A zero keysym names no key.
    EXPECT_EQ(KeyCodes::macKeyCodeForKeysym(0), std::nullopt);
}

TEST(KeyCodes, ModifiersMapOneToOne)
{
    EXPECT_EQ(KeyCodes::x11ModifiersFromCarbon(KeyCodes::CommandKey), KeyCodes::X11Mod4);
    EXPECT_EQ(KeyCodes::x11ModifiersFromCarbon(KeyCodes::ControlKey), KeyCodes::X11Control);
    EXPECT_EQ(KeyCodes::x11ModifiersFromCarbon(KeyCodes::OptionKey), KeyCodes::X11Mod1);
    EXPECT_EQ(KeyCodes::x11ModifiersFromCarbon(KeyCodes::ShiftKey), KeyCodes::X11Shift);
    // Every combination comes back as it went.
    for (quint32 bits = 0; bits < 16; ++bits) {
        quint32 carbon = 0;
        if (bits & 1)
            carbon |= KeyCodes::CommandKey;
        if (bits & 2)
            carbon |= KeyCodes::ShiftKey;
        if (bits & 4)
            carbon |= KeyCodes::OptionKey;
        if (bits & 8)
            carbon |= KeyCodes::ControlKey;
        EXPECT_EQ(KeyCodes::carbonModifiersFromX11(KeyCodes::x11ModifiersFromCarbon(carbon)), carbon) << carbon;
    }
    // CapsLock and NumLock (Mod2) do not count; other Carbon bits are not modifiers here.
    EXPECT_EQ(KeyCodes::carbonModifiersFromX11(KeyCodes::X11Lock | KeyCodes::X11Mod2), 0u);
    // Lock is dropped while Shift beside it is kept.
    EXPECT_EQ(KeyCodes::carbonModifiersFromX11(KeyCodes::X11Lock | KeyCodes::X11Shift), KeyCodes::ShiftKey);
    EXPECT_EQ(KeyCodes::x11ModifiersFromCarbon(0x400 /* alphaLock */), 0);
    // Qt Meta becomes Command and Shift stays Shift, which together make 0x300, the mask that
    // bindingDisplayText shows as ⇧⌘.
    EXPECT_EQ(KeyCodes::carbonModifiersFromQt(Qt::MetaModifier | Qt::ShiftModifier), 0x300u);
    // Control and Alt become Control and Option (0x1800) and the keypad flag adds nothing; 0x1800
    // plus 0x300 is the 0x1B00 that shows all four glyphs.
    EXPECT_EQ(KeyCodes::carbonModifiersFromQt(Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier), 0x1800u);
}

TEST(KeyCodes, BindingTextsShowTheModifierGlyphsInOrder)
{
    // Glyphs always come in the order ⌃⌥⇧⌘ before the key's text.
    EXPECT_EQ(KeyCodes::bindingDisplayText(0x09, 0x300), QStringLiteral("⇧⌘V"));
    EXPECT_EQ(KeyCodes::bindingDisplayText(0x13, 0x300), QStringLiteral("⇧⌘2"));
    EXPECT_EQ(KeyCodes::bindingDisplayText(0x28, 0x1B00), QStringLiteral("⌃⌥⇧⌘K"));
    EXPECT_EQ(KeyCodes::bindingDisplayText(0x31, KeyCodes::OptionKey), QStringLiteral("⌥Space"));
    // Code 0x7F has no table entry, so its text falls back to "Key" and the decimal code, 127.
    EXPECT_EQ(KeyCodes::bindingDisplayText(0x7F, KeyCodes::CommandKey), QStringLiteral("⌘Key 127"));
}

TEST(KeyCodes, QtKeyEventsGiveTheMacKeyCode)
{
    struct Case {
        int qtKey;
        Qt::KeyboardModifiers modifiers;
        quint32 nativeVirtualKey;
        std::optional<quint32> mac;
    };
    // With a native keysym the key comes from that keysym, with Shift undone; with none it comes
    // from the Qt key, where the keypad flag picks the keypad key 0x53 over the top-row 0x12. A
    // modifier key alone, or an unknown key, gives no key code.
    const Case cases[] = {
        {Qt::Key_V, Qt::MetaModifier | Qt::ShiftModifier, 0x56, 0x09}, // keysym V with Shift
        {Qt::Key_V, Qt::MetaModifier, 0, 0x09}, // no native key: the Qt key
        {Qt::Key_At, Qt::MetaModifier | Qt::ShiftModifier, 0x40, 0x13}, // ⇧⌘2 on a US keyboard
        {Qt::Key_F5, Qt::ControlModifier, 0xffc2, 0x60},
        {Qt::Key_F5, Qt::ControlModifier, 0, 0x60},
        {Qt::Key_Return, Qt::NoModifier, 0, 0x24},
        {Qt::Key_Enter, Qt::KeypadModifier, 0, 0x4C},
        {Qt::Key_1, Qt::KeypadModifier, 0xffb1, 0x53},
        {Qt::Key_1, Qt::KeypadModifier, 0, 0x53},
        {Qt::Key_1, Qt::NoModifier, 0, 0x12},
        {Qt::Key_Backtab, Qt::ShiftModifier, 0, 0x30},
        {Qt::Key_Left, Qt::NoModifier, 0xff51, 0x7B},
        {Qt::Key_Shift, Qt::ShiftModifier, 0xffe1, std::nullopt},
        {Qt::Key_unknown, Qt::NoModifier, 0, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(KeyCodes::macKeyCodeFromQtKey(c.qtKey, c.modifiers, c.nativeVirtualKey), c.mac) << c.qtKey;
}

TEST(KeyCodes, OnlyTheControlCopyAndPasteChordsAreReserved)
{
    struct Case {
        quint32 key;
        quint32 modifiers;
        bool reserved;
    };
    // Only C or V with Control are reserved; Shift and the 0x400 bit may be added, but Option or
    // Command takes the chord out, and any other letter is never reserved.
    const Case cases[] = {
        {KeyCodes::KeyV, KeyCodes::ControlKey, true},
        {KeyCodes::KeyC, KeyCodes::ControlKey, true},
        {KeyCodes::KeyV, KeyCodes::ControlKey | KeyCodes::ShiftKey, true},
        {KeyCodes::KeyC, KeyCodes::ControlKey | KeyCodes::ShiftKey | 0x400, true},
        {KeyCodes::KeyV, KeyCodes::CommandKey, false},
        {KeyCodes::KeyV, KeyCodes::CommandKey | KeyCodes::ShiftKey, false},
        {KeyCodes::KeyV, KeyCodes::ControlKey | KeyCodes::OptionKey, false},
        {0x07 /* X */, KeyCodes::ControlKey, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(KeyCodes::isReservedClipboardChord(c.key, c.modifiers), c.reserved) << c.key << " " << c.modifiers;
}

} // namespace
} // namespace ostrel
