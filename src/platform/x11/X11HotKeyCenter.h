#pragma once

#include "platform/desktop/HotKeyCenter.h"
#include "platform/x11/XcbKeymap.h"

#include <QHash>
#include <map>
#include <optional>

class QSocketNotifier;

namespace ostrel {

// Global hot keys on X11: passive key grabs on the root window, taken on a
// connection of its own (so that its grabs and its key events are its own),
// with the CapsLock and NumLock variants grabbed too. Key presses and the
// releases of the pressed keys are read by a socket notifier on the main thread.
class X11HotKeyCenter : public HotKeyCenter {
    Q_OBJECT
public:
    // Connects to `displayName` (empty: $DISPLAY).
    explicit X11HotKeyCenter(const QByteArray &displayName = {}, QObject *parent = nullptr);
    ~X11HotKeyCenter() override;

    bool isConnected() const { return m_connection != nullptr; }

    int registerHotKey(quint32 id, quint32 keyCode, quint32 modifiers) override;
    void unregisterHotKey(quint32 id) override;

private:
    struct Grab {
        xcb_keycode_t keycode = 0;
        uint16_t modifiers = 0;
        friend bool operator==(const Grab &, const Grab &) = default;
    };
    struct Registration {
        quint32 keyCode = 0;
        quint32 modifiers = 0;
        Grab grab;
    };

    std::optional<Grab> grabFor(quint32 keyCode, quint32 modifiers, int *status) const;
    int grab(const Grab &grab);
    void ungrab(const Grab &grab);
    void readEvents();
    void scheduleRead();
    void remap();

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    XcbKeymap m_keymap{nullptr};
    QSocketNotifier *m_notifier = nullptr;
    std::map<quint32, Registration> m_registrations;
    QHash<xcb_keycode_t, xcb_timestamp_t> m_lastRelease;
    // The keys of the hot keys pressed and not yet released, with their ids.
    QHash<xcb_keycode_t, quint32> m_held;
    bool m_readScheduled = false;
};

} // namespace ostrel
