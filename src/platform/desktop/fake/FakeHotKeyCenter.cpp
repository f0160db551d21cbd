/*
 * A recording hot-key center for tests. Registrations go into `registered` unless the chord is
 * reserved or `refusals` scripts a status for it. Presses emit the base class's signals only for
 * registered ids.
 */
#include "platform/desktop/fake/FakeHotKeyCenter.h"

#include "platform/desktop/KeyCodes.h"

namespace ostrel {

int FakeHotKeyCenter::registerHotKey(quint32 id, quint32 keyCode, quint32 modifiers)
{
    const Binding binding{keyCode, modifiers};
    // Registering the same binding for an id again is a no-op that `registrationCalls` does not
    // count.
    if (registered.value(id) == binding && registered.contains(id))
        return StatusOk;
    ++registrationCalls;
    if (KeyCodes::isReservedClipboardChord(keyCode, modifiers))
        return StatusReservedChord;
    // Key 9 with modifiers 0x100 looks up `refusals` at 0x0000000900000100. A refused registration
    // leaves the id's earlier binding in place.
    if (const int status = refusals.value(keyOf(keyCode, modifiers), StatusOk); status != StatusOk)
        return status;
    registered.insert(id, binding);
    return StatusOk;
}

bool FakeHotKeyCenter::press(quint32 id)
{
    // An unregistered id emits neither `pressed` nor `released`.
    if (!pressAndHold(id))
        return false;
    release(id);
    return true;
}

bool FakeHotKeyCenter::pressAndHold(quint32 id)
{
    if (!registered.contains(id))
        return false;
    Q_EMIT pressed(id);
    return true;
}

} // namespace ostrel
