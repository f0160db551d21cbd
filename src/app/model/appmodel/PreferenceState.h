#pragma once

#include "app/model/preferences/Preferences.h"

#include <QFont>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace ostrel {

// The preferences as the application uses them now, and the content font they
// choose. Owned by the model (AppModel::preferenceState()), which stores each
// change and applies it (hot keys, recording, previews) after changed().
class PreferenceState : public QObject {
    Q_OBJECT
public:
    // Whether a content font of this name or family exists.
    using FontCheck = std::function<bool(const QString &font, double size)>;
    // The model's change handling, given the value before the change.
    using ChangeHandling = std::function<void(const Preferences &old)>;

    // An absent `fontAvailable` asks the font database.
    PreferenceState(FontCheck fontAvailable, ChangeHandling changeHandling, QObject *parent = nullptr);

    const Preferences &value() const { return m_value; }
    // Takes the value, emits changed() and runs the model's change handling,
    // even when the value equals the current one. A change the user makes
    // makes the preferences theirs (usersOwn()); one the application makes of
    // itself (a migration, a fallback) leaves that as it was.
    enum class ChangedBy { user, application };
    void set(const Preferences &value, ChangedBy by = ChangedBy::user);
    // Changes some fields of the current value (through set()).
    template <typename Edit>
    void edit(Edit &&change)
    {
        Preferences next = m_value;
        change(next);
        set(next);
    }
    // Takes the stored value at start, before anything follows the preferences.
    // `standInReason`: the value stands in for stored preferences that could
    // not be read, and why (SettingsStore::standInReason).
    void load(const Preferences &value, std::optional<QString> standInReason = std::nullopt)
    {
        m_value = value;
        m_standInReason = std::move(standInReason);
    }
    // Whether the preferences are the user's own: read from their store, the
    // defaults of a fresh start, or changed by the user in this run. While they
    // only stand in for stored ones that could not be read, nothing is deleted
    // or stored by their limits (the retention rule keeps every clip, and they
    // are not written over the stored record).
    bool usersOwn() const { return !m_standInReason.has_value(); }
    const std::optional<QString> &standInReason() const { return m_standInReason; }

    // The font of clip content: the system font at Preferences::fontSize for
    // "system"; else the installed family Preferences::font at that size; else
    // the system font at that size. The size is in points of the design, taken
    // as device-independent pixels.
    QFont contentFont() const;
    // Whether the chosen content font is "system" or installed.
    bool contentFontAvailable() const;

Q_SIGNALS:
    void changed();

private:
    Preferences m_value;
    std::optional<QString> m_standInReason;
    FontCheck m_fontAvailable;
    ChangeHandling m_changeHandling;
};

} // namespace ostrel
