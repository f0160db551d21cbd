#pragma once

#include "platform/desktop/HotKeyCenter.h"

#include <QHash>
#include <QMap>

namespace ostrel {

// Records registrations. `refusals` scripts a status for a key and modifiers
// (key << 32 | modifiers); press() delivers a press of a registered id.
class FakeHotKeyCenter : public HotKeyCenter {
    Q_OBJECT
public:
    using HotKeyCenter::HotKeyCenter;

    struct Binding {
        quint32 keyCode = 0;
        quint32 modifiers = 0;
        friend bool operator==(const Binding &, const Binding &) = default;
    };

    QMap<quint32, Binding> registered;
    QHash<quint64, int> refusals;
    // Every registerHotKey() call that reached the system (not the no-op re-registrations).
    int registrationCalls = 0;

    static quint64 keyOf(quint32 keyCode, quint32 modifiers) { return (quint64(keyCode) << 32) | modifiers; }

    int registerHotKey(quint32 id, quint32 keyCode, quint32 modifiers) override;
    void unregisterHotKey(quint32 id) override { registered.remove(id); }
    // A tap of the key: emits `pressed(id)` and then `released(id)` when `id`
    // is registered; returns whether it did.
    bool press(quint32 id);
    // The two halves of a tap, for a key held down meanwhile.
    bool pressAndHold(quint32 id);
    void release(quint32 id) { Q_EMIT released(id); }
};

} // namespace ostrel
