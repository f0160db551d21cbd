#pragma once

#include "core/common/Error.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>

namespace ostrel {

// One global hot key as stored: a macOS virtual key code, a Carbon modifier mask
// and the text shown for it. The desktop backend translates the stored form to
// X11 keysyms and modifiers when it registers the key.
struct KeyBinding {
    // Carbon modifier bits.
    static constexpr quint32 command = 0x100;
    static constexpr quint32 shift = 0x200;
    static constexpr quint32 option = 0x800;
    static constexpr quint32 control = 0x1000;

    quint32 key = 0;
    quint32 modifiers = 0;
    QString display;

    // The bindings of a fresh installation: "history" ⇧⌘V, "templates" ⇧⌘B,
    // "ocr" ⇧⌘2, "qr" ⇧⌘1 ("color" and "image" have none).
    static const QMap<QString, KeyBinding> &defaults();

    // The symbols of the held modifiers in the order ⌃ ⌥ ⇧ ⌘ (the start of a display text).
    static QString modifierSymbols(quint32 modifiers);

    // {"display": ..., "key": ..., "modifiers": ...}; all three keys are required
    // when reading, and the numbers must be integers from 0 to 4,294,967,295.
    QJsonObject toJson() const;
    static Result<KeyBinding> fromJson(const QJsonValue &value);

    friend bool operator==(const KeyBinding &, const KeyBinding &) = default;
};

} // namespace ostrel
