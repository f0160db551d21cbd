#include "platform/x11/X11KeySynthesizer.h"

#include "platform/desktop/PasteChord.h"
#include "platform/x11/QtX11Connection.h"
#include "platform/x11/XcbKeymap.h"

#include <xcb/xtest.h>

#include <cstdlib>
#include <vector>

namespace ostrel {

namespace {
constexpr uint32_t controlKeysym = 0xffe3; // Control_L
constexpr uint32_t shiftKeysym = 0xffe1;   // Shift_L
constexpr uint32_t vKeysym = 0x0076;       // v
} // namespace

bool X11KeySynthesizer::sendPaste(const RunningApplication &target)
{
    xcb_connection_t *c = QtX11Connection::connection();
    if (!c)
        return false;
    const xcb_query_extension_reply_t *xtest = xcb_get_extension_data(c, &xcb_test_id);
    if (!xtest || !xtest->present)
        return false;

    xcb_window_t window = xcb_window_t(target.window);
    if (!QtX11Connection::windowExists(window))
        window = QtX11Connection::activeWindow();
    const auto windowClass = QtX11Connection::windowClass(window);
    const PasteChord chord = windowClass ? pasteChordForWindowClass(windowClass->first, windowClass->second)
                                         : PasteChord::ControlV;

    XcbKeymap keymap(c);
    if (!keymap.refresh())
        return false;
    const auto control = keymap.keycodeFor(controlKeysym);
    const auto shift = keymap.keycodeFor(shiftKeysym);
    const auto v = keymap.keycodeFor(vKeysym);
    if (!control || !v || (chord == PasteChord::ControlShiftV && !shift))
        return false;

    std::vector<std::pair<uint8_t, xcb_keycode_t>> sequence{{XCB_KEY_PRESS, *control}};
    if (chord == PasteChord::ControlShiftV)
        sequence.emplace_back(XCB_KEY_PRESS, *shift);
    sequence.emplace_back(XCB_KEY_PRESS, *v);
    sequence.emplace_back(XCB_KEY_RELEASE, *v);
    if (chord == PasteChord::ControlShiftV)
        sequence.emplace_back(XCB_KEY_RELEASE, *shift);
    sequence.emplace_back(XCB_KEY_RELEASE, *control);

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

} // namespace ostrel
