#pragma once

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace ostrel {

// The keyboard mapping of an X connection: which keycodes type a keysym, and
// which modifier bit NumLock sets. Read once by refresh(); read it again after
// a MappingNotify.
class XcbKeymap {
public:
    explicit XcbKeymap(xcb_connection_t *connection) : m_connection(connection) {}

    // Reads the mapping; false when the server did not answer.
    bool refresh();

    // The keycode typing `keysym`, preferring one where it needs no Shift or
    // other level; nothing when no key types it.
    std::optional<xcb_keycode_t> keycodeFor(uint32_t keysym) const;
    // The keysym at the first level of `keycode` (0 when none).
    uint32_t keysymAt(xcb_keycode_t keycode, int level = 0) const;
    // The modifier bit of NumLock (Mod2 when the mapping does not say).
    uint16_t numLockMask() const { return m_numLockMask; }
    // The lock states a key may be pressed in, which the user may have on:
    // none, CapsLock, NumLock and both (as X11 modifier masks). A grab meant
    // to hold whatever the locks are is taken once with each.
    std::array<uint16_t, 4> lockVariants() const;

private:
    xcb_connection_t *m_connection;
    xcb_keycode_t m_minKeycode = 0;
    int m_keysymsPerKeycode = 0;
    std::vector<xcb_keysym_t> m_keysyms;
    uint16_t m_numLockMask = 1 << 4;
};

} // namespace ostrel
