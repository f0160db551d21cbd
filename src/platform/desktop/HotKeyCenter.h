#pragma once

#include <QObject>

namespace ostrel {

// Global hot keys: a key with modifiers that reaches this application while
// any application is in front. Keys are macOS virtual key codes and modifiers
// Carbon masks, as stored in the preferences (KeyCodes.h translates them).
// Used on the main thread; `pressed` arrives there too.
class HotKeyCenter : public QObject {
    Q_OBJECT
public:
    // Statuses of registerHotKey(): 0, an X protocol error code, or one of ours.
    static constexpr int StatusOk = 0;
    // Another client already holds the key (the X error BadAccess).
    static constexpr int StatusBadAccess = 10;
    // The key code has no key on this keyboard.
    static constexpr int StatusUnknownKey = -1;
    // The platform's copy or paste chord (Ctrl+C, Ctrl+V and their terminal
    // forms with Shift): never taken from the other applications.
    static constexpr int StatusReservedChord = -2;
    // No display to register with.
    static constexpr int StatusUnavailable = -3;

    using QObject::QObject;
    ~HotKeyCenter() override = default;

    // Registers `keyCode` with `modifiers` under `id`. When `id` already has a
    // hot key, the older one is released only after the new one succeeded, so
    // a refusal leaves the older one working. Registering an id again with its
    // own key and modifiers changes nothing and succeeds.
    virtual int registerHotKey(quint32 id, quint32 keyCode, quint32 modifiers) = 0;
    // Releases the hot key of `id` (nothing when there is none); the key is
    // free for other applications when this returns.
    virtual void unregisterHotKey(quint32 id) = 0;

Q_SIGNALS:
    // The hot key registered under `id` was pressed (once per press, not for
    // the keyboard's auto-repeat).
    void pressed(quint32 id);
    // The key of a pressed hot key came up again (once per press). From the
    // press until then the desktop may keep the keyboard with this application,
    // and the other applications count as not focused meanwhile.
    void released(quint32 id);
};

} // namespace ostrel
