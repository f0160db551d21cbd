#include "platform/x11/X11KeySynthesizer.h"

#include "platform/desktop/KeyCodes.h"
#include "platform/desktop/PasteChord.h"
#include "platform/x11/QtX11Connection.h"
#include "platform/x11/XcbKeymap.h"
#include "platform/x11/XcbReply.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <xcb/xtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace ostrel {

namespace {
constexpr uint32_t controlKeysym = 0xffe3; // Control_L
constexpr uint32_t shiftKeysym = 0xffe1; // Shift_L
constexpr uint32_t vKeysym = 0x0076; // v
constexpr uint32_t insertKeysym = 0xff63; // Insert
} // namespace

X11KeySynthesizer::ChordKeys X11KeySynthesizer::keysOf(PasteChord chord)
{
    switch (chord) {
    case PasteChord::ControlShiftV:
        return {{controlKeysym, shiftKeysym}, vKeysym, uint16_t(KeyCodes::X11Control | KeyCodes::X11Shift)};
    case PasteChord::ShiftInsertFromPrimary: return {{shiftKeysym}, insertKeysym, KeyCodes::X11Shift};
    case PasteChord::ControlV: break;
    }
    return {{controlKeysym}, vKeysym, KeyCodes::X11Control};
}

std::vector<X11KeySynthesizer::KeyPress> X11KeySynthesizer::pressesOf(PasteChord chord)
{
    const ChordKeys keys = keysOf(chord);
    std::vector<KeyPress> presses;
    uint16_t state = 0;
    for (const uint32_t modifier : keys.modifiers) {
        presses.push_back({modifier, state});
        state |= modifier == controlKeysym ? KeyCodes::X11Control : KeyCodes::X11Shift;
    }
    presses.push_back({keys.key, keys.state});
    return presses;
}

bool X11KeySynthesizer::preparePasteKey(PasteChord chord)
{
    if (chord != PasteChord::ShiftInsertFromPrimary)
        return true;
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    QClipboard *clipboard = app ? QGuiApplication::clipboard() : nullptr;
    if (!clipboard || !clipboard->supportsSelection() || !clipboard->ownsClipboard())
        return false;
    // Our own data: Qt answers it without asking another client.
    const QMimeData *source = clipboard->mimeData(QClipboard::Clipboard);
    if (!source)
        return false;
    auto copy = std::make_unique<QMimeData>();
    for (const QString &format : source->formats())
        copy->setData(format, source->data(format));
    clipboard->setMimeData(copy.release(), QClipboard::Selection);
    return clipboard->ownsSelection();
}

PasteChord X11KeySynthesizer::pasteChord(const RunningApplication &target)
{
    xcb_window_t window = xcb_window_t(target.window);
    if (window == XCB_WINDOW_NONE)
        window = QtX11Connection::activeWindow();
    const auto windowClass = QtX11Connection::windowClass(window);
    return windowClass ? pasteChordForWindowClass(windowClass->first, windowClass->second) : PasteChord::ControlV;
}

bool X11KeySynthesizer::sendPaste(const RunningApplication &target)
{
    xcb_connection_t *c = QtX11Connection::connection();
    if (!c)
        return false;
    const xcb_query_extension_reply_t *xtest = xcb_get_extension_data(c, &xcb_test_id);
    if (!xtest || !xtest->present)
        return false;

    // A target window that is gone is not stood in for by the one that has
    // the focus now: the keys would go there.
    if (target.window != 0 && !QtX11Connection::windowExists(xcb_window_t(target.window)))
        return false;
    const PasteChord chord = pasteChord(target);
    XcbKeymap keymap(c);
    if (!keymap.refresh())
        return false;
    const ChordKeys keys = keysOf(chord);
    std::vector<xcb_keycode_t> modifiers;
    for (const uint32_t keysym : keys.modifiers) {
        const auto keycode = keymap.keycodeFor(keysym);
        if (!keycode)
            return false;
        modifiers.push_back(*keycode);
    }
    const auto key = keymap.keycodeFor(keys.key);
    if (!key)
        return false;

    // The terminal reads PRIMARY when the keys arrive; Qt sets the owner with
    // a request on this same connection, so the server has it before the keys.
    if (!preparePasteKey(chord))
        return false;

    std::vector<std::pair<uint8_t, xcb_keycode_t>> sequence;
    for (const xcb_keycode_t modifier : modifiers)
        sequence.emplace_back(XCB_KEY_PRESS, modifier);
    sequence.emplace_back(XCB_KEY_PRESS, *key);
    sequence.emplace_back(XCB_KEY_RELEASE, *key);
    for (auto modifier = modifiers.rbegin(); modifier != modifiers.rend(); ++modifier)
        sequence.emplace_back(XCB_KEY_RELEASE, *modifier);

    std::vector<xcb_void_cookie_t> cookies;
    for (const auto &[type, keycode] : sequence)
        cookies.push_back(xcb_test_fake_input_checked(c, type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0));
    bool sent = true;
    for (const xcb_void_cookie_t &cookie : cookies) {
        if (xcb_generic_error_t *error = xcb_request_check(c, cookie)) {
            sent = false;
            std::free(error);
        }
    }
    return sent;
}

bool X11KeySynthesizer::retypeKeys(const QList<TypedKey> &keys)
{
    xcb_connection_t *c = QtX11Connection::connection();
    if (!c || keys.isEmpty())
        return false;
    const xcb_query_extension_reply_t *xtest = xcb_get_extension_data(c, &xcb_test_id);
    if (!xtest || !xtest->present)
        return false;
    // The modifiers a key is held with (Lock and the one NumLock sets are
    // states, not keys held, and stay as they are).
    constexpr uint16_t heldKinds
        = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;
    // Asked together, answered in one wait.
    const xcb_query_pointer_cookie_t pointerAsked = xcb_query_pointer(c, QtX11Connection::root());
    const xcb_get_modifier_mapping_cookie_t mappingAsked = xcb_get_modifier_mapping(c);
    const xcb_query_keymap_cookie_t keymapAsked = xcb_query_keymap(c);
    const XcbReply<xcb_query_pointer_reply_t> pointer(xcb_query_pointer_reply(c, pointerAsked, nullptr), &std::free);
    const uint16_t held = pointer ? pointer->mask : 0;
    const XcbReply<xcb_get_modifier_mapping_reply_t> mapping(xcb_get_modifier_mapping_reply(c, mappingAsked, nullptr),
                                                             &std::free);
    // The keys down now: a key still held where it was typed (as a program
    // typing with XTEST holds it on the same device as these) would take
    // the press as one of its own and drop it; it is let up first.
    const XcbReply<xcb_query_keymap_reply_t> down(xcb_query_keymap_reply(c, keymapAsked, nullptr), &std::free);
    if (!mapping)
        return false;
    const xcb_keycode_t *modifierKeys = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    const auto isDown = [&](xcb_keycode_t keycode) { return down && (down->keys[keycode / 8] & (1 << (keycode % 8))); };

    bool whole = true;
    std::vector<std::pair<uint8_t, xcb_keycode_t>> sequence;
    for (const TypedKey &key : keys) {
        if (key.keycode < 8 || key.keycode > 255) {
            whole = false;
            continue;
        }
        const uint16_t missing = uint16_t(key.state) & heldKinds & ~held;
        std::vector<xcb_keycode_t> modifiers;
        bool typeable = true;
        for (int modifier = 0; modifier < 8 && typeable; ++modifier) {
            if (!(missing & (1 << modifier)))
                continue;
            xcb_keycode_t found = 0;
            for (int i = 0; i < perModifier && found == 0; ++i)
                found = modifierKeys[modifier * perModifier + i];
            // No key sets it: the key would come out as another.
            typeable = found != 0;
            modifiers.push_back(found);
        }
        if (!typeable) {
            whole = false;
            continue;
        }
        for (const xcb_keycode_t modifier : modifiers)
            sequence.emplace_back(XCB_KEY_PRESS, modifier);
        if (isDown(xcb_keycode_t(key.keycode)))
            sequence.emplace_back(XCB_KEY_RELEASE, xcb_keycode_t(key.keycode));
        sequence.emplace_back(XCB_KEY_PRESS, xcb_keycode_t(key.keycode));
        sequence.emplace_back(XCB_KEY_RELEASE, xcb_keycode_t(key.keycode));
        for (auto modifier = modifiers.rbegin(); modifier != modifiers.rend(); ++modifier)
            sequence.emplace_back(XCB_KEY_RELEASE, *modifier);
    }
    // Released and typed in one go: the X server takes the requests in order.
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    std::vector<xcb_void_cookie_t> cookies;
    for (const auto &[type, keycode] : sequence)
        cookies.push_back(xcb_test_fake_input_checked(c, type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0));
    xcb_flush(c);
    for (const xcb_void_cookie_t &cookie : cookies) {
        if (xcb_generic_error_t *error = xcb_request_check(c, cookie)) {
            whole = false;
            std::free(error);
        }
    }
    return whole;
}

} // namespace ostrel
