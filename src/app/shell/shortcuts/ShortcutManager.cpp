/*
 * Maps the hot-key command names onto center ids (position in names() plus one) and keeps the
 * bindings the center accepted in m_bindings; handlePressed maps a pressed id back to its name for
 * action. Without a center every new binding is refused and removals only clear the map.
 */
#include "app/shell/shortcuts/ShortcutManager.h"

#include "app/model/preferences/Preferences.h"
#include "app/shell/shortcuts/ShortcutTexts.h"
#include "platform/desktop/HotKeyCenter.h"
#include "platform/desktop/KeyCodes.h"

namespace ostrel {

ShortcutManager::ShortcutManager(HotKeyCenter *center, QObject *parent) : QObject(parent), m_center(center)
{
    if (m_center)
        connect(m_center, &HotKeyCenter::pressed, this, &ShortcutManager::handlePressed);
}

const QStringList &ShortcutManager::names() { return Commands::hotKeyNames(); }

std::optional<KeyBinding> ShortcutManager::binding(const QString &name) const
{
    const auto it = m_bindings.constFind(name);
    if (it == m_bindings.constEnd())
        return std::nullopt;
    return *it;
}

bool ShortcutManager::isCopyPasteChord(quint32 key, quint32 modifiers)
{
    if (key != KeyCodes::KeyC && key != KeyCodes::KeyV)
        return false;
    // Only ⌘ exactly: ⌘⇧V fails this equality and is reserved only if isReservedClipboardChord
    // says so.
    return modifiers == KeyBinding::command || KeyCodes::isReservedClipboardChord(key, modifiers);
}

std::optional<QString> ShortcutManager::registerBinding(const QString &name, const std::optional<KeyBinding> &binding)
{
    const int index = names().indexOf(name);
    const auto current = this->binding(name);
    if (!binding) {
        // The center is told only when a key was registered for the name.
        if (current && m_center)
            m_center->unregisterHotKey(quint32(index + 1));
        m_bindings.remove(name);
        return std::nullopt;
    }
    // An unchanged binding returns before any check, so re-applying the same binding never reports
    // a conflict.
    if (current && *current == *binding)
        return std::nullopt;
    if (isCopyPasteChord(binding->key, binding->modifiers))
        return ShortcutTexts::copyPasteReserved;
    // The duplicate test runs before the name check, so an unknown name with a taken chord reports
    // a duplicate.
    for (auto it = m_bindings.constBegin(); it != m_bindings.constEnd(); ++it) {
        if (it.key() != name && it->key == binding->key && it->modifiers == binding->modifiers)
            return ShortcutTexts::duplicate;
    }
    if (index < 0)
        return ShortcutTexts::unknownAction;
    if (!m_center)
        return ShortcutTexts::refused(HotKeyCenter::StatusUnavailable);
    // The center releases an older key of the same id only once the new one
    // holds, so a refusal leaves the previous key working.
    const int status = m_center->registerHotKey(quint32(index + 1), binding->key, binding->modifiers);
    if (status == HotKeyCenter::StatusReservedChord)
        return ShortcutTexts::copyPasteReserved;
    if (status != HotKeyCenter::StatusOk)
        return ShortcutTexts::refused(status);
    // On any refusal the map keeps the previous binding.
    m_bindings.insert(name, *binding);
    return std::nullopt;
}

std::optional<KeyBinding> ShortcutManager::bindingToRegister(const Preferences &preferences, const QString &name)
{
    const auto it = preferences.shortcuts.constFind(name);
    std::optional<KeyBinding> binding;
    if (it != preferences.shortcuts.constEnd())
        binding = *it;
    if (name == QLatin1String("ocr") && !preferences.ocrEnabled) {
        const auto defaults = KeyBinding::defaults().constFind(name);
        // With text capture off a binding survives only if it equals the default; a name without a
        // default loses it.
        if (!binding || defaults == KeyBinding::defaults().constEnd() || !(*binding == *defaults))
            binding.reset();
    }
    if (name == QLatin1String("qr") && !preferences.qrEnabled)
        binding.reset();
    return binding;
}

void ShortcutManager::handlePressed(quint32 id)
{
    // Ids start at 1, so id 1 is names().at(0); id 0, an id past the list or an unset action is
    // ignored.
    if (id == 0 || id > quint32(names().size()) || !action)
        return;
    action(names().at(int(id - 1)));
}

} // namespace ostrel
