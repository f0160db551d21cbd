/*
 * Reads an X connection's keyboard and modifier mappings into a flat keysym table and answers
 * lookups in both directions from it. refresh() fills the table, the first keycode, the keysyms
 * per keycode and the NumLock modifier bit. keysymAt() and keycodeFor() treat the table as rows of
 * keysyms-per-keycode entries, one row for each keycode from the first. lockVariants() combines
 * the NumLock bit with CapsLock. Until a refresh() succeeds, every lookup finds nothing, because
 * the per-keycode count stays zero.
 */
#include "platform/x11/XcbKeymap.h"

#include "platform/desktop/KeyCodes.h"
#include "platform/x11/XcbReply.h"

#include <cstdlib>
#include <memory>

namespace ostrel {

namespace {
// The modifier keys' first-level keysyms are compared with this to find the modifier bit NumLock
// is bound to.
constexpr uint32_t numLockKeysym = 0xff7f;
}

bool XcbKeymap::refresh()
{
    if (!m_connection || xcb_connection_has_error(m_connection))
        return false;
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    const xcb_keycode_t minKeycode = setup->min_keycode;
    // With min_keycode 8 and max_keycode 255, this asks for 248 keycodes, which is the whole
    // range.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    // Both requests go out before either reply is awaited, so the two answers cost one round trip.
    auto mappingCookie = xcb_get_keyboard_mapping(m_connection, minKeycode, uint8_t(count));
    auto modifierCookie = xcb_get_modifier_mapping(m_connection);

    XcbReply<xcb_get_keyboard_mapping_reply_t> mapping(
        xcb_get_keyboard_mapping_reply(m_connection, mappingCookie, nullptr), &std::free);
    XcbReply<xcb_get_modifier_mapping_reply_t> modifiers(
        xcb_get_modifier_mapping_reply(m_connection, modifierCookie, nullptr), &std::free);
    // Only the keyboard mapping is required; without the modifier reply, NumLock keeps the Mod2
    // default.
    if (!mapping)
        return false;

    m_minKeycode = minKeycode;
    m_keysymsPerKeycode = mapping->keysyms_per_keycode;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int length = xcb_get_keyboard_mapping_keysyms_length(mapping.get());
    m_keysyms.assign(syms, syms + length);

    // This is reset before the scan so that a mapping binding NumLock to no modifier falls back to
    // Mod2 instead of keeping the bit from an earlier refresh.
    m_numLockMask = 1 << 4;
    if (modifiers) {
        const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(modifiers.get());
        const int perModifier = modifiers->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int i = 0; i < perModifier; ++i) {
                // The reply holds 8 rows of keycodes_per_modifier entries, and zero marks an
                // unused slot; if NumLock sits on several modifiers, the last one found wins.
                const xcb_keycode_t code = codes[modifier * perModifier + i];
                if (code != 0 && keysymAt(code, 0) == numLockKeysym)
                    m_numLockMask = uint16_t(1 << modifier);
            }
        }
    }
    return true;
}

std::array<uint16_t, 4> XcbKeymap::lockVariants() const
{
    return {0, KeyCodes::X11Lock, m_numLockMask, uint16_t(KeyCodes::X11Lock | m_numLockMask)};
}

uint32_t XcbKeymap::keysymAt(xcb_keycode_t keycode, int level) const
{
    if (m_keysymsPerKeycode <= 0 || keycode < m_minKeycode || level >= m_keysymsPerKeycode)
        return 0;
    // With first keycode 8 and 4 keysyms per keycode, keycode 10 at level 1 gives index 2*4+1 = 9.
    const size_t index = size_t(keycode - m_minKeycode) * size_t(m_keysymsPerKeycode) + size_t(level);
    return index < m_keysyms.size() ? m_keysyms[index] : 0;
}

std::optional<xcb_keycode_t> XcbKeymap::keycodeFor(uint32_t keysym) const
{
    if (m_keysymsPerKeycode <= 0 || keysym == 0)
        return std::nullopt;
    const size_t keycodes = m_keysyms.size() / size_t(m_keysymsPerKeycode);
    // Levels form the outer loop, so a level-0 match on any key is returned before a higher-level
    // match on an earlier key.
    for (int level = 0; level < m_keysymsPerKeycode; ++level) {
        for (size_t i = 0; i < keycodes; ++i) {
            const xcb_keysym_t sym = m_keysyms[i * size_t(m_keysymsPerKeycode) + size_t(level)];
            // A letter key lists its lower-case keysym first and, in some
            // mappings, only the upper-case one: accept both for a letter.
            const bool letterMatch = keysym >= 0x61 && keysym <= 0x7a && sym == keysym - 0x20;
            if (sym == keysym || letterMatch)
                return xcb_keycode_t(m_minKeycode + i);
        }
    }
    return std::nullopt;
}

} // namespace ostrel
