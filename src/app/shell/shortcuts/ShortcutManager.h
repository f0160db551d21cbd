#pragma once

#include "app/model/preferences/Commands.h"
#include "app/model/preferences/KeyBinding.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ostrel {

class HotKeyCenter;
struct Preferences;

// The global hot keys of the six actions, registered with the desktop's hot-key
// center. One instance lives for the process.
class ShortcutManager : public QObject {
    Q_OBJECT
public:
    explicit ShortcutManager(HotKeyCenter *center, QObject *parent = nullptr);

    // The stored names of the hot-key commands (Commands::hotKeyNames()); a hot
    // key's id is its position here plus one.
    static const QStringList &names();

    // Registers `binding` for the action `name`, or releases its key when
    // `binding` is none. Returns none on success (or when nothing had to change)
    // and the refusal message otherwise; a refused binding leaves the previous
    // hot key of the action working.
    std::optional<QString> registerBinding(const QString &name, const std::optional<KeyBinding> &binding);

    // The binding the set-up registers for `name` under these preferences:
    // "qr" none while QR capture is off; "ocr" while text capture is off only
    // its default binding (which then does nothing when pressed).
    static std::optional<KeyBinding> bindingToRegister(const Preferences &preferences, const QString &name);

    bool isRegistered(const QString &name) const { return m_bindings.contains(name); }
    std::optional<KeyBinding> binding(const QString &name) const;

    // Called with the action name for every press of a registered hot key.
    std::function<void(const QString &)> action;

    // A press of the hot key with `id` (1 to 6); other ids do nothing.
    void handlePressed(quint32 id);

    // The copy and paste chords: ⌘C and ⌘V exactly, and ⌃C and ⌃V with or
    // without ⇧ (grabbing those would break copy and paste everywhere).
    static bool isCopyPasteChord(quint32 key, quint32 modifiers);

private:
    QPointer<HotKeyCenter> m_center;
    QMap<QString, KeyBinding> m_bindings; // the keys registered now
};

} // namespace ostrel
