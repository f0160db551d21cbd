/*
 * Holds the fresh-install hot keys and converts a binding to and from its JSON object. Reading
 * goes through preferences_json::readKeyBinding, which leaves only a raw key path in the error.
 * fromJson turns that path into the final sentence, while Preferences::fromJson nests it under
 * "shortcuts.<name>" first.
 */
#include "app/model/preferences/KeyBinding.h"

#include "app/model/preferences/PreferencesJson.h"

namespace ostrel {

const QMap<QString, KeyBinding> &KeyBinding::defaults()
{
    // Built on first use and then shared. QMap keeps the names sorted, so iteration runs
    // "history", "ocr", "qr", "templates".
    static const QMap<QString, KeyBinding> bindings{
        {QStringLiteral("history"), {9, shift | command, QStringLiteral("⇧⌘V")}},
        {QStringLiteral("templates"), {11, shift | command, QStringLiteral("⇧⌘B")}},
        {QStringLiteral("ocr"), {19, shift | command, QStringLiteral("⇧⌘2")}},
        {QStringLiteral("qr"), {18, shift | command, QStringLiteral("⇧⌘1")}},
    };
    return bindings;
}

// The order of the checks fixes the symbol order; shift | command (0x300) gives "⇧⌘", and 0 gives
// an empty string.
QString KeyBinding::modifierSymbols(quint32 modifiers)
{
    QString symbols;
    if (modifiers & control)
        symbols += QStringLiteral("⌃");
    if (modifiers & option)
        symbols += QStringLiteral("⌥");
    if (modifiers & shift)
        symbols += QStringLiteral("⇧");
    if (modifiers & command)
        symbols += QStringLiteral("⌘");
    return symbols;
}

QJsonObject KeyBinding::toJson() const
{
    // Widened to qint64, which holds every quint32 exactly, so the number survives as a JSON
    // number.
    return {
        {QStringLiteral("key"), qint64(key)},
        {QStringLiteral("modifiers"), qint64(modifiers)},
        {QStringLiteral("display"), display},
    };
}

Result<KeyBinding> KeyBinding::fromJson(const QJsonValue &value)
{
    auto binding = preferences_json::readKeyBinding(value);
    if (!binding)
        return fail(preferences_json::described(binding.error()));
    return binding;
}

Result<KeyBinding> preferences_json::readKeyBinding(const QJsonValue &value)
{
    // The path is empty here; the caller prefixes the binding's own path.
    if (!value.isObject())
        return fail(decodeError(DecodeFailure::wrongType, QString()));
    const QJsonObject object = value.toObject();
    KeyBinding binding;
    auto key = readUInt32(object, QStringLiteral("key"));
    if (!key)
        return fail(key.error());
    auto modifiers = readUInt32(object, QStringLiteral("modifiers"));
    if (!modifiers)
        return fail(modifiers.error());
    auto display = readString(object, QStringLiteral("display"));
    if (!display)
        return fail(display.error());
    // The fields are assigned only after all three reads succeed, so a failure never returns a
    // partly filled binding.
    binding.key = *key;
    binding.modifiers = *modifiers;
    binding.display = *display;
    return binding;
}

} // namespace ostrel
